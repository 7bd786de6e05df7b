#include "FailDevice.h"
#include "LinkedPanel.h"
#include "SessionFile.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <sys/stat.h>

using travin::SessionPlayer;
using travin::SessionRead;
using travin::test::LinkedPanel;

namespace {

const QByteArray kPlaying = "0.01 K\n0.01 A35\n30 A40\n";

// A read that waits until the test lets it go, as one on a stalled disk does.
struct StalledDisk
{
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    travin::SessionLoader::Reader reader() const
    {
        return [gate = gate](const QString &path) {
            gate->acquire();
            return travin::readSessionFile(path);
        };
    }
    ~StalledDisk() { gate->release(100); }
};

} // namespace

// Reading a session never holds up the window's thread: whatever the file is, Escape and
// the OFF button reach the unit while it is read or refused.
class TestSessionRead : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offWhileRefused_data();
    void offWhileRefused();
    void latestFileWins();
    void unfinishedLastLine();
    void growingFileStopsAtTheBound();

private:
    SessionPlayer &playerPlaying();
    // Escape where the focus is (the Session Player), then a click on OFF: each a K.
    void offBothWays(const QByteArrayList &before);
    QString path(const QString &name) const { return m_link->dir.filePath(name); }
    QString writeFile(const QString &name, const QByteArray &content) const;

    std::unique_ptr<LinkedPanel> m_link;
};

void TestSessionRead::init()
{
    m_link = std::make_unique<LinkedPanel>();
    QVERIFY2(m_link->simStarted, qPrintable(m_link->sim.errorString()));
    QVERIFY(m_link->connectAndSettle());
}

void TestSessionRead::cleanup()
{
    m_link.reset();
}

QString TestSessionRead::writeFile(const QString &name, const QByteArray &content) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// A session at A35, paused, in the Session Player, which has the keyboard.
SessionPlayer &TestSessionRead::playerPlaying()
{
    travin::MainWindow &main = *m_link->panel;
    main.FileSessionPlayer();
    SessionPlayer &p = *main.sessionPlayer();
    m_link->panel.dialogs.answers << writeFile(QStringLiteral("playing.tsf"), kPlaying);
    QTest::mouseClick(p.LoadButton, Qt::LeftButton);
    if (!travin::test::sessionRead(p))
        qFatal("the session was not read");
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    if (!QTest::qWaitFor([this] { return m_link->commands().endsWith("A35"); }, 5000))
        qFatal("the session did not play");
    QTest::mouseClick(p.PauseButton, Qt::LeftButton);
    p.activateWindow();
    if (!QTest::qWaitForWindowActive(&p))
        qFatal("the Session Player did not get the keyboard");
    m_link->sim.unit().clearReceivedLines();
    return p;
}

void TestSessionRead::offBothWays(const QByteArrayList &before)
{
    const QByteArrayList once = before + QByteArrayList{"K"};
    const QByteArrayList twice = once + QByteArrayList{"K"};
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    QTRY_COMPARE(m_link->commands(), once);
    QTest::mouseClick(m_link->panel->BevelButton1, Qt::LeftButton);
    QTRY_COMPARE(m_link->commands(), twice);
}

void TestSessionRead::offWhileRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("named pipe") << "pipe.tsf" << "pipe.tsf is a named pipe, not a session file: only regular files are read.";
    QTest::newRow("device") << "zero" << "zero is a device, not a session file: only regular files are read.";
    QTest::newRow("link to a device") << "zero.tsf" << "zero.tsf is a device, not a session file: only regular files are read.";
    QTest::newRow("100 MB") << "big.tsf" << "big.tsf is too large for a session file (100.0 MB; at most 4 MB are read).";
    QTest::newRow("folder") << "folder.tsf" << "folder.tsf is a folder, not a session file.";
    QTest::newRow("link loop") << "loop.tsf" << "loop.tsf is a link that leads round in a circle; there is no file to read.";
    QTest::newRow("socket") << "socket.tsf" << "socket.tsf is a socket, not a session file: only regular files are read.";
}

