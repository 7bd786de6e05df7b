// What the guardian costs: the time it adds to opening and closing the link, its private
// memory while it waits, and how soon CR K CR reaches the unit once the panel's end of
// the socket closes without a goodbye (as when the panel is killed). The unit's end is a
// pseudo-terminal held by the benchmark.

#include "BenchSupport.h"
#include "CommandChannel.h"
#include "Guardian.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <cstdio>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr char kConnectAim[] = "at most 5 ms added";
constexpr char kMemoryAim[] = "at most 1024 KiB";
constexpr char kReactionAim[] = "under 100 ms";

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
    bench::printRow("wrong endings", QString::number(failures), "0");
    bench::printRow("times preempted", QString::number(bench::involuntarySwitches() - switchesBefore));
    return failures == 0 && memory >= 0 ? 0 : 1;
}
