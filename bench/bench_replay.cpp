// Session playback timing: a 1,000-line session with waits from 0.02 s to 0.08 s (about
// 50 s) is played through the Session Player to an in-process virtual unit. The unit
// shares the panel's event loop, as the panel's own port handling does, and each
// received line is stamped with the steady clock in the unit's handler. The figures are
// how far each gap the unit saw strays from the wait recorded in the file (per-line
// error), and how far each command, the last above all, lies from its recorded time
// counted from Play (cumulative drift). --loaded runs it with twice as many busy
// processes as the machine has cores; --paced against a unit at the line's pace.

#include "BenchSupport.h"
#include "SessionFile.h"
#include "SessionPlayer.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kMedianAim[] = "under 2 ms";
constexpr char kMaxAim[] = "under 5 ms";
constexpr char kDriftAim[] = "under 5 ms";

struct Line
{
    qint64 hundredths;
    QString command;
};

// Processes that only spin, to load the machine; ended with the benchmark (and by the
// kernel, should the benchmark die first).
class BusyLoad
{
public:
    explicit BusyLoad(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t parent = ::getpid();
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // Ordinary load even when the benchmark itself runs at a real-time priority.
                const sched_param ordinary{};
                ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
                if (::getppid() != parent)
                    ::_exit(0);
                for (volatile unsigned long spin = 0;; spin = spin + 1) {
                }
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoad()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;
    int count() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

// A fixed pseudo-random session: "K" first, then level, mode and power changes.
QList<Line> makeSession(int count, qint64 minHundredths, qint64 maxHundredths)
{
    std::uint32_t state = 2024;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % std::uint32_t(n));
    };
    QList<Line> lines;
    lines.append({50, QStringLiteral("K")});
    for (int i = 1; i < count; ++i) {
        const qint64 wait = minHundredths + next(int(maxHundredths - minHundredths + 1));
        QString command;
        switch (next(6)) {
        case 0: command = QStringLiteral("A%1").arg(next(101)); break;
        case 1: command = QStringLiteral("B%1").arg(next(101)); break;
        case 2: command = QStringLiteral("C%1").arg(2 + next(97)); break;
        case 3: command = QStringLiteral("D%1").arg(2 + next(97)); break;
        case 4: command = QStringLiteral("M%1").arg(next(14)); break;
        default: command = next(2) ? QStringLiteral("H") : QStringLiteral("L"); break;
        }
        lines.append({wait, command});
    }
    return lines;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption eachOption(QStringLiteral("each"),
                                        QStringLiteral("Also print the figures of every line."));
    parser.addOption(eachOption);
    const QCommandLineOption minWaitOption(QStringLiteral("min-wait"),
                                           QStringLiteral("Shortest wait in the session, in seconds."),
                                           QStringLiteral("S"), QStringLiteral("0.02"));
    parser.addOption(minWaitOption);
    const QCommandLineOption maxWaitOption(QStringLiteral("max-wait"),
                                           QStringLiteral("Longest wait in the session, in seconds."),
                                           QStringLiteral("S"), QStringLiteral("0.08"));
    parser.addOption(maxWaitOption);
    const QCommandLineOption loadedOption(
        QStringLiteral("loaded"), QStringLiteral("Load the machine with twice as many busy processes as it has cores."));
    parser.addOption(loadedOption);
    const QCommandLineOption pacedOption(QStringLiteral("paced"),
                                         QStringLiteral("Play to a unit at the line's pace (9600 baud)."));
    parser.addOption(pacedOption);
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("Play a session (--iterations lines) and compare the unit's gaps to the waits."),
        1, 1000, 1, 12);
    const double minWait = parser.value(minWaitOption).toDouble();
    const double maxWait = parser.value(maxWaitOption).toDouble();
    if (minWait < 0.01 || maxWait < minWait) {
        std::fprintf(stderr, "--min-wait needs at least 0.01 seconds, and --max-wait at least as much\n");
        return 2;
    }
    const qint64 minHundredths = qint64(std::lround(minWait * 100));
    const qint64 maxHundredths = qint64(std::lround(maxWait * 100));

    QTemporaryDir dir;
    VirtualQ7 unit;
    unit.setPaced(parser.isSet(pacedOption));
    if (!dir.isValid() || !unit.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("bench"))) {
        std::fprintf(stderr, "bench_replay: no virtual unit: %s\n", qPrintable(unit.errorString()));
        return 1;
    }

    const QList<Line> session = makeSession(options.iterations, minHundredths, maxHundredths);
    const QString path = dir.filePath(QStringLiteral("bench.tsf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_replay: cannot write %s\n", qPrintable(path));
            return 1;
        }
        for (const Line &line : session) {
            if (!travin::appendSessionLine(file, travin::sessionLine(line.hundredths, line.command)).ok)
                return 1;
        }
    }

    travin::test::Panel panel({{QStringLiteral("bench"), unit.linkPath(), {}}});
    panel->show();
    panel->OpenSerial_Action();
    if (!panel->LocalConnection) {
        std::fprintf(stderr, "bench_replay: the panel did not connect: %s\n",
                     qPrintable(panel.dialogs.texts().join(QLatin1Char('|'))));
        return 1;
    }
    bench::runFor(300);
    panel->FileSessionPlayer();
    travin::SessionPlayer *player = panel->sessionPlayer();
    if (!player) {
        std::fprintf(stderr, "bench_replay: no Session Player\n");
        return 1;
    }
    panel.dialogs.answers << path;
    player->LoadSession();
    travin::test::sessionRead(*player);
    if (!player->PlayButton->isEnabled()) {
        std::fprintf(stderr, "bench_replay: the session did not load: %s\n",
                     qPrintable(panel.dialogs.texts().join(QLatin1Char('|'))));
        return 1;
    }

    // Session commands as the unit read them; the panel's polls are not part of the session.
    QList<QByteArray> seen;
    QList<double> seenAt;
    QEventLoop done;
    QObject::connect(&unit, &VirtualQ7::lineReceived, &done, [&](const QByteArray &line, qint64) {
        const double now = bench::steadyMicros();
        if (travin::isPollCommand(QString::fromLatin1(line)))
            return;
        seen.append(line);
        seenAt.append(now);
    });

    // Stamps around each tick of the player's timer, to tell the timer's own lateness from
    // the rest: the first handler runs before the player's (which sends the due line and
    // arms the next wait), the last after it.
    QList<double> tickAt;
    QList<double> armedAt;
    QList<int> armedMs;
    travin::SessionReplay *replay = &player->replay();
    const bool hooked =
        QObject::disconnect(player->SessionTimer, &QTimer::timeout, replay, &travin::SessionReplay::tick);
    if (hooked)
        QObject::connect(player->SessionTimer, &QTimer::timeout, &done,
                         [&] { tickAt.append(bench::steadyMicros()); });
    QObject::connect(player->SessionTimer, &QTimer::timeout, replay, &travin::SessionReplay::tick);
    QObject::connect(player->SessionTimer, &QTimer::timeout, &done, [&] {
        armedAt.append(bench::steadyMicros());
        armedMs.append(player->SessionTimer->interval());
        // The last line has been sent once the player stops arming its timer.
        if (!player->SessionTimer->isActive())
            QTimer::singleShot(200, &done, &QEventLoop::quit);
    });

    qint64 totalHundredths = 0;
    for (const Line &line : session)
        totalHundredths += line.hundredths;
    QTimer::singleShot(int(totalHundredths * 10 + 10000), &done, &QEventLoop::quit);
    auto load = std::make_unique<BusyLoad>(parser.isSet(loadedOption) ? 2 * QThread::idealThreadCount() : 0);
    const int busy = load->count();
    const long switches0 = bench::involuntarySwitches();
    const double playAt = bench::steadyMicros();
    player->PlayButton->click();
    done.exec();
    const long preempted = bench::involuntarySwitches() - switches0;
    load.reset();

    // The session is matched to the last lines the unit read; anything before them was
    // sent by the player without being due.
    const qsizetype extra = qMax<qsizetype>(0, seen.size() - session.size());
    int wrong = 0;
    bench::Samples late;     // gap seen minus recorded wait
    bench::Samples straying; // the same, without its sign
    bench::Samples drifting; // |time from Play - recorded time from Play|
    QList<double> drift;     // time from Play minus recorded time from Play, per line
    qint64 recordedHundredths = 0;
    for (qsizetype i = 0; i < session.size() && extra + i < seen.size(); ++i) {
        const qsizetype j = extra + i;
        if (seen[j] != session[i].command.toLatin1())
            ++wrong;
        recordedHundredths += session[i].hundredths;
        drift.append((seenAt[j] - playAt) - double(recordedHundredths) * 10000.0);
        drifting.add(std::fabs(drift.constLast()));
        if (i == 0)
            continue;
        const double differenceUs = (seenAt[j] - seenAt[j - 1]) - double(session[i].hundredths) * 10000.0;
        late.add(differenceUs);
        straying.add(std::fabs(differenceUs));
    }
    if (parser.isSet(eachOption) && hooked && extra == 0) {
        // Tick k sends line k-1 (tick 0 only arms line 0's wait).
        std::printf("\n  %5s %8s %10s %10s %10s %10s %10s\n", "line", "wait ms", "gap-wait", "drift",
                    "timer late", "handler", "tick->read");
        for (qsizetype k = 1; k < tickAt.size() && k < armedAt.size() && k <= seenAt.size(); ++k) {
            const double wait = double(session[k - 1].hundredths) * 10.0;
            const double gapExcess = k >= 2 ? (seenAt[k - 1] - seenAt[k - 2]) / 1000.0 - wait : 0;
            std::printf("  %5lld %8.0f %10.2f %10.2f %10.2f %10.2f %10.2f\n", static_cast<long long>(k - 1), wait,
                        gapExcess, drift.value(k - 1) / 1000.0,
                        (tickAt[k] - armedAt[k - 1]) / 1000.0 - armedMs[k - 1], (armedAt[k] - tickAt[k]) / 1000.0,
                        (seenAt[k - 1] - tickAt[k]) / 1000.0);
        }
    }
    const qsizetype matched = qMin<qsizetype>(seen.size(), session.size());

    bench::Samples timerLate;
    bench::Samples tickWork;
    for (qsizetype k = 1; hooked && k < tickAt.size() && k < armedAt.size(); ++k) {
        timerLate.add(tickAt[k] - armedAt[k - 1] - armedMs[k - 1] * 1000.0);
        tickWork.add(armedAt[k] - tickAt[k]);
    }

    bench::printHeader("bench_replay: Session Player to an in-process virtual unit");
    bench::printRow("session lines", QString::number(session.size()));
    bench::printRow("waits", QStringLiteral("%1 s to %2 s")
                                 .arg(double(minHundredths) / 100)
                                 .arg(double(maxHundredths) / 100));
    bench::printRow("busy processes loading the machine", QString::number(busy));
    bench::printRow("virtual unit", unit.paced() ? QStringLiteral("at 9600 baud") : QStringLiteral("instant"));
    bench::printRow("session lines the unit received", QString::number(matched),
                    qPrintable(QString::number(session.size())));
    bench::printRow("lines sent before the first due line", QString::number(extra), "0");
    bench::printRow("lines out of order or changed", QString::number(wrong), "0");
    bench::printRow("recorded length", QStringLiteral("%1 s").arg(double(recordedHundredths) / 100, 0, 'f', 2));
    bench::printRow("gaps compared", QString::number(late.count()));
    bench::printRow("per-line error |gap - wait| median", bench::millis(straying.median()), kMedianAim);
    bench::printRow("per-line error |gap - wait| p99", bench::millis(straying.percentile(99)));
    bench::printRow("per-line error |gap - wait| max", bench::millis(straying.max()));
    bench::printRow("gap - wait, smallest (negative: early)", bench::millis(late.percentile(0)));
    bench::printRow("gap - wait, largest", bench::millis(late.max()));
    if (!drift.isEmpty()) {
        bench::printRow("drift of the last command from Play", bench::millis(drift.constLast()),
                        unit.paced() ? "" : kDriftAim);
        if (unit.paced()) {
            // The unit hears a command when its carriage return has crossed the line.
            const double wireUs = double(session.constLast().command.size() + 1) * VirtualQ7::kByteMs * 1000.0;
            bench::printRow("the same, less the command's time on the wire", bench::millis(drift.constLast() - wireUs),
                            kDriftAim);
        }
        bench::printRow("|drift| median over all commands", bench::millis(drifting.median()));
        bench::printRow("|drift| max over all commands", bench::millis(drifting.max()), kMaxAim);
    }
    if (!unit.paced()) {
        std::printf("  (on a pseudo-terminal a command takes no time on the wire; at 9600 baud add\n"
                    "   about 1 ms per byte, e.g. 4.2 ms for \"A25\" and its carriage return)\n");
    }
    if (hooked) {
        std::printf("  where the difference comes from:\n");
        bench::printSummaryMillis("SessionTimer fires late", timerLate, "");
        bench::printSummaryMillis("tick handler (Send, labels)", tickWork, "");
    }
    // Each stall (a tick more than the replay's bound late) moved the rest of the session on.
    int stretches = 0;
    qint64 lateMs = 0;
    const QRegularExpression lateLine(QStringLiteral("^Replay ran (\\d+) ms late$"));
    for (const QString &message : panel.logMessages()) {
        const QRegularExpressionMatch match = lateLine.match(message);
        if (match.hasMatch()) {
            ++stretches;
            lateMs += match.captured(1).toLongLong();
        }
    }
    bench::printRow("late stretches logged (Replay ran N ms late)", QString::number(stretches));
    bench::printRow("their lateness, added up", QStringLiteral("%1 ms").arg(lateMs));
    bench::printRow("times preempted (busy machine)", QString::number(preempted));
    return matched == session.size() && extra == 0 && wrong == 0 ? 0 : 1;
}
