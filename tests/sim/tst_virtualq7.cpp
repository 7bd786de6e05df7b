#include "PortFacility.h"
#include "VirtualQ7.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {
const QByteArray InitialReply = "700:0:0:100:100:0:L:0:1.04\n";
const QByteArray A40Reply = "700:80:0:100:100:0:L:0:1.04\n";
} // namespace

// The panel's side of the line: a real QSerialPort on the published link.
class TestVirtualQ7 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void publishesAndRemovesLink();
    void replacesStaleLinkButNotAFile();
    void answersThroughSerialPort();
    void survivesPanelReopening();
    void silentRecordsButNeverAnswers();
    void splitReplyArrivesInTwoPieces();
    void delayedRepliesKeepTheirOrder();
    void transcriptHasOneTimedLinePerCommand();
    void vanishGivesThePanelAnError();

private:
    bool openPanel();
    QByteArray received() const { return m_pieces.join(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualQ7> m_sim;
    std::unique_ptr<QSerialPort> m_port;
    QByteArrayList m_pieces;
};

void TestVirtualQ7::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<VirtualQ7>();
    QVERIFY2(m_sim->start(m_dir->filePath(QStringLiteral("ports")), QStringLiteral("q7")),
             qPrintable(m_sim->errorString()));
    m_pieces.clear();
}

void TestVirtualQ7::cleanup()
{
    m_port.reset();
    m_sim.reset();
    m_dir.reset();
}

bool TestVirtualQ7::openPanel()
{
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(m_sim->linkPath());
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_port.get(), &QSerialPort::readyRead, this,
            [this] { m_pieces.append(m_port->readAll()); });
    if (!m_port->open(QIODevice::ReadWrite)) {
        qWarning() << "open" << m_sim->linkPath() << m_port->errorString();
        return false;
    }
    return true;
}

void TestVirtualQ7::publishesAndRemovesLink()
{
    const QString dir = m_dir->filePath(QStringLiteral("ports"));
    const QFileInfo link(m_sim->linkPath());
    QCOMPARE(link.absoluteFilePath(), dir + QStringLiteral("/q7"));
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), m_sim->slavePath());

    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    // The panel's own listing finds it.
    const QList<travin::PortInfo> ports = travin::listVirtualPorts(dir);
    QCOMPARE(ports.size(), 1);
    QCOMPARE(ports.first().name, QStringLiteral("q7"));
    QCOMPARE(ports.first().path, m_sim->linkPath());

    m_sim->stop();
    QVERIFY(!QFileInfo(m_sim->linkPath()).isSymLink());
    QVERIFY(travin::listVirtualPorts(dir).isEmpty());
}

void TestVirtualQ7::replacesStaleLinkButNotAFile()
{
    const QString dir = m_dir->filePath(QStringLiteral("ports"));
    const QString stale = dir + QStringLiteral("/old");
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/pts/99"), stale));
    VirtualQ7 second;
    QVERIFY2(second.start(dir, QStringLiteral("old")), qPrintable(second.errorString()));
    QCOMPARE(QFileInfo(stale).symLinkTarget(), second.slavePath());

    // A unit that lost its name to a newer one must not delete the newer one's link.
    VirtualQ7 third;
    QVERIFY(third.start(dir, QStringLiteral("old")));
    second.stop();
    QCOMPARE(QFileInfo(stale).symLinkTarget(), third.slavePath());

    const QString plain = dir + QStringLiteral("/plain");
    {
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    VirtualQ7 blocked;
    QVERIFY(!blocked.start(dir, QStringLiteral("plain")));
    QVERIFY(blocked.errorString().contains(plain));
    QVERIFY(!QFileInfo(plain).isSymLink());
    QCOMPARE(QFileInfo(plain).size(), qint64(7));

    QVERIFY(!blocked.start(dir, QStringLiteral("a/b")));
    QVERIFY(!blocked.errorString().isEmpty());
}

void TestVirtualQ7::answersThroughSerialPort()
{
    QVERIFY(openPanel());
    QSignalSpy lines(m_sim.get(), &VirtualQ7::lineReceived);
    m_port->write("A40\r");
    QTRY_COMPARE(received(), A40Reply);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().at(0).toByteArray(), QByteArray("A40"));
    QVERIFY(lines.first().at(1).toLongLong() > 0);
    QCOMPARE(m_sim->unit().levelA(), 40);

    // Two replies in one piece, as a busy line may deliver them.
    m_pieces.clear();
    m_sim->sendRaw(A40Reply + A40Reply);
    QTRY_COMPARE(received(), A40Reply + A40Reply);
}

