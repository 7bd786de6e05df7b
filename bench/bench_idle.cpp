// The panel's CPU use while it is connected and polling. The unit is a separate q7sim
// process, so the CPU time of this process is the panel's alone.

#include "BenchSupport.h"
#include "TestSeams.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr char kAim[] = "under 1% of a core";

// Runs the event loop for ms milliseconds.
qsizetype countParsed(travin::test::Panel &panel)
{
    return panel.logMessages().count(QStringLiteral("Display Parsed"));
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption simOption(QStringLiteral("q7sim"),
                                       QStringLiteral("The virtual unit program to run."),
                                       QStringLiteral("PATH"), QStringLiteral(TRAVIN_Q7SIM_PATH));
    parser.addOption(simOption);
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("CPU use of the panel while connected and polling a separate virtual unit."),
        60, 1, 2.5, 1);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_idle: no temporary folder\n");
        return 1;
    }
    const QString portsDir = dir.filePath(QStringLiteral("ports"));
    const QString link = portsDir + QStringLiteral("/bench");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(parser.value(simOption),
              {QStringLiteral("--dir"), portsDir, QStringLiteral("--name"), QStringLiteral("bench")});
    if (!sim.waitForStarted(5000)) {
        std::fprintf(stderr, "bench_idle: cannot run %s: %s\n", qPrintable(parser.value(simOption)),
                     qPrintable(sim.errorString()));
        return 1;
    }
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(link) && waited.elapsed() < 5000)
        bench::runFor(10);
    if (!QFileInfo::exists(link)) {
        std::fprintf(stderr, "bench_idle: the virtual unit published no port\n");
        return 1;
    }

    int result = 0;
    {
        travin::test::Panel panel({{QStringLiteral("bench"), link, {}}});
        panel->show();
        panel->OpenSerial_Action();
        if (!panel->LocalConnection) {
            std::fprintf(stderr, "bench_idle: the panel did not connect: %s\n",
                         qPrintable(panel.dialogs.texts().join(QLatin1Char('|'))));
            return 1;
        }
        // The connect itself (first paint, first reply) is not idling.
        bench::runFor(500);
        const qsizetype parsedBefore = countParsed(panel);

        const double simCpu0 = bench::otherProcessCpuSeconds(sim.processId());
        const double cpu0 = bench::processCpuSeconds();
        const double wall0 = bench::steadyMicros();
        bench::runFor(int(options.seconds * 1000));
        const double wall = (bench::steadyMicros() - wall0) / 1e6;
        const double cpu = bench::processCpuSeconds() - cpu0;
        const double simCpu = bench::otherProcessCpuSeconds(sim.processId()) - simCpu0;

        const qsizetype replies = countParsed(panel) - parsedBefore;
        const bool connected = panel->LocalConnection;

        bench::printHeader("bench_idle: panel connected to a q7sim process, polling");
        bench::printRow("wall time", QStringLiteral("%1 s").arg(wall, 0, 'f', 2));
        bench::printRow("replies parsed", QString::number(replies), "one per 2 s poll");
        bench::printRow("panel CPU time", QStringLiteral("%1 ms").arg(cpu * 1000, 0, 'f', 1));
        bench::printRow("panel CPU use", QStringLiteral("%1 %").arg(100 * cpu / wall, 0, 'f', 3), kAim);
        if (replies > 0)
            bench::printRow("panel CPU per poll and reply",
                            bench::micros(1e6 * cpu / double(replies)));
        if (simCpu >= 0)
            bench::printRow("q7sim CPU use (not the panel's)",
                            QStringLiteral("%1 %").arg(100 * simCpu / wall, 0, 'f', 3));
        bench::printRow("still connected", connected ? QStringLiteral("yes") : QStringLiteral("NO"), "yes");
        if (!connected)
            result = 1;
    }
    sim.terminate();
    if (!sim.waitForFinished(3000))
        sim.kill();
    return result;
}
