// What the guardian costs: the time it adds to opening and closing the link, its private
// memory while it waits, and how soon CR K CR reaches the unit once the panel's end of
// the socket closes without a goodbye (as when the panel is killed). The unit's end is a
// pseudo-terminal held by the benchmark.
//
// Then with a whole panel in a process of its own (guardian_child): CR K CR after kill -9
// of a panel holding the largest session it accepts, and the watchdog's reaction when the
// panel is stopped (kill -STOP): from the stop to CR K CR at the unit.

#include "BenchSupport.h"
#include "CommandChannel.h"
#include "Guardian.h"
#include "SessionFile.h"
#include "SessionFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr char kConnectAim[] = "at most 5 ms added";
constexpr char kMemoryAim[] = "at most 1024 KiB";
constexpr char kReactionAim[] = "under 100 ms";
constexpr char kLoadedAim[] = "at most 50 ms";
constexpr char kWatchdogAim[] = "about 1.5 s (1.25-1.5 s after the last beat)";
constexpr qint64 kLargestSessionBytes = travin::kMaxSessionBytes;
constexpr int kStops = 20;
constexpr char kNoticedAim[] = "at most 1,000 ms (a beat and the answer's bound, 900 ms)";

void setLine(QSerialPort &port, const QString &path)
{
    port.setPortName(path);
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

char stateOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = stat.readAll();
    const qsizetype close = all.lastIndexOf(')');
    return close < 0 || close + 2 >= all.size() ? 0 : all[close + 2];
}

// Waits until the process runs the guardian's program and sleeps (in its poll), so its
// memory is what it keeps while it waits.
bool settled(pid_t pid, const QString &program)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (exe == program && stateOf(pid) == 'S')
            return true;
        bench::runFor(1);
    }
    return false;
}

// Sum of the Private_* lines of /proc/PID/smaps_rollup, in KiB; -1 when unreadable.
long privateKiB(pid_t pid, long *rssKiB)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    long total = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0].startsWith("Private_"))
            total += parts[1].toLong();
        else if (parts[0] == "Rss:")
            *rssKiB = parts[1].toLong();
    }
    return total;
}

// The floor of starting any process here: posix_spawn of a program that does nothing.
double spawnTrueMicros()
{
    char name[] = "true";
    char *argv[] = {name, nullptr};
    pid_t pid = -1;
    const double t0 = bench::steadyMicros();
    if (::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0)
        return -1;
    const double t1 = bench::steadyMicros();
    int status = 0;
    ::waitpid(pid, &status, 0);
    return t1 - t0;
}

// Reads the unit's end until it ends with tail, for at most ms; true when it does.
bool readUntilTail(int fd, QByteArray &heard, const QByteArray &tail, int ms)
{
    const double end = bench::steadyMicros() + ms * 1000.0;
    for (;;) {
        heard += bench::readAvailable(fd);
        if (heard.endsWith(tail))
            return true;
        const double left = end - bench::steadyMicros();
        if (left <= 0)
            return false;
        pollfd data{fd, POLLIN, 0};
        ::poll(&data, 1, int(left / 1000) + 1);
    }
}

