// A week of polling in the Activity Log: 1.2 million lines through MainWindow::log, then
// the window opened on it, scrolled to the middle, and the whole log copied.
// The cost of one line must not grow with the length of the log, and the log must cost
// little more memory than its text. The journal is on, as in the program, unless
// --no-journal; then lines logged in real time show how long a line waits in memory
// before it is in the file: what a crash can lose.

#include "ActivityLog.h"
#include "BenchSupport.h"
#include "Journal.h"
#include "TestSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QWindow>

#include <cstdio>

namespace {

// What one poll leaves in the log, in the order it appears, and when after the poll.
struct PollLine
{
    QString message;
    qint64 afterMicros;
};
const PollLine kPoll[] = {
    {QStringLiteral("Tx:V"), 0},
    {QStringLiteral("sRx:[700:80:0:100:100:0:L:0:1.04\n]"), 36'000},
    {QStringLiteral("*700:80:0:100:100:0:L:0:1.04\n*"), 36'050},
    {QStringLiteral("Display Parsed"), 36'300},
};
constexpr qint64 kPollMicros = 2'000'000;

// Runs the event loop until the window is on screen and has drawn itself once.
double showAndPaint(QWidget *window, QWidget *painted)
{
    const double t0 = bench::steadyMicros();
    window->show();
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    painted->repaint();
    return bench::steadyMicros() - t0;
}

// Logs a line every few milliseconds of real time for the given time, and after each
// watches the journal's file: the longest any line waited before it was in the file.
struct CrashSpan
{
    double longestMs = 0;
    int lines = 0;
    int flushes = 0;
};

CrashSpan measureCrashSpan(double seconds)
{
    QTemporaryDir dir;
    travin::Journal journal(dir.path(), QDateTime::currentDateTime());
    travin::test::Panel panel({}, nullptr, &journal);
    CrashSpan span;
    struct Pending
    {
        qint64 endsAt; // bytes in the file once this line is there
        double loggedMs;
    };
    std::vector<Pending> waiting;
    QElapsedTimer clock;
    clock.start();
    qint64 lastSize = 0;
    std::size_t next = 0;
    double nextLineMs = 0;
    const double endMs = seconds * 1000;
    while (clock.nsecsElapsed() / 1e6 < endMs || next < waiting.size()) {
        const double nowMs = clock.nsecsElapsed() / 1e6;
        if (nowMs < endMs && nowMs >= nextLineMs) {
            nextLineMs = nowMs + 5;
            panel->log(QStringLiteral("Tx:V"));
            waiting.push_back({journal.bytesAppended(), nowMs});
            ++span.lines;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 size = QFileInfo(journal.filePath()).size();
        if (size != lastSize)
            ++span.flushes;
        lastSize = size;
        const double seenMs = clock.nsecsElapsed() / 1e6;
        while (next < waiting.size() && waiting[next].endsAt <= size) {
            span.longestMs = qMax(span.longestMs, seenMs - waiting[next].loggedMs);
            ++next;
        }
        if (seenMs > endMs + 10'000)
            break; // the journal has stopped: nothing more will come
    }
    return span;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption visibleOption(
        QStringLiteral("visible"), QStringLiteral("Keep the Activity Log window open while logging."));
    parser.addOption(visibleOption);
    const QCommandLineOption noJournalOption(QStringLiteral("no-journal"),
                                             QStringLiteral("Log to the window alone, as with no journal."));
    parser.addOption(noJournalOption);
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("Log a week of polling (--iterations, 1200000 lines), open the window on it, "
                       "scroll to the middle and copy it all."),
        1, 1200000, 1, 8500);
    const bool visible = parser.isSet(visibleOption);

    const bool journalOn = !parser.isSet(noJournalOption);
    QTemporaryDir journalDir;
    std::unique_ptr<travin::Journal> journal;
    if (journalOn)
        journal = std::make_unique<travin::Journal>(journalDir.path(), QDateTime::currentDateTime());
    travin::test::Panel panel({{QStringLiteral("ttyTEST0"), QStringLiteral("/dev/null-test"), {}}}, nullptr,
                              journal.get());
    panel->show();
    if (visible)
        panel->ViewActivity();
    QCoreApplication::processEvents();
    travin::ActivityLog &log = panel->activityLog();
    log.clear();
    const long rssBefore = bench::residentKiB();

    const int total = options.iterations;
    const int chunks = 20;
    const int chunkSize = qMax(1, total / chunks);
    const qint64 start = panel.clock.micros;

    std::printf("\nbench_log: %d lines through MainWindow::log (%.1f days of polling), Activity Log %s, journal %s\n",
                total, double(total / 4) * kPollMicros / 1e6 / 86400,
                visible ? "open" : "hidden (as until View > Activity)", journalOn ? "on" : "off");
    std::printf("  %10s %12s %12s %12s %12s %14s %10s\n", "lines", "chunk ms", "median us", "p99 us",
                "max us", "event loop ms", "RSS MiB");
    bench::Samples all;
    all.reserve(std::size_t(total));
    bench::Samples firstChunk;
    bench::Samples lastChunk;
    const double t0All = bench::steadyMicros();
    double eventLoopTotal = 0;
    int done = 0;
    while (done < total) {
        const int n = qMin(chunkSize, total - done);
        bench::Samples chunk;
        chunk.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const int line = done + i;
            const PollLine &poll = kPoll[line % 4];
            panel.clock.micros = start + qint64(line / 4) * kPollMicros + poll.afterMicros;
            const double t0 = bench::steadyMicros();
            panel->log(poll.message);
            const double took = bench::steadyMicros() - t0;
            chunk.add(took);
            all.add(took);
        }
        done += n;
        // Between polls the event loop runs: with the window open, it draws.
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
    const double totalMs = (bench::steadyMicros() - t0All) / 1000;
    const long rssAfter = bench::residentKiB();
    // The timings kept here for the median are the benchmark's, not the log's.
    const long rssGrowth = rssAfter - rssBefore - long(all.count() * sizeof(double) / 1024);

    // Characters of log text: every line with its carriage return, as Copy gives it.
    const qsizetype characters = log.clipboardText().size();

    travin::ActivityWindow *activity = panel->Activity();
    travin::LogView *view = activity->ActivityTextArea;
    const double openUs = visible ? 0 : showAndPaint(activity, view->viewport());
    const bool openAtEnd = view->isAtEnd() && view->firstVisibleRow() + view->visibleRows() == log.size();

    double t0 = bench::steadyMicros();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    view->viewport()->repaint();
    const double middleUs = bench::steadyMicros() - t0;
    const qsizetype middleRow = view->firstVisibleRow();

    // What this machine takes just to bring that much fresh memory in: the floor under
    // any copy of the log (on a virtual machine each page can cost tens of microseconds).
    t0 = bench::steadyMicros();
    {
        QString fresh(characters, Qt::Uninitialized);
        for (qsizetype i = 0; i < fresh.size(); i += 2048)
            fresh[i] = QLatin1Char('x');
    }
    const double freshUs = bench::steadyMicros() - t0;

    t0 = bench::steadyMicros();
    const qsizetype textSize = activity->clipboardText().size();
    const double textUs = bench::steadyMicros() - t0;

    t0 = bench::steadyMicros();
    activity->CopyButton->click();
    const double copyUs = bench::steadyMicros() - t0;
    const bool copied = QGuiApplication::clipboard()->text().size() == characters && textSize == characters;

    const qint64 journalBytes = journal ? journal->bytesAppended() : 0;
    if (journal)
        journal->close();
    const bool journalWhole = !journal || QFileInfo(journal->filePath()).size() == journalBytes;
    const CrashSpan span = measureCrashSpan(options.quick ? 1.5 : 5);

    bench::printHeader("bench_log: summary");
    bench::printRow("journal", journalOn ? QStringLiteral("on") : QStringLiteral("off"));
    bench::printRow("lines logged", QString::number(total));
    bench::printRow("characters of log text", QString::number(characters));
    bench::printRow("characters per line", QString::number(double(characters) / total, 'f', 1), "about 44");
    bench::printRow("total time (log calls and event loop)", QStringLiteral("%1 ms").arg(totalMs, 0, 'f', 0));
    bench::printRow("  of which event loop", QStringLiteral("%1 ms").arg(eventLoopTotal / 1000, 0, 'f', 0));
    bench::printRow("one log(), median, first chunk", bench::micros(firstChunk.median()), "<= 10 us");
    bench::printRow("one log(), median, last chunk", bench::micros(lastChunk.median()), "<= 10 us");
    bench::printRow("one log(), p99, first chunk", bench::micros(firstChunk.percentile(99)), "flat");
    bench::printRow("one log(), p99, last chunk", bench::micros(lastChunk.percentile(99)), "flat");
    bench::printRow("one log(), median, whole run", bench::micros(all.median()),
                    journalOn ? "<= 2 us with the journal" : "");
    bench::printRow("last / first median",
                    QString::number(lastChunk.median() / qMax(0.001, firstChunk.median()), 'f', 2), "about 1");
    bench::printRow("resident memory before", QStringLiteral("%1 MiB").arg(double(rssBefore) / 1024, 0, 'f', 1));
    bench::printRow("resident memory after", QStringLiteral("%1 MiB").arg(double(rssAfter) / 1024, 0, 'f', 1));
    bench::printRow("resident growth per line", QStringLiteral("%1 bytes").arg(double(rssGrowth) * 1024 / total, 0, 'f', 1));
    bench::printRow("resident growth per character",
                    QStringLiteral("%1 bytes").arg(double(rssGrowth) * 1024 / qMax<qsizetype>(1, characters), 0, 'f', 2),
                    "<= 4 bytes");
    bench::printRow("held by the line store per character",
                    QStringLiteral("%1 bytes").arg(double(log.heldBytes()) / qMax<qsizetype>(1, characters), 0, 'f', 2));
    if (!visible)
        bench::printRow("open the window on it (show + first paint)", bench::millis(openUs), "< 300 ms");
    bench::printRow("window opens at the newest line", openAtEnd ? QStringLiteral("yes") : QStringLiteral("NO"), "yes");
    bench::printRow("scroll to the middle (+ paint)", bench::millis(middleUs), "at once");
    bench::printRow("  first row shown", QString::number(middleRow));
    bench::printRow("  fresh memory for that text, touched once", bench::millis(freshUs), "machine's floor");
    bench::printRow("  the log as one text (clipboardText)", bench::millis(textUs));
    bench::printRow("Copy to Clipboard, whole log", bench::millis(copyUs), "< 1 s");
    bench::printRow("clipboard holds the log", copied ? QStringLiteral("yes") : QStringLiteral("NO"), "yes");
    if (journal)
        bench::printRow("journal holds every line at the end",
                        journalWhole ? QStringLiteral("yes") : QStringLiteral("NO"), "yes");
    bench::printRow("lines logged live, one each 5 ms", QString::number(span.lines));
    bench::printRow("  times the file grew", QString::number(span.flushes), "about one a second");
    bench::printRow("  longest a line waited to reach the file", QStringLiteral("%1 ms").arg(span.longestMs, 0, 'f', 0),
                    "< 1000 ms: all a crash can lose");
    bench::printRow("  flush interval", QStringLiteral("%1 ms").arg(travin::Journal::kFlushMs));
    return copied && openAtEnd && journalWhole ? 0 : 1;
}
