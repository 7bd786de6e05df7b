// The guardian switches the unit off when the panel dies holding the port, and only then:
// the unit's end of a bare pseudo-terminal shows every byte that reaches it.
#include "CommandChannel.h"
#include "GuardianProtocol.h"
#include "LinkController.h"
#include "LinkedPanel.h"
#include "RawPty.h"
#include "TestSeams.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cerrno>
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

// A watchdog bound short enough for a test, for the guardians started in its scope.
auto shortWatchdog(int ms)
{
    qputenv(guardian::kWatchdogVariable, QByteArray::number(ms));
    return qScopeGuard([] { qunsetenv(guardian::kWatchdogVariable); });
}

// Runs the event loop for about ms, waiting on nothing in particular.
void runFor(int ms)
{
    processEventsFor(ms);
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
        // The signal ends the panel at once, as in a release build: a sanitizer's own
        // handler would first write its report, a stall the watchdog answers with a K.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS"))
                               + QStringLiteral(":handle_segv=0:handle_abort=0:handle_sigbus=0"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TRAVIN_QUIT_CHILD), {pty.slavePath(), QStringLiteral("level")});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QByteArray heard;
        QCOMPARE(readUntil(pty, heard, "\rK\rA10\r", 5000), QByteArray("\rK\rA10\r"));
        const QList<pid_t> guardians = guardiansOf(pid_t(child.processId()));
        QCOMPARE(guardians.size(), 1);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
        QCOMPARE(readUntil(pty, heard, "\rK\rA10\r\rK\r", 10000), QByteArray("\rK\rA10\r\rK\r"));
        qInfo("CR K CR reached the unit %lld ms after the signal", qint64(sinceSignal.elapsed()));

        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Orphaned, the guardian is ours now: it switched the unit off and left.
        QVERIFY(endsWithin(guardians[0], 10000));
        int status = 0;
        QCOMPARE(::waitpid(guardians[0], &status, 0), guardians[0]);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), int(guardian::OffWritten));
        QCOMPARE(heard + pty.readAll(), QByteArray("\rK\rA10\r\rK\r"));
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
        QCOMPARE(readUntil(pty, heard, "\rK\r", 5000), QByteArray("\rK\r"));
        const QList<pid_t> guardians = guardiansOf(pid_t(child.processId()));
        QCOMPARE(guardians.size(), 1);

        child.write("quit\n");
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Reaped by the panel: not handed to us as a zombie, not running on.
        QCOMPARE(stateOf(guardians[0]), char(0));
        QCOMPARE(heard + pty.readAll(), QByteArray("\rK\rK\r"));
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
        QCOMPARE(pty.readAll(), QByteArray("\rK\rK\r\rK\rK\r"));
    }

    // The watchdog, on the guardian and a bare pty: beats from a quick timer against a
    // bound of 400 ms, stopped, paused and resumed by the script, one step a word:
    // beat:N (N bounds of beats), stop (no more beats), off (wait for the guardian's
    // word), quiet:N (N bounds without beats), pause, resume, goodbye, gone (ends
    // without goodbye, as a dead panel).
    void watchdog_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("switchedOff");
        QTest::addColumn<int>("exitStatus");
        const QByteArray off("\rK\r");
        QTest::newRow("beats go on") << "beat:5 goodbye" << QByteArray() << 0 << int(guardian::Goodbye);
        QTest::newRow("beats stop: once per stall") << "beat:1 stop off quiet:4 goodbye" << off << 1
                                                    << int(guardian::Goodbye);
        QTest::newRow("beats come again") << "stop off resume beat:4 goodbye" << off << 1 << int(guardian::Goodbye);
        QTest::newRow("two stalls") << "stop off resume beat:2 stop off goodbye" << off + off << 2
                                    << int(guardian::Goodbye);
        QTest::newRow("panel gone after the watchdog") << "stop off quiet:2 gone" << off + off << 1
                                                       << int(guardian::OffWritten);
        QTest::newRow("paused") << "pause quiet:4 goodbye" << QByteArray() << 0 << int(guardian::Goodbye);
        QTest::newRow("panel gone while paused") << "pause quiet:2 gone" << off << 0 << int(guardian::OffWritten);
        QTest::newRow("paused, resumed, stalled") << "pause quiet:2 resume beat:2 stop off goodbye" << off << 1
                                                  << int(guardian::Goodbye);
    }

    void watchdog()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, written);
        QFETCH(int, switchedOff);
        QFETCH(int, exitStatus);
        constexpr int kBoundMs = 400;
        const auto bound = shortWatchdog(kBoundMs);
        RawPty pty;
        QVERIFY(pty.isValid());
        CommandChannel channel;
        QVERIFY(channel.open(pty.slavePath()));
        Guardian &guard = channel.guardian();
        QVERIFY2(guard.isGuarding(), qPrintable(guard.errorString()));
        guard.beatTimer()->setInterval(50);
        QSignalSpy offs(&guard, &Guardian::switchedOff);
        QSignalSpy lost(&guard, &Guardian::lost);

        for (const QString &step : script.split(QLatin1Char(' '))) {
            const int times = step.section(QLatin1Char(':'), 1).toInt();
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            if (verb == QLatin1String("beat")) {
                runFor(times * kBoundMs);
            } else if (verb == QLatin1String("stop")) {
                guard.beatTimer()->stop();
            } else if (verb == QLatin1String("off")) {
                const qsizetype before = offs.size();
                QTRY_VERIFY_WITH_TIMEOUT(offs.size() > before, 10000);
            } else if (verb == QLatin1String("quiet")) {
                runFor(times * kBoundMs);
            } else if (verb == QLatin1String("pause")) {
                guard.pause();
            } else if (verb == QLatin1String("resume")) {
                guard.resume();
            } else if (verb == QLatin1String("goodbye")) {
                guard.goodbye();
            } else if (verb == QLatin1String("gone")) {
                guard.abandon();
            } else {
                QFAIL(qPrintable(step));
            }
        }
        QCOMPARE(pty.readAll(), written);
        QCOMPARE(int(offs.size()), switchedOff);
        QCOMPARE(guard.lastExitStatus(), exitStatus);
        QVERIFY(lost.isEmpty());
    }

    // The panel after the guardian's K: a new epoch, the replay halted, the controls at
    // rest and not sent, the words on the status line and in the log, the link still open,
    // and the box last of all. The stall is measured on the guardian's clock, moved 3 s.
    void watchdogReaction()
    {
        const auto bound = shortWatchdog(300);
        QTemporaryDir dir;
        const QString session = dir.filePath(QStringLiteral("long.tsf"));
        QFile file(session);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0.01 K\n0.01 A20\n30 A30\n");
        file.close();
        RawPty pty;
        QVERIFY(pty.isValid());
        Panel panel({{QStringLiteral("pty"), pty.slavePath(), {}}});
        // The session read and its window shown before the link opens: with the bound
        // this short, a slow first showing (a sanitizer build on a busy machine) would
        // itself be a stall.
        panel->openSession(session);
        QTRY_VERIFY2(panel->sessionPlayer() && panel->sessionPlayer()->state() == SessionPlayer::State::Ready,
                     qPrintable(panel.dialogs.texts().join(QLatin1Char('|')) + panel.logMessages().join(QLatin1Char('|'))));
        SessionPlayer &player = *panel->sessionPlayer();
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(panel->LocalConnection);
        panel->AutoPoll->stop();
        panel->TimeOutCounter->setInterval(24 * 3600 * 1000); // a bare line never answers
        QTest::mouseClick(player.PlayButton, Qt::LeftButton);
        // Read while the event loop runs: a loop held by the test would stop the beats.
        QByteArray heard;
        auto unitHeard = [&] { return heard += pty.readAll(); };
        QTRY_COMPARE(unitHeard(), QByteArray("\rK\rK\rA20\r"));
        QSlider *slider = panel->ChB_Slider;
        const QPoint at = slider->rect().center();
        QWheelEvent turn(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * 10), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &turn);
        QTRY_COMPARE(unitHeard(), QByteArray("\rK\rK\rA20\rB10\r"));
        QCOMPARE(player.state(), SessionPlayer::State::Running);

        Guardian &guard = panel->channel().guardian();
        qint64 nowNs = guard.clockNs();
        guard.clockNs = [&nowNs] { return nowNs; };
        const quint64 epoch = panel->core().epoch();
        const QString text = QStringLiteral("Travin 3 did not respond for 3 s, so the Q7 was switched off.");
        struct Seen
        {
            int levelB = -1;
            SessionPlayer::State replay = SessionPlayer::State::NoSession;
            QString status;
            QString lastLine;
        } atBox;
        panel.dialogs.whileOpen = [&] {
            atBox = {panel->ChB_Slider->value(), player.state(), panel->status->text(),
                     panel.logMessages().constLast()};
        };
        QSignalSpy reported(&panel->link(), &LinkController::stallReported);
        // As when the loop stands still: no beats, and time goes on.
        panel->channel().beatTimer()->stop();
        nowNs += 3'000'000'000;
        QVERIFY(reported.wait(10000));

        QCOMPARE(reported.size(), 1);
        QCOMPARE(panel.dialogs.texts(), QStringList{text});
        QCOMPARE(atBox.levelB, 0);
        QCOMPARE(atBox.replay, SessionPlayer::State::Stopped);
        QCOMPARE(atBox.status, text);
        QVERIFY2(atBox.lastLine == QStringLiteral("Tx:K"), qPrintable(atBox.lastLine));
        QVERIFY(panel->core().epoch() > epoch);
        const QStringList log = panel.logMessages();
        QCOMPARE(log.count(text), 1);
        QCOMPARE(log.filter(QStringLiteral("Tx:")).mid(log.filter(QStringLiteral("Tx:")).indexOf(QStringLiteral("Tx:B10")) + 1),
                 QStringList{QStringLiteral("Tx:K")});
        // The guardian's CR K CR, then only the panel's own K: the levels came to rest unsent.
        QTRY_COMPARE(unitHeard(), QByteArray("\rK\rK\rA20\rB10\r\rK\rK\r"));

        // The link stays open and guarded; beats and polls go on.
        QVERIFY(panel->LocalConnection);
        QVERIFY(panel->channel().isGuarded());
        panel->channel().beatTimer()->start();
        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        QTRY_COMPARE(unitHeard(), QByteArray("\rK\rK\rA20\rB10\r\rK\rK\rK\r"));
        processEventsFor(1000);
        QCOMPARE(unitHeard(), QByteArray("\rK\rK\rA20\rB10\r\rK\rK\rK\r"));
        QCOMPARE(panel.dialogs.texts(), QStringList{text});
    }

    // The guardian's K on a line that never takes it: the guardian gives up after its bound
    // and ends with its own status, and the panel says plainly that the unit was not
    // switched off (not "the guardian ended (signal 14)").
    void offThatWillNotDrain()
    {
        const auto bound = shortWatchdog(300);
        RawPty pty;
        QVERIFY(pty.isValid());
        Panel panel({{QStringLiteral("pty"), pty.slavePath(), {}}});
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(panel->LocalConnection);
        panel->AutoPoll->stop();
        panel->TimeOutCounter->setInterval(24 * 3600 * 1000);
        QVERIFY(panel->channel().isGuarded());
        Guardian &guard = panel->channel().guardian();
        panel->channel().beatTimer()->setInterval(50);
        processEventsFor(300); // beats heard: the watchdog is armed
        // Nobody reads the unit's end: the line is filled to the brim, in the kernel, until
        // it has taken nothing more for a while (the pty moves bytes on between its
        // buffers for a moment after the first refusal). The loop runs meanwhile: beats go on.
        const int fd = int(panel->serial1->handle());
        const QByteArray chunk(4096, 'x');
        const auto room = [fd] {
            pollfd out{fd, POLLOUT, 0};
            return ::poll(&out, 1, 0) > 0;
        };
        do {
            // Down to single bytes: a line refusing 4 KiB may still take the guardian's three.
            for (size_t size = size_t(chunk.size()); size > 0; size /= 2) {
                while (::write(fd, chunk.constData(), size) > 0) {
                }
                QCOMPARE(errno, EAGAIN);
            }
        } while (QTest::qWaitFor(room, 200));
        QSignalSpy reported(&panel->link(), &LinkController::stallReported);
        int statusAtReport = -2;
        connect(&panel->link(), &LinkController::stallReported, this,
                [&guard, &statusAtReport] { statusAtReport = guard.lastExitStatus(); });
        panel->channel().beatTimer()->stop();
        QVERIFY2(reported.wait(int(guardian::kOffGiveUpSeconds) * 1000 + 10000), qPrintable(panel.logMessages().join(QLatin1Char('|'))));

        const QString text =
            QStringLiteral("The guardian could not switch the Q7 off: the line did not take the K within 5 s");
        QCOMPARE(reported.first().first().toString(), text);
        QCOMPARE(statusAtReport, int(guardian::OffFailed));
        QVERIFY(panel.dialogs.texts().contains(text));
        QCOMPARE(panel.logMessages().count(text), 1);
        QVERIFY(panel.logMessages().filter(QStringLiteral("signal 14")).isEmpty());
    }

    // A guardian that dies or stops answering is replaced at once, and the log and the
    // status line say so; the new one switches the unit off when the panel dies.
    void guardianLost_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("line");
        QTest::newRow("killed") << SIGKILL << QStringLiteral("Not guarded - the guardian ended (signal 9)");
        QTest::newRow("stopped") << SIGSTOP << QStringLiteral("Not guarded - the guardian stopped answering");
    }

    void guardianLost()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, line);
        RawPty pty;
        QVERIFY(pty.isValid());
        Panel panel({{QStringLiteral("pty"), pty.slavePath(), {}}});
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(panel->LocalConnection);
        panel->AutoPoll->stop();
        panel->TimeOutCounter->setInterval(24 * 3600 * 1000);
        const pid_t first = panel->channel().guardian().pid();
        QCOMPARE(::kill(first, signalNumber), 0);
        QTRY_VERIFY_WITH_TIMEOUT(panel->channel().guardian().pid() != first, 10000);
        QVERIFY(panel->channel().isGuarded());
        QCOMPARE(stateOf(first), char(0)); // killed if need be, and reaped
        const QStringList log = panel.logMessages();
        QCOMPARE(log.mid(log.indexOf(line)),
                 (QStringList{line, QStringLiteral("A new guardian watches the port")}));
        QCOMPARE(panel->status->text(), QStringLiteral("Not guarded for a moment: a new guardian was started"));
        QVERIFY(panel->LocalConnection);
        QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
    }

    // kill -9 of the guardian, then of the panel: the new guardian switches the unit off.
    void guardianThenPanelKilled()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        QProcess child;
        child.start(QStringLiteral(TRAVIN_QUIT_CHILD), {pty.slavePath(), QStringLiteral("level")});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QByteArray heard;
        QCOMPARE(readUntil(pty, heard, "\rK\rA10\r", 5000), QByteArray("\rK\rA10\r"));
        const pid_t panelPid = pid_t(child.processId());
        const QList<pid_t> first = guardiansOf(panelPid);
        QCOMPARE(first.size(), 1);

        QCOMPARE(::kill(first[0], SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(guardiansOf(panelPid).size() == 1 && guardiansOf(panelPid) != first, 10000);
        const pid_t second = guardiansOf(panelPid).constFirst();
        QCOMPARE(::kill(panelPid, SIGKILL), 0);
        QCOMPARE(readUntil(pty, heard, "\rK\rA10\r\rK\r", 10000), QByteArray("\rK\rA10\r\rK\r"));
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 10000);
        QVERIFY(endsWithin(second, 10000));
        int status = 0;
        QCOMPARE(::waitpid(second, &status, 0), second);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), int(guardian::OffWritten));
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
        QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
        QVERIFY(guardiansOf(::getpid()).isEmpty());
    }
};

QTEST_MAIN(TestGuardian)
#include "tst_guardian.moc"