QString writeLargestSession(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("largest.tsf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray lines = "0.01 K\n";
    for (int i = 0;; ++i) {
        const QByteArray line = "0.25 A" + QByteArray::number(i % 100) + " ;a session as large as is accepted\n";
        if (lines.size() + line.size() > kLargestSessionBytes)
            break;
        lines += line;
    }
    file.write(lines);
    return path;
}

// Whether the port is free again within ms: a killed panel's guardian holds it until it
// has written its K and ended, and the next panel may not take it before.
bool portFreed(const QString &slave, int ms)
{
    QElapsedTimer waited;
    waited.start();
    do {
        const int fd = ::open(QFile::encodeName(slave).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        if (free)
            return true;
        bench::runFor(10);
    } while (waited.elapsed() < ms);
    return false;
}

// A panel started on the unit's end, ready once its opening K has arrived; -1 on failure.
bool startPanel(QProcess &panel, const bench::PtyMaster &unit, const QStringList &extra)
{
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel.start(QStringLiteral(TRAVIN_GUARDIAN_CHILD), QStringList{unit.slave()} + extra);
    if (!panel.waitForStarted(5000))
        return false;
    while (!panel.canReadLine()) {
        if (!panel.waitForReadyRead(60000))
            return false;
    }
    QByteArray heard;
    return panel.readLine() == "ready\n" && readUntilTail(unit.fd(), heard, "K\r", 5000);
}

long residentKiBOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("What the guardian process adds to Connect and Disconnect, its private memory, "
                       "and how soon it switches the unit off when the panel dies."),
        1, 200, 1, 5);

    const QString program = travin::Guardian::program();
    if (program.isEmpty()) {
        std::fprintf(stderr, "bench_guardian: no guardian program (looked for %s)\n",
                     qPrintable(travin::Guardian::candidates().join(QStringLiteral(", "))));
        return 1;
    }
    bench::PtyMaster unit;
    if (!unit.isOpen())
        return 1;

    bench::Samples plainOpen, guardedOpen, plainClose, guardedClose, startOnly, reaction, spawnFloor;
    const long switchesBefore = bench::involuntarySwitches();
    long memory = -1;
    long rss = -1;
    int failures = 0;
    for (int i = 0; i < options.iterations; ++i) {
        spawnFloor.add(spawnTrueMicros());
        {
            QSerialPort port;
            setLine(port, unit.slave());
            const double t0 = bench::steadyMicros();
            const bool opened = port.open(QIODevice::ReadWrite);
            const double t1 = bench::steadyMicros();
            port.close();
            const double t2 = bench::steadyMicros();
            if (!opened) {
                std::fprintf(stderr, "bench_guardian: %s\n", qPrintable(port.errorString()));
                return 1;
            }
            plainOpen.add(t1 - t0);
            plainClose.add(t2 - t1);
        }
        {
            travin::CommandChannel channel;
            const double t0 = bench::steadyMicros();
            const bool opened = channel.open(unit.slave());
            const double t1 = bench::steadyMicros();
            if (!opened || !channel.isGuarded()) {
                std::fprintf(stderr, "bench_guardian: not guarded: %s\n", qPrintable(channel.unguardedReason()));
                return 1;
            }
            guardedOpen.add(t1 - t0);
            const pid_t pid = channel.guardian().pid();
            if (i == 0 || i == options.iterations - 1) {
                if (!settled(pid, program)) {
                    std::fprintf(stderr, "bench_guardian: the guardian did not settle\n");
                    return 1;
                }
                memory = std::max(memory, privateKiB(pid, &rss));
            }
            const double t2 = bench::steadyMicros();
            channel.close();
            const double t3 = bench::steadyMicros();
            guardedClose.add(t3 - t2);
            if (channel.guardian().lastExitStatus() != 0)
                ++failures;
        }
        {
            // The panel's end closing without goodbye is what the guardian sees of a death.
            QSerialPort port;
            setLine(port, unit.slave());
            if (!port.open(QIODevice::ReadWrite))
                return 1;
            travin::Guardian guardian;
            const double t0 = bench::steadyMicros();
            guardian.start(int(port.handle()));
            const double t1 = bench::steadyMicros();
            startOnly.add(t1 - t0);
            bench::readAvailable(unit.fd());
            const double t2 = bench::steadyMicros();
            guardian.abandon(); // returns once the guardian has written, drained and ended
            const QByteArray heard = bench::readAvailable(unit.fd());
            const double t3 = bench::steadyMicros();
            reaction.add(t3 - t2);
            if (heard != QByteArrayLiteral("\rK\r"))
                ++failures;
            port.close();
        }
    }

    // A whole panel killed with the largest session loaded: the system frees its memory
    // before the socket closes, so its size is in the figure.
    QTemporaryDir dir;
    const QString largest = writeLargestSession(dir);
    bench::Samples loadedKill, watchdog;
    long loadedRss = -1;
    const int kills = options.quick ? 1 : std::min(options.iterations, 10);
    for (int i = 0; i < kills && !largest.isEmpty(); ++i) {
        QProcess panel;
        if (!startPanel(panel, unit, {largest, QStringLiteral("bare")})) {
            std::fprintf(stderr, "bench_guardian: the panel did not start\n");
            return 1;
        }
        loadedRss = std::max(loadedRss, residentKiBOf(panel.processId()));
        bench::readAvailable(unit.fd());
        QByteArray heard;
        const double t0 = bench::steadyMicros();
        ::kill(pid_t(panel.processId()), SIGKILL);
        if (readUntilTail(unit.fd(), heard, "\rK\r", 5000))
            loadedKill.add(bench::steadyMicros() - t0);
        else
            ++failures;
        panel.waitForFinished(5000);
        if (!portFreed(unit.slave(), 5000))
            ++failures;
    }
    // The watchdog: a panel stopped until its guardian acts, then let go on again; it
    // sends its own K on waking, and is left a moment to beat again.
    {
        QProcess panel;
        if (!startPanel(panel, unit, {QString(), QStringLiteral("bare")})) {
            std::fprintf(stderr, "bench_guardian: the panel did not start\n");
            return 1;
        }
        const int stops = options.quick ? 1 : kStops;
        for (int i = 0; i < stops; ++i) {
            bench::runFor(300);
            bench::readAvailable(unit.fd());
            QByteArray heard;
            const double t0 = bench::steadyMicros();
            ::kill(pid_t(panel.processId()), SIGSTOP);
            const bool off = readUntilTail(unit.fd(), heard, "\rK\r", 5000);
            const double t1 = bench::steadyMicros();
            ::kill(pid_t(panel.processId()), SIGCONT);
            if (!off || !readUntilTail(unit.fd(), heard, "\rK\rK\r", 5000)) {
                ++failures;
                continue;
            }
            watchdog.add(t1 - t0);
        }
        panel.terminate();
        panel.waitForFinished(5000);
    }

    // A stopped guardian (kill -STOP): from the stop until the panel has noticed it, killed
    // it and started another (guardianLost), with the beats running as they do.
    bench::Samples noticed;
    {
        travin::CommandChannel channel;
        if (!channel.open(unit.slave()) || !channel.isGuarded()) {
            std::fprintf(stderr, "bench_guardian: not guarded for the stops\n");
            return 1;
        }
        double lostAt = 0;
        QObject::connect(&channel, &travin::CommandChannel::guardianLost, &channel,
                         [&lostAt] { lostAt = bench::steadyMicros(); });
        const int stops = options.quick ? 1 : kStops;
        for (int i = 0; i < stops; ++i) {
            // Anywhere between two beats.
            bench::runFor(300 + 37 * i % 250);
            lostAt = 0;
            const double t0 = bench::steadyMicros();
            ::kill(channel.guardian().pid(), SIGSTOP);
            QElapsedTimer waited;
            waited.start();
            while (lostAt == 0 && waited.elapsed() < 5000)
                bench::runFor(1);
            if (lostAt == 0 || !channel.isGuarded())
                ++failures;
            else
                noticed.add(lostAt - t0);
        }
        channel.close();
    }

    bench::printHeader("bench_guardian: the guardian process of an open port (pseudo-terminal)");
    bench::printRow("guardian program", program);
    bench::printSummaryMillis("open, QSerialPort alone", plainOpen, "");
    bench::printSummaryMillis("open, CommandChannel with guardian", guardedOpen, "");
    bench::printSummaryMillis("guardian start (spawn) alone", startOnly, kConnectAim);
    bench::printSummaryMillis("for scale: posix_spawn of /bin/true", spawnFloor, "");
    bench::printRow("added to Connect (median difference)",
                    bench::millis(guardedOpen.median() - plainOpen.median()), kConnectAim);
    bench::printSummaryMillis("close, QSerialPort alone", plainClose, "");
    bench::printSummaryMillis("close, CommandChannel (goodbye, reap)", guardedClose, "");
    bench::printRow("guardian private memory (smaps_rollup Private_*)",
                    QStringLiteral("%1 KiB").arg(memory), kMemoryAim);
    bench::printRow("guardian resident memory (Rss, shared included)", QStringLiteral("%1 KiB").arg(rss));
    bench::printSummaryMillis("panel gone to CR K CR at the unit, guardian ended", reaction, kReactionAim);
    bench::printRow("largest session loaded (the bound)",
                    QStringLiteral("%1 KiB, panel resident %2 KiB").arg(kLargestSessionBytes / 1024).arg(loadedRss));
    bench::printSummaryMillis("kill -9 of that panel to CR K CR at the unit", loadedKill, kLoadedAim);
    bench::printSummaryMillis("kill -STOP of the panel to CR K CR (watchdog)", watchdog, kWatchdogAim);
    bench::printSummaryMillis("kill -STOP of the guardian to noticed and replaced", noticed, kNoticedAim);
    bench::printRow("wrong endings", QString::number(failures), "0");
    bench::printRow("times preempted", QString::number(bench::involuntarySwitches() - switchesBefore));
    return failures == 0 && memory >= 0 ? 0 : 1;
}
