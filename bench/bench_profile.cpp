// The Session Player's level profile: working it out from a file's lines, laying it
// out for the graph, and drawing it, for sessions of 100, 1,000 and 10,000 lines.
// A full draw must fit in one frame (16 ms) for the longest.

#include "BenchSupport.h"
#include "ProfileGraph.h"
#include "SessionFile.h"
#include "SessionProfile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// A fixed pseudo-random session as a person records it: mostly level moves, some mode,
// power and parameter changes, a few lines the player skips; waits 0.01 s to 2 s.
QStringList makeSession(int lines)
{
    QRandomGenerator random(20191105u + quint32(lines));
    QStringList out;
    out.reserve(lines);
    out << QStringLiteral("0.01 K");
    for (int i = 1; i < lines; ++i) {
        QString command;
        const int pick = random.bounded(100);
        if (pick < 35)
            command = QStringLiteral("A%1").arg(random.bounded(101));
        else if (pick < 70)
            command = QStringLiteral("B%1").arg(random.bounded(101));
        else if (pick < 78)
            command = QStringLiteral("M%1").arg(random.bounded(14));
        else if (pick < 84)
            command = random.bounded(2) ? QStringLiteral("H") : QStringLiteral("L");
        else if (pick < 90)
            command = QStringLiteral("C%1").arg(2 + random.bounded(97));
        else if (pick < 96)
            command = QStringLiteral("D%1").arg(2 + random.bounded(97));
        else if (pick < 99)
            command = QStringLiteral("K");
        else
            command = QStringLiteral("A%1").arg(101 + random.bounded(900)); // skipped
        out << travin::sessionLine(1 + random.bounded(200), command);
    }
    return out;
}

// One untimed run first, so glyph and allocator caches are warm as on a running panel.
template <typename Work>
bench::Samples timeIt(int iterations, Work work)
{
    work(0);
    bench::Samples samples;
    samples.reserve(std::size_t(iterations));
    for (int i = 0; i < iterations; ++i) {
        const double t0 = bench::steadyMicros();
        work(i);
        samples.add(bench::steadyMicros() - t0);
    }
    return samples;
}

void row(const char *figure, const bench::Samples &s, const char *aim)
{
    bench::printRow(figure, QStringLiteral("%1 / %2").arg(bench::millis(s.median()), bench::millis(s.max())), aim);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("Work out, lay out and draw session profiles (--iterations runs each)."), 1, 100, 1, 5);
    const int iterations = qMax(1, options.iterations);

    std::printf("\nbench_profile: %d runs of each; figures are median / max\n", iterations);
    const long switchesBefore = bench::involuntarySwitches();
    for (int size : {100, 1000, 10000}) {
        const QStringList lines = makeSession(size);
        travin::ProfileGraph graph;
        graph.resize(443, travin::ProfileGraph::kHeight);

        const bench::Samples compute = timeIt(iterations, [&](int) {
            const travin::SessionProfile p = travin::makeSessionProfile(lines);
            if (p.lines.size() != size)
                qFatal("profile lost lines");
        });
        const travin::SessionProfile profile = travin::makeSessionProfile(lines);
        const bench::Samples layout = timeIt(iterations, [&](int) { graph.setProfile(profile); });

        // The full draw, as after loading, a resize or a palette change, on a normal and
        // on a double-density screen.
        QImage normal(graph.size(), QImage::Format_ARGB32_Premultiplied);
        QImage dense(graph.size() * 2, QImage::Format_ARGB32_Premultiplied);
        dense.setDevicePixelRatio(2);
        const bench::Samples draw = timeIt(iterations, [&](int) {
            QPainter painter(&normal);
            graph.drawProfile(painter);
        });
        const bench::Samples drawDense = timeIt(iterations, [&](int) {
            QPainter painter(&dense);
            graph.drawProfile(painter);
        });
        // A paint that only moves the playhead, as while playing.
        graph.render(&normal);
        const bench::Samples repaint = timeIt(iterations, [&](int i) {
            graph.setPlayPosition(i % size);
            graph.render(&normal);
        });
        const QRect plot = graph.plotRect();
        const bench::Samples hover = timeIt(iterations, [&](int i) {
            if (graph.toolTipAt(plot.left() + i % plot.width()).isEmpty())
                qFatal("no tooltip in the plot");
        });

        std::printf("\n  %d lines (%s long)\n", size, qPrintable(travin::profileTime(profile.durationMs)));
        row("profile from the lines", compute, "");
        row("layout (step lines, ticks)", layout, "");
        row("full draw, 443x160", draw, "under 16 ms at 10,000 lines");
        row("full draw, 443x160 at 2x", drawDense, "under 16 ms at 10,000 lines");
        row("repaint for a playhead move", repaint, "");
        row("tooltip text for a column", hover, "");
    }
    std::printf("\n  preempted %ld times while measuring (a busy machine shows in the maxima)\n",
                bench::involuntarySwitches() - switchesBefore);
    return 0;
}
