// A day of polling in the Activity Log: 170,000 lines through MainWindow::log, then Copy.
// The cost of one line must not grow with the length of the log.

#include "BenchSupport.h"
#include "TestSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QPushButton>

#include <cstdio>

namespace {

// What one poll leaves in the log, in the order it appears.
const QString kLines[] = {
    QStringLiteral("Tx:V"),
    QStringLiteral("sRx:[700:80:0:100:100:0:L:0:1.04\n]"),
    QStringLiteral("*700:80:0:100:100:0:L:0:1.04\n*"),
    QStringLiteral("Display Parsed"),
};

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption visibleOption(
        QStringLiteral("visible"), QStringLiteral("Keep the Activity Log window open while logging."));
    parser.addOption(visibleOption);
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("Append a day of log lines (--iterations, 170000) and copy the log."),
        1, 170000, 1, 8500);
    const bool visible = parser.isSet(visibleOption);

    travin::test::Panel panel;
    panel->show();
    if (visible)
        panel->ViewActivity();
    QCoreApplication::processEvents();
    const long rssBefore = bench::residentKiB();

    const int total = options.iterations;
    const int chunks = 17;
    const int chunkSize = qMax(1, total / chunks);

    std::printf("\nbench_log: %d lines through MainWindow::log, Activity Log %s\n", total,
                visible ? "open" : "hidden (as until View > Activity)");
    std::printf("  %10s %12s %12s %12s %12s %14s %10s\n", "lines", "chunk ms", "median us", "p99 us",
                "max us", "event loop ms", "RSS MiB");
    bench::Samples firstChunk;
    bench::Samples lastChunk;
    const double start = bench::steadyMicros();
    double eventLoopTotal = 0;
    int done = 0;
    while (done < total) {
        const int n = qMin(chunkSize, total - done);
        bench::Samples chunk;
        chunk.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const QString &message = kLines[(done + i) % 4];
            const double t0 = bench::steadyMicros();
            panel->log(message);
            chunk.add(bench::steadyMicros() - t0);
        }
        done += n;
        // Between polls the event loop runs: layout and, with the window open, painting.
        const double e0 = bench::steadyMicros();
        QCoreApplication::processEvents();
        const double eventLoop = bench::steadyMicros() - e0;
        eventLoopTotal += eventLoop;
        std::printf("  %10d %12.1f %12.2f %12.2f %12.1f %14.2f %10.1f\n", done, chunk.sum() / 1000,
                    chunk.median(), chunk.percentile(99), chunk.max(), eventLoop / 1000,
                    double(bench::residentKiB()) / 1024);
        std::fflush(stdout);
        if (done == n)
            firstChunk = chunk;
        lastChunk = chunk;
    }
    const double totalMs = (bench::steadyMicros() - start) / 1000;
    const long rssAfter = bench::residentKiB();

    travin::ActivityWindow *activity = panel->existingActivity();
    double t0 = bench::steadyMicros();
    const QString clip = activity->clipboardText();
    const double clipboardTextUs = bench::steadyMicros() - t0;
    t0 = bench::steadyMicros();
    activity->CopyButton->click();
    const double copyUs = bench::steadyMicros() - t0;
    const bool copied = QGuiApplication::clipboard()->text().size() == clip.size();

    bench::printHeader("bench_log: summary");
    bench::printRow("lines logged", QString::number(total));
    bench::printRow("total time (log calls and event loop)", QStringLiteral("%1 ms").arg(totalMs, 0, 'f', 0));
    bench::printRow("  of which event loop", QStringLiteral("%1 ms").arg(eventLoopTotal / 1000, 0, 'f', 0));
    bench::printRow("one log(), median, first chunk", bench::micros(firstChunk.median()), "flat");
    bench::printRow("one log(), median, last chunk", bench::micros(lastChunk.median()), "flat");
    bench::printRow("one log(), p99, first chunk", bench::micros(firstChunk.percentile(99)), "flat");
    bench::printRow("one log(), p99, last chunk", bench::micros(lastChunk.percentile(99)), "flat");
    bench::printRow("last / first median",
                    QString::number(lastChunk.median() / qMax(0.001, firstChunk.median()), 'f', 2), "about 1");
    bench::printRow("resident memory before", QStringLiteral("%1 MiB").arg(double(rssBefore) / 1024, 0, 'f', 1));
    bench::printRow("resident memory after", QStringLiteral("%1 MiB").arg(double(rssAfter) / 1024, 0, 'f', 1));
    bench::printRow("growth per 1000 lines",
                    QStringLiteral("%1 KiB").arg(double(rssAfter - rssBefore) * 1000 / total, 0, 'f', 1));
    bench::printRow("clipboard text size", QStringLiteral("%1 chars").arg(clip.size()));
    bench::printRow("clipboardText()", bench::millis(clipboardTextUs));
    bench::printRow("Copy button (text + clipboard)", bench::millis(copyUs));
    bench::printRow("clipboard holds the log", copied ? QStringLiteral("yes") : QStringLiteral("NO"), "yes");
    return copied ? 0 : 1;
}
