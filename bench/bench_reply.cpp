// The cost of one status reply in the panel, and how late the panel's event loop runs
// while a unit sends a reply every 35 ms.

#include "BenchSupport.h"
#include "ModeTable.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdint>

namespace {

constexpr char kReplyAim[] = "well under 1 ms";
constexpr char kDelayAim[] = "under 20 ms";
constexpr int kProbeMs = 5;
constexpr int kUnitPeriodMs = 35;

// A fixed sequence, so every run parses the same replies: a number below n.
int nextBelow(std::uint32_t &state, int n)
{
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % std::uint32_t(n));
}

QByteArray randomReply(std::uint32_t &random)
{
    QByteArray reply;
    reply += QByteArray::number(450 + nextBelow(random, 400)) + ':';
    reply += QByteArray::number(2 * nextBelow(random, 101)) + ':';
    reply += QByteArray::number(2 * nextBelow(random, 101)) + ':';
    reply += QByteArray::number(2 * (2 + nextBelow(random, 97))) + ':';
    reply += QByteArray::number(2 * (2 + nextBelow(random, 97))) + ':';
    reply += QByteArray::number(nextBelow(random, travin::kModeCount)) + ':';
    reply += nextBelow(random, 2) ? "H:" : "L:";
    reply += "0:1.04\n";
    return reply;
}

void replyCost(const bench::Options &options)
{
    travin::test::Panel panel;
    panel->show();
    QCoreApplication::processEvents();
    std::uint32_t random = 12345;
    bench::Samples receiveSamples;
    bench::Samples repaintSamples;
    for (int i = 0; i < options.iterations; ++i) {
        const QByteArray reply = randomReply(random);
        const double t0 = bench::steadyMicros();
        panel->receive(reply);
        const double t1 = bench::steadyMicros();
        // The displays are repainted when the event loop next runs.
        QCoreApplication::processEvents();
        const double t2 = bench::steadyMicros();
        receiveSamples.add(t1 - t0);
        repaintSamples.add(t2 - t1);
    }
    const QStringList messages = panel.logMessages();
    const qsizetype parsed = messages.count(QStringLiteral("Display Parsed"));

    bench::printHeader("bench_reply: one full reply line through MainWindow::receive");
    bench::printRow("replies", QString::number(options.iterations));
    bench::printSummaryMicros("receive (parse, displays, log)", receiveSamples, kReplyAim);
    bench::printSummaryMicros("then repaint in the event loop", repaintSamples, "");
    bench::printRow("\"Display Parsed\" logged", QString::number(parsed),
                    qPrintable(QString::number(options.iterations)));
}

bool eventLoopDelay(const bench::Options &options)
{
    QTemporaryDir dir;
    VirtualQ7 unit;
    if (!dir.isValid() || !unit.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("bench"))) {
        std::fprintf(stderr, "bench_reply: no virtual unit: %s\n", qPrintable(unit.errorString()));
        return false;
    }
    travin::test::Panel panel({{QStringLiteral("bench"), unit.linkPath(), {}}});
    panel->show();
    panel->OpenSerial_Action();
    if (!panel->LocalConnection) {
        std::fprintf(stderr, "bench_reply: the panel did not connect: %s\n",
                     qPrintable(panel.dialogs.texts().join(QLatin1Char('|'))));
        return false;
    }
    bench::runFor(300);
    const qsizetype parsedBefore = panel.logMessages().count(QStringLiteral("Display Parsed"));

    std::uint32_t random = 12345;
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    sender.setInterval(kUnitPeriodMs);
    int sent = 0;
    QObject::connect(&sender, &QTimer::timeout, &unit, [&] {
        unit.sendRaw(randomReply(random));
        ++sent;
    });

    // A single-shot probe restarted from its own handler: each firing's lateness is the
    // time the event loop was busy elsewhere when the probe fell due.
    bench::Samples lateness;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setSingleShot(true);
    double armedAt = 0;
    QObject::connect(&probe, &QTimer::timeout, panel.window.get(), [&] {
        const double now = bench::steadyMicros();
        lateness.add(now - armedAt - kProbeMs * 1000.0);
        armedAt = bench::steadyMicros();
        probe.start(kProbeMs);
    });

    const long switches0 = bench::involuntarySwitches();
    const double wall0 = bench::steadyMicros();
    sender.start();
    armedAt = bench::steadyMicros();
    probe.start(kProbeMs);
    bench::runFor(int(options.seconds * 1000));
    sender.stop();
    probe.stop();
    const double wall = (bench::steadyMicros() - wall0) / 1e6;
    const long preempted = bench::involuntarySwitches() - switches0;
    bench::runFor(100);

    const QStringList messages = panel.logMessages();
    const qsizetype parsed = messages.count(QStringLiteral("Display Parsed")) - parsedBefore;
    const qsizetype parseErrors = messages.count(QStringLiteral("Parse Error"));

    bench::printHeader("bench_reply: event-loop delay, in-process unit sending a reply every 35 ms");
    bench::printRow("wall time", QStringLiteral("%1 s").arg(wall, 0, 'f', 2));
    bench::printRow("replies sent by the unit", QString::number(sent));
    bench::printRow("replies parsed by the panel", QString::number(parsed), "every one sent, plus polls");
    bench::printRow("parse errors", QString::number(parseErrors));
    bench::printRow("5 ms probe firings", QString::number(lateness.count()));
    bench::printSummaryMillis("5 ms probe lateness", lateness, kDelayAim);
    bench::printRow("times preempted (busy machine)", QString::number(preempted));
    return panel->LocalConnection;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("Cost of one reply, and event-loop delay under a reply every 35 ms."),
        60, 5000, 1.5, 300);
    replyCost(options);
    return eventLoopDelay(options) ? 0 : 1;
}
