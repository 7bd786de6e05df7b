// The guardian switches the unit off when the panel dies holding the port, and only then:
// the unit's end of a bare pseudo-terminal shows every byte that reaches it.
#include "CommandChannel.h"
#include "GuardianProtocol.h"
#include "RawPty.h"
#include "TestSeams.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <memory>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

using namespace travin;
using namespace travin::test;

namespace {

const QByteArray kGuardianComm = QByteArrayLiteral("travin3-guardian").left(15);

// "pid (comm) state ppid ...": comm may hold anything, so the fields after it are found
// from its last parenthesis.
QByteArray statFields(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = stat.readAll();
    return all.mid(all.lastIndexOf(')') + 2);
}

QList<pid_t> guardiansOf(pid_t parent)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QList<QByteArray> fields = statFields(pid).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != parent)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == kGuardianComm)
            found << pid;
    }
    return found;
}

// 'Z' for a zombie, 0 for a process that is no more.
char stateOf(pid_t pid)
{
    const QByteArray fields = statFields(pid);
    return fields.isEmpty() ? 0 : fields[0];
}

// Waits for the process to end without reaping it and without running the event loop
// (which would let the panel react first).
bool endsWithin(pid_t pid, int ms)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return stateOf(pid) == 0 || stateOf(pid) == 'Z';
    pollfd ended{pidfd, POLLIN, 0};
    const bool ok = ::poll(&ended, 1, ms) == 1;
    ::close(pidfd);
    return ok;
}

// Reads the unit's end until it holds want (or more), waiting on data, for at most ms.
QByteArray readUntil(RawPty &pty, QByteArray &heard, const QByteArray &want, int ms)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        heard += pty.readAll();
        if (heard.size() >= want.size() || waited.elapsed() >= ms)
            return heard;
        pollfd data{pty.masterFd(), POLLIN, 0};
        ::poll(&data, 1, int(ms - waited.elapsed()));
    }
}

} // namespace

