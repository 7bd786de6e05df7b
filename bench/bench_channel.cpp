// The command channel's cost per reply line in the panel: replies back to back at the
// wire's limit (a 28-byte reply takes 29 ms at 9600 baud), and a burst of replies
// arriving at once. Each line's cost runs from the end of the work before it (the piece's
// "sRx" log, or the line before in the same piece) to the end of its own handling (the
// "*…*" log and the parse), so the split into lines is counted too.

#include "BenchSupport.h"
#include "CommandChannel.h"
#include "ModeTable.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <cstdio>

namespace {

constexpr char kLineAim[] = "under 0.2 ms";
constexpr int kWireMs = 29;

int nextBelow(std::uint32_t &state, int n)
{
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % std::uint32_t(n));
}

// 28 bytes, as the unit sends them.
QByteArray randomReply(std::uint32_t &random)
{
    QByteArray reply = QByteArray::number(600 + nextBelow(random, 300)) + ':';
    reply += QByteArray::number(10 + 2 * nextBelow(random, 45)) + ':';
    reply += QByteArray::number(10 + 2 * nextBelow(random, 45)) + ':';
    reply += QByteArray::number(10 + 2 * nextBelow(random, 45)) + ':';
    reply += QByteArray::number(10 + 2 * nextBelow(random, 45)) + ':';
    reply += QByteArray::number(nextBelow(random, 10)) + ':';
    reply += nextBelow(random, 2) ? "H:" : "L:";
    reply += "0:1.04\n";
    return reply;
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return done();
}

struct Run
{
    bench::Samples perLine;
    int lines = 0;
    int pieces = 0;
    qsizetype parsed = 0;
    qsizetype parseErrors = 0;
};

class Bench
{
public:
    bool start()
    {
        if (!dir.isValid() || !unit.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("bench"))) {
            std::fprintf(stderr, "bench_channel: no virtual unit: %s\n", qPrintable(unit.errorString()));
            return false;
        }
        panel = std::make_unique<travin::test::Panel>(
            QList<travin::PortInfo>{{QStringLiteral("bench"), unit.linkPath(), {}}});
        (*panel)->show();
        (*panel)->OpenSerial_Action();
        if (!(*panel)->LocalConnection)
            return false;
        (*panel)->AutoPoll->stop();
        waitFor([this] { return count(QStringLiteral("Display Parsed")) >= 1; }, 5000);
        unit.setSilent(true); // only the replies the benchmark sends

        // Connected after the window's own handlers, so each runs when the window is done.
        travin::CommandChannel *channel = &(*panel)->channel();
        QObject::connect(channel, &travin::CommandChannel::pieceArrived, channel, [this](const QByteArray &) {
            ++current->pieces;
            mark = bench::steadyMicros();
        });
        QObject::connect(channel, &travin::CommandChannel::lineArrived, channel, [this](const QByteArray &) {
            const double now = bench::steadyMicros();
            current->perLine.add(now - mark);
            ++current->lines;
            mark = bench::steadyMicros();
        });
        return true;
    }

    qsizetype count(const QString &message) const { return panel->logMessages().count(message); }

    // With `repeat`, every reply is the first one again, as when the unit reports the same
    // state poll after poll: what the panel shows stays as it is.
    Run backToBack(int replies, bool repeat = false)
    {
        Run run;
        begin(run);
        std::uint32_t random = 12345;
        QTimer sender;
        sender.setTimerType(Qt::PreciseTimer);
        int sent = 0;
        const QByteArray first = randomReply(random);
        random = 12345;
        QObject::connect(&sender, &QTimer::timeout, &unit, [&] {
            unit.sendRaw(repeat ? first : randomReply(random));
            if (++sent == replies)
                sender.stop();
        });
        sender.start(kWireMs);
        waitFor([&] { return run.lines >= replies; }, replies * kWireMs + 5000);
        end(run);
        return run;
    }

    Run burst(int replies)
    {
        Run run;
        begin(run);
        std::uint32_t random = 54321;
        QByteArray all;
        for (int i = 0; i < replies; ++i)
            all += randomReply(random);
        unit.sendRaw(all);
        waitFor([&] { return run.lines >= replies; }, 20000);
        end(run);
        return run;
    }

private:
    void begin(Run &run)
    {
        current = &run;
        parsedBefore = count(QStringLiteral("Display Parsed"));
        errorsBefore = count(QStringLiteral("Parse Error"));
    }

    void end(Run &run)
    {
        bench::runFor(50);
        run.parsed = count(QStringLiteral("Display Parsed")) - parsedBefore;
        run.parseErrors = count(QStringLiteral("Parse Error")) - errorsBefore;
        current = &spare;
    }

    QTemporaryDir dir;
    VirtualQ7 unit;
    std::unique_ptr<travin::test::Panel> panel;
    Run spare;
    Run *current = &spare;
    double mark = 0;
    qsizetype parsedBefore = 0;
    qsizetype errorsBefore = 0;
};

void report(const char *title, const Run &run, int replies)
{
    bench::printHeader(title);
    bench::printRow("replies sent", QString::number(replies));
    bench::printRow("pieces read", QString::number(run.pieces));
    bench::printRow("lines handed out", QString::number(run.lines), qPrintable(QString::number(replies)));
    bench::printRow("\"Display Parsed\" logged", QString::number(run.parsed), "every one, none lost");
    bench::printRow("parse errors", QString::number(run.parseErrors), "0");
    bench::printSummaryMicros("cost per line (split, log, parse)", run.perLine, kLineAim);
}

// The channel by itself, no window behind it: what the split into lines costs.
void channelAlone(int replies)
{
    travin::CommandChannel channel;
    bench::Samples perLine;
    double mark = 0;
    int lines = 0;
    QObject::connect(&channel, &travin::CommandChannel::lineArrived, &channel, [&](const QByteArray &) {
        const double now = bench::steadyMicros();
        perLine.add(now - mark);
        ++lines;
        mark = bench::steadyMicros();
    });
    std::uint32_t random = 999;
    QByteArray all;
    for (int i = 0; i < replies; ++i)
        all += randomReply(random);
    // In pieces of 4 KiB, as a pseudo-terminal hands a burst over.
    for (qsizetype at = 0; at < all.size(); at += 4096) {
        mark = bench::steadyMicros();
        channel.receive(all.mid(at, 4096));
    }
    bench::printHeader("bench_channel: the channel alone (split only), a burst in 4 KiB pieces");
    bench::printRow("lines handed out", QString::number(lines), qPrintable(QString::number(replies)));
    bench::printSummaryMicros("cost per line (split only)", perLine, "");
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("Cost per reply line: replies back to back every 29 ms, and a burst at once."), 30, 1000,
        1, 30);
    Bench bench;
    if (!bench.start())
        return 1;
    const long switches0 = bench::involuntarySwitches();
    const Run steady = bench.backToBack(options.iterations);
    report("bench_channel: replies back to back at the wire's limit (one every 29 ms)", steady, options.iterations);
    const Run same = bench.backToBack(options.iterations, true);
    report("bench_channel: the same reply back to back (one every 29 ms), nothing shown changes", same,
           options.iterations);
    const Run burst = bench.burst(options.iterations);
    report("bench_channel: a burst of replies arriving at once", burst, options.iterations);
    channelAlone(options.iterations);
    bench::printRow("times preempted (busy machine)", QString::number(bench::involuntarySwitches() - switches0));
    const bool complete = steady.parsed == options.iterations && same.parsed == options.iterations
                          && burst.parsed == options.iterations;
    return complete ? 0 : 1;
}