void TestVirtualQ7::survivesPanelReopening()
{
    QVERIFY(openPanel());
    m_port->write("A40\r");
    QTRY_COMPARE(received(), A40Reply);
    m_port.reset();
    m_pieces.clear();
    // Let the unit see the moment with no panel attached before the panel comes back.
    QCoreApplication::processEvents();

    QVERIFY(openPanel());
    m_port->write("V\r");
    QTRY_COMPARE(received(), A40Reply);
    QCOMPARE(m_sim->receivedLines(), QByteArrayList({"A40", "V"}));
}

void TestVirtualQ7::silentRecordsButNeverAnswers()
{
    m_sim->setSilent(true);
    QVERIFY(openPanel());
    QSignalSpy lines(m_sim.get(), &VirtualQ7::lineReceived);
    m_port->write("A40\r");
    QVERIFY(lines.wait());
    QCOMPARE(m_sim->unit().levelA(), 40);

    // Anything the unit had queued would arrive before this marker.
    m_sim->sendRaw("#");
    QTRY_COMPARE(received(), QByteArray("#"));
}

void TestVirtualQ7::splitReplyArrivesInTwoPieces()
{
    m_sim->setSplit(true);
    QVERIFY(openPanel());
    m_port->write("V\r");
    QTRY_COMPARE(received(), InitialReply);
    QCOMPARE(m_pieces.size(), 2);
    QCOMPARE(m_pieces.first(), InitialReply.left(InitialReply.size() / 2));
}

void TestVirtualQ7::delayedRepliesKeepTheirOrder()
{
    constexpr int Delay = 200;
    m_sim->setDelayMs(Delay);
    m_sim->setSplit(true);
    QVERIFY(openPanel());
    QElapsedTimer clock;
    clock.start();
    m_port->write("A40\rB5\r");
    QTRY_COMPARE(received(), A40Reply + QByteArray("700:80:10:100:100:0:L:0:1.04\n"));
    // Lower bound only: the reply must not come early.
    QVERIFY2(clock.elapsed() >= Delay - 5, qPrintable(QString::number(clock.elapsed())));
}

void TestVirtualQ7::transcriptHasOneTimedLinePerCommand()
{
    QBuffer transcript;
    QVERIFY(transcript.open(QIODevice::WriteOnly));
    m_sim->setTranscript(&transcript);
    QVERIFY(openPanel());
    m_port->write("A40\r\nX\r");
    QTRY_COMPARE(received(), A40Reply + A40Reply);

    const QList<QByteArray> text = transcript.data().split('\n');
    QCOMPARE(text.size(), 3);
    QCOMPARE(text.last(), QByteArray());
    const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} (.*)$)"));
    const QByteArrayList commands{"A40", "X"};
    for (int i = 0; i < 2; ++i) {
        const QRegularExpressionMatch match = stamp.match(QString::fromLatin1(text.at(i)));
        QVERIFY2(match.hasMatch(), text.at(i).constData());
        QCOMPARE(match.captured(1).toLatin1(), commands.at(i));
    }
}

void TestVirtualQ7::vanishGivesThePanelAnError()
{
    QVERIFY(openPanel());
    m_port->write("V\r");
    QTRY_COMPARE(received(), InitialReply);

    bool failed = false;
    connect(m_port.get(), &QSerialPort::errorOccurred, this,
            [&failed](QSerialPort::SerialPortError error) {
                if (error != QSerialPort::NoError)
                    failed = true;
            });
    connect(m_port.get(), &QSerialPort::readChannelFinished, this, [&failed] { failed = true; });
    const QString link = m_sim->linkPath();
    m_sim->vanish();
    QVERIFY(!QFileInfo(link).isSymLink());
    QTRY_VERIFY(failed);
}

QTEST_GUILESS_MAIN(TestVirtualQ7)
#include "tst_virtualq7.moc"