class TestGuardian : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A guardian orphaned by its panel comes to us, so that none is left a zombie and
        // one the panel failed to reap shows.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    // A panel that dies with channel A at 10: CR K CR reaches the unit, written by the
    // guardian; the first CR ends a command that might have been cut in half.
    void panelDies_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGKILL") << SIGKILL;
        QTest::newRow("SIGSEGV") << SIGSEGV;
        QTest::newRow("SIGABRT") << SIGABRT;
    }

    void panelDies()
    {
        QFETCH(int, signalNumber);
        RawPty pty;
        QVERIFY(pty.isValid());
        QProcess child;
        child.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        child.start(QStringLiteral(TRAVIN_QUIT_CHILD), {pty.slavePath(), QStringLiteral("level")});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QByteArray heard;
        QCOMPARE(readUntil(pty, heard, "K\rA10\r", 5000), QByteArray("K\rA10\r"));
        const QList<pid_t> guardians = guardiansOf(pid_t(child.processId()));
        QCOMPARE(guardians.size(), 1);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
        QCOMPARE(readUntil(pty, heard, "K\rA10\r\rK\r", 10000), QByteArray("K\rA10\r\rK\r"));
        qInfo("CR K CR reached the unit %lld ms after the signal", qint64(sinceSignal.elapsed()));

        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Orphaned, the guardian is ours now: it switched the unit off and left.
        QVERIFY(endsWithin(guardians[0], 10000));
        int status = 0;
        QCOMPARE(::waitpid(guardians[0], &status, 0), guardians[0]);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), int(guardian::OffWritten));
        QCOMPARE(heard + pty.readAll(), QByteArray("K\rA10\r\rK\r"));
    }

    // File > Quit: the panel's own K, and nothing from the guardian, which the panel reaps.
    void quitSendsOneOff()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        QProcess child;
        child.start(QStringLiteral(TRAVIN_QUIT_CHILD), {pty.slavePath(), QStringLiteral("menu")});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QByteArray heard;
        QCOMPARE(readUntil(pty, heard, "K\r", 5000), QByteArray("K\r"));
        const QList<pid_t> guardians = guardiansOf(pid_t(child.processId()));
        QCOMPARE(guardians.size(), 1);

        child.write("quit\n");
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Reaped by the panel: not handed to us as a zombie, not running on.
        QCOMPARE(stateOf(guardians[0]), char(0));
        QCOMPARE(heard + pty.readAll(), QByteArray("K\rK\r"));
    }

    // How the channel's guardian ends, and what reaches the unit from it.
    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("letting go") << QStringLiteral("close") << QByteArray() << int(guardian::Goodbye);
        QTest::newRow("owner never let go") << QStringLiteral("destroy") << QByteArray("\rK\r")
                                            << int(guardian::OffWritten);
        QTest::newRow("port pulled") << QStringLiteral("pull") << QByteArray() << int(guardian::PortGone);
    }

    void endings()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, written);
        QFETCH(int, exitStatus);
        RawPty pty;
        QVERIFY(pty.isValid());
        auto channel = std::make_unique<CommandChannel>();
        QVERIFY(channel->open(pty.slavePath()));
        QVERIFY2(channel->isGuarded(), qPrintable(channel->unguardedReason()));
        const pid_t pid = channel->guardian().pid();
        QCOMPARE(guardiansOf(::getpid()), QList<pid_t>{pid});

        int status = -1;
        if (how == QLatin1String("pull")) {
            pty.closeMaster();
            // Gone by itself, before the channel has seen anything of the hang-up.
            QVERIFY(endsWithin(pid, 10000));
            QVERIFY(channel->isOpen());
            channel->close();
            status = channel->guardian().lastExitStatus();
        } else if (how == QLatin1String("close")) {
            channel->close();
            status = channel->guardian().lastExitStatus();
        } else {
            // The destructor reaps it; it has ended and nothing else of ours ran it.
            channel.reset();
            status = int(guardian::OffWritten);
        }
        QCOMPARE(status, exitStatus);
        QCOMPARE(pty.readAll(), written);
        QCOMPARE(stateOf(pid), char(0));
        QVERIFY(guardiansOf(::getpid()).isEmpty());
    }

    // Connect, Disconnect, Connect: one guardian, the second; nothing but the panel's Ks.
    void reconnectKeepsOne()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        Panel panel({{QStringLiteral("pty"), pty.slavePath(), {}}});
        for (int press = 0; press < 3; ++press)
            QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(panel->LocalConnection);
        QVERIFY(panel->channel().isGuarded());
        const QList<pid_t> guardians = guardiansOf(::getpid());
        QCOMPARE(guardians, QList<pid_t>{panel->channel().guardian().pid()});
        QVERIFY(stateOf(guardians[0]) != 'Z');
        QVERIFY(!panel.logMessages().join(QLatin1Char('|')).contains(QLatin1String("Not guarded")));

        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(guardiansOf(::getpid()).isEmpty());
        QCOMPARE(pty.readAll(), QByteArray("K\rK\rK\rK\r"));
    }

    // Without the variable: next to the program (the build tree), then the installation's
    // libexec folder, found from the program's own folder first.
    void programLookup()
    {
        const QByteArray before = qgetenv("TRAVIN3_GUARDIAN");
        qunsetenv("TRAVIN3_GUARDIAN");
        const QStringList paths = Guardian::candidates();
        qputenv("TRAVIN3_GUARDIAN", before);
        const QString here = QCoreApplication::applicationDirPath();
        QVERIFY2(paths.size() >= 2, qPrintable(paths.join(QLatin1Char('|'))));
        QCOMPARE(paths[0], here + QStringLiteral("/travin3-guardian"));
        QCOMPARE(paths[1], QDir::cleanPath(here + QStringLiteral("/../libexec/travin3/travin3-guardian")));
        QVERIFY(paths.constLast().endsWith(QLatin1String("/libexec/travin3/travin3-guardian")));
        QCOMPARE(Guardian::candidates(), QStringList{QString::fromLocal8Bit(before)});
    }

    // No guardian to be had: the link opens all the same, and the log says so once.
    void connectsUnguarded()
    {
        const QByteArray before = qgetenv("TRAVIN3_GUARDIAN");
        qputenv("TRAVIN3_GUARDIAN", "/nonexistent/travin3-guardian");
        RawPty pty;
        QVERIFY(pty.isValid());
        Panel panel({{QStringLiteral("pty"), pty.slavePath(), {}}});
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        qputenv("TRAVIN3_GUARDIAN", before);
        QVERIFY(panel->LocalConnection);
        QVERIFY(!panel->channel().isGuarded());
        const QStringList log = panel.logMessages();
        const QStringList lines = log.filter(QStringLiteral("Not guarded - "));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0], QStringLiteral("Not guarded - if Travin 3 dies, nothing switches the Q7 off "
                                          "(travin3-guardian not found (looked for /nonexistent/travin3-guardian))"));
        QCOMPARE(log.indexOf(lines[0]), log.indexOf(QStringLiteral("Serial Port Opened (pty:0)")) + 1);
        QCOMPARE(pty.readAll(), QByteArray("K\r"));
        QVERIFY(guardiansOf(::getpid()).isEmpty());
    }
};

QTEST_MAIN(TestGuardian)
#include "tst_guardian.moc"