// Handed over as a second start hands it, with a session paused at A35: the paused
// session ends with K, Escape and OFF go out while the file is still with the reader, and
// the file is then refused with a plain message; the player keeps the session it had.
void TestSessionRead::offWhileRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);

    QLocalServer server;
    const QString file = name == u"zero" ? QStringLiteral("/dev/zero") : path(name);
    if (name == u"pipe.tsf") {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (name == u"zero.tsf") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    } else if (name == u"big.tsf") {
        QFile big(file);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write("0.01 K\n") == 7);
        QVERIFY(big.resize(100 * 1024 * 1024)); // sparse: quick to make, and as large to the reader
    } else if (name == u"folder.tsf") {
        QVERIFY(QDir().mkpath(file));
    } else if (name == u"loop.tsf") {
        QVERIFY(QFile::link(path(QStringLiteral("other.tsf")), file));
        QVERIFY(QFile::link(file, path(QStringLiteral("other.tsf"))));
    } else if (name == u"socket.tsf") {
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY2(server.listen(file), qPrintable(server.errorString()));
    }

    SessionPlayer &p = playerPlaying();
    const QStringList logBefore = m_link->panel.logMessages();
    m_link->panel->showHanded({file});
    QVERIFY(p.replay().loading());
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Loading %1\u2026").arg(name));
    QVERIFY(!p.PlayButton->isEnabled());
    offBothWays({"K"}); // the paused session's end, then the two OFFs

    QVERIFY(travin::test::sessionRead(p));
    QCOMPARE(m_link->panel.dialogs.texts(), QStringList{refusal});
    const QStringList log = m_link->panel.logMessages().mid(logBefore.size());
    QCOMPARE(log.mid(0, 3), (QStringList{QStringLiteral("Loading ") + name,
                                         QStringLiteral("Replay ended - another file chosen"), QStringLiteral("Tx:K")}));
    QVERIFY2(log.contains(QStringLiteral("Not loaded: ") + refusal), qPrintable(log.join(u'\n')));
    QCOMPARE(p.windowTitle(), QStringLiteral("playing.tsf"));
    QCOMPARE(p.state(), SessionPlayer::State::Stopped);
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Stopped"));
    QVERIFY(p.StopButton->isEnabled());
    QVERIFY(p.PlayButton->isEnabled());
    QCOMPARE(m_link->commands(), (QByteArrayList{"K", "K", "K"}));
}

// A read that does not come back: the player says it is loading and nothing can be
// played, OFF works as ever, and the file is shown once it has been read.
// A second file chosen while the first is still being read replaces it: the first one's
// lines are never shown, whichever read ends first.
void TestSessionRead::latestFileWins()
{
    travin::MainWindow &main = *m_link->panel;
    main.FileSessionPlayer();
    SessionPlayer &p = *main.sessionPlayer();
    StalledDisk disk;
    p.fileReader = disk.reader();
    const qsizetype mark = m_link->panel.logMessages().size();
    main.showHanded({writeFile(QStringLiteral("first.tsf"), "0.01 K\n0.01 A1\n0.01 A2\n")});
    m_link->panel.dialogs.answers << writeFile(QStringLiteral("second.tsf"), "0.01 K\n0.01 B5\n");
    QTest::mouseClick(p.LoadButton, Qt::LeftButton);
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Loading second.tsf\u2026"));

    disk.gate->release(2);
    QVERIFY(travin::test::sessionRead(p));
    travin::test::processEventsFor(100); // the dropped read's answer, had it been kept
    QCOMPARE(p.windowTitle(), QStringLiteral("second.tsf"));
    QCOMPARE(p.SessionArray, (QStringList{QStringLiteral("0.01 K"), QStringLiteral("0.01 B5")}));
    QCOMPARE(m_link->panel.logMessages().mid(mark),
             (QStringList{QStringLiteral("Loading first.tsf"), QStringLiteral("Loading second.tsf"),
                          QStringLiteral("Dropped first.tsf - still being read when another file was chosen"),
                          QStringLiteral("Session Loaded 2 lines stored")}));
}

// The writer ends every line, so a last line without its end is a line cut short: it is
// not played, and the player says so rather than dropping it unseen.
void TestSessionRead::unfinishedLastLine()
{
    travin::MainWindow &main = *m_link->panel;
    main.FileSessionPlayer();
    SessionPlayer &p = *main.sessionPlayer();
    const qsizetype mark = m_link->panel.logMessages().size();
    main.showHanded({writeFile(QStringLiteral("cut.tsf"), "0.01 K\n; note\n0.01 A10\n0.01 A1")});
    QVERIFY(travin::test::sessionRead(p));
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Ready - line 4 unfinished, not read"));
    QCOMPARE(m_link->panel.logMessages().mid(mark),
             (QStringList{QStringLiteral("Loading cut.tsf"), QStringLiteral("Session Loaded 2 lines stored"),
                          QStringLiteral("Line 4 is unfinished and was not read")}));
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End - line 4 unfinished, not read"));
    QCOMPARE(m_link->commands(), (QByteArrayList{"K", "K", "A10"}));
}

// The size is looked at before reading, and the read itself stops one byte past the bound,
// so a file that grows while it is read is refused too.
void TestSessionRead::growingFileStopsAtTheBound()
{
    QByteArray grown = "0.01 K\n";
    grown += QByteArray(travin::kMaxSessionBytes, 'x');
    travin::test::FailDevice device(grown, grown.size() + 1);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const SessionRead read = travin::readSession(device);
    QCOMPARE(read.refusal, SessionRead::Refusal::Grew);
    QCOMPARE(read.lines, QStringList());
    QCOMPARE(travin::refusalText(read, QStringLiteral("grown.tsf")),
             QStringLiteral("grown.tsf grew past 4 MB while it was read; a session file is at most 4 MB."));

    const QString atTheBound = writeFile(QStringLiteral("bound.tsf"), "0.01 K\n" + QByteArray(travin::kMaxSessionBytes - 8, ';') + '\n');
    const SessionRead whole = travin::readSessionFile(atTheBound);
    QVERIFY(whole.ok);
    QCOMPARE(whole.lines, QStringList{QStringLiteral("0.01 K")});
}

QTEST_MAIN(TestSessionRead)

#include "tst_sessionread.moc"
