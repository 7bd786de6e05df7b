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

#include <algorithm>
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
    void pacedReadsNoFasterThanTheLine();
    void pacedReplyGoesOutByteByByte();
    void pacedAnswersEveryCommand_data();
    void pacedAnswersEveryCommand();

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

// A burst of commands written at once crosses the line a byte time per byte: no byte is
// read before the line could have carried it, and the schedule does not drift (the median
// byte is read close to its time, so the reading keeps the line's pace over 600 bytes).
void TestVirtualQ7::pacedReadsNoFasterThanTheLine()
{
    m_sim->setPaced(true);
    m_sim->setKeepStamps(true);
    QVERIFY(openPanel());
    QByteArray burst;
    int commands = 0;
    for (int level = 0; burst.size() < 600; level = (level + 7) % 101, ++commands)
        burst += 'A' + QByteArray::number(level) + '\r';
    QSignalSpy lines(m_sim.get(), &VirtualQ7::lineReceived);
    const qint64 written = m_sim->clockNs();
    QCOMPARE(m_port->write(burst), burst.size());
    QTRY_COMPARE_WITH_TIMEOUT(lines.size(), commands, 20000);

    const QList<qint64> &read = m_sim->readStampsNs();
    QCOMPARE(read.size(), burst.size());
    QList<qint64> lateMs;
    for (qsizetype k = 0; k < read.size(); ++k) {
        const qint64 due = written + VirtualQ7::byteEndNs(k + 1);
        QVERIFY2(read[k] >= due, qPrintable(QStringLiteral("byte %1 read %2 us early")
                                                 .arg(k)
                                                 .arg((due - read[k]) / 1000)));
        lateMs << (read[k] - due) / 1'000'000;
    }
    std::sort(lateMs.begin(), lateMs.end());
    // Counted byte by byte in whole milliseconds, the line would be about 300 ms late here.
    QVERIFY2(lateMs[lateMs.size() / 2] < 100, qPrintable(QString::number(lateMs[lateMs.size() / 2])));
    QCOMPARE(m_sim->receivedLines().size(), commands);
}

// Each reply's bytes go out one by one at the line's pace, after the think time: none
// before its time, and not in one piece.
void TestVirtualQ7::pacedReplyGoesOutByteByByte()
{
    m_sim->setPaced(true);
    m_sim->setThinkMs(5);
    m_sim->setKeepStamps(true);
    QVERIFY(openPanel());
    constexpr int Replies = 5;
    for (int i = 1; i <= Replies; ++i) {
        const qsizetype before = m_sim->writeStampsNs().size();
        m_port->write("A" + QByteArray::number(i) + "\r");
        QTRY_COMPARE(received().count('\n'), i);
        const qint64 heard = m_sim->readStampsNs().constLast();
        const QByteArray reply = "700:" + QByteArray::number(2 * i) + ":0:100:100:0:L:0:1.04\n";
        QVERIFY(received().endsWith(reply));
        const QList<qint64> written = m_sim->writeStampsNs().mid(before);
        QCOMPARE(written.size(), reply.size());
        for (qsizetype k = 0; k < written.size(); ++k)
            QVERIFY(written[k] >= heard + 5'000'000 + VirtualQ7::byteEndNs(k + 1));
    }
    QList<qint64> stamps = m_sim->writeStampsNs();
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
    // Written whole, each reply would make one.
    QVERIFY2(stamps.size() > 2 * Replies, qPrintable(QString::number(stamps.size())));
}

void TestVirtualQ7::pacedAnswersEveryCommand_data()
{
    QTest::addColumn<bool>("burst");
    QTest::newRow("one at a time") << false;
    QTest::newRow("faster than replies") << true;
}

// Every command is answered: by a reply of its own, or, when one already waits, by that
// one, which is built when it starts and so shows the last command.
void TestVirtualQ7::pacedAnswersEveryCommand()
{
    QFETCH(bool, burst);
    m_sim->setPaced(true);
    QVERIFY(openPanel());
    const QByteArrayList commands{"A5", "B7", "A9", "C20", "V", "M3", "B11", "A12"};
    if (burst) {
        m_port->write(commands.join('\r') + '\r');
    } else {
        for (qsizetype i = 0; i < commands.size(); ++i) {
            m_port->write(commands[i] + '\r');
            QTRY_COMPARE(received().count('\n'), i + 1);
        }
    }
    QTRY_COMPARE(m_sim->receivedLines().size(), commands.size());
    QTRY_COMPARE(received().count('\n') + m_sim->repliesMerged(), commands.size());
    if (burst)
        QVERIFY(m_sim->repliesMerged() > 0);
    else
        QCOMPARE(m_sim->repliesMerged(), 0);
    QVERIFY(received().endsWith("700:24:22:40:100:3:L:0:1.04\n"));
    // Nothing more comes: the unit does not answer twice.
    m_sim->sendRaw("#");
    QTRY_VERIFY(received().endsWith('#'));
    QCOMPARE(received().count('\n') + m_sim->repliesMerged(), commands.size());
}

QTEST_GUILESS_MAIN(TestVirtualQ7)
#include "tst_virtualq7.moc"
