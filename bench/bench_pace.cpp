// The panel against a unit at the line's own pace (9600 baud both ways, every command
// answered): how soon K reaches the unit after OFF when the line was busy, and where the
// level ends after quick steps. The unit is the in-process virtual Q7 on a
// pseudo-terminal, paced; the time is taken when its last byte of K has crossed the line.

#include "BenchSupport.h"
#include "LinkedPanel.h"
#include "SessionFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>

using namespace travin;
using namespace travin::test;

namespace {

bool ready(LinkedPanel &link)
{
    if (!link.simStarted || !link.connectAndSettle())
        return false;
    link.panel->show();
    link.panel->activateWindow();
    return QTest::qWaitForWindowActive(link.panel.window.get());
}

void turnWheel(QSlider *slider, int eighths)
{
    const QPoint at = slider->rect().center();
    QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &event);
}

// From the OFF button's press until the unit has read K; -1 when K never came.
double offToK(LinkedPanel &link)
{
    double heardAt = -1;
    QObject context;
    QObject::connect(&link.sim, &VirtualQ7::lineReceived, &context, [&](const QByteArray &line, qint64) {
        if (line == "K" && heardAt < 0)
            heardAt = bench::steadyMicros();
    });
    const double pressed = bench::steadyMicros();
    QTest::mousePress(link.panel->BevelButton1, Qt::LeftButton);
    [[maybe_unused]] const bool heard = QTest::qWaitFor([&] { return heardAt >= 0; }, 2000);
    QTest::mouseRelease(link.panel->BevelButton1, Qt::LeftButton);
    return heardAt < 0 ? -1 : heardAt - pressed;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("OFF and quick steps against a unit at 9600 baud (--iterations runs of each)."), 1, 30, 1, 3);

    bench::Samples burst, replay;
    int lostK = 0;
    int wheelExact = 0;
    for (int run = 0; run < options.iterations; ++run) {
        {
            // Forty steps in one go, then OFF while they wait for the line.
            LinkedPanel link(LinkedPanel::Pace::Line);
            if (!ready(link))
                return 1;
            link.panel->ChA_Slider->setFocus();
            for (int i = 0; i < 40; ++i)
                QTest::keyClick(link.panel->ChA_Slider, Qt::Key_Right);
            const double us = offToK(link);
            if (us < 0)
                ++lostK;
            else
                burst.add(us);
        }
        {
            // A session of a line every 10 ms, the shortest wait a file holds.
            LinkedPanel link(LinkedPanel::Pace::Line);
            if (!ready(link))
                return 1;
            QStringList lines{sessionLine(0, QStringLiteral("K"))};
            for (int i = 0; i < 300; ++i)
                lines << sessionLine(1, QStringLiteral("%1%2").arg(i % 2 ? 'A' : 'B').arg(i % 100));
            SessionRead read;
            read.lines = lines;
            read.ok = true;
            link.panel->core().replay().load(read);
            link.panel->core().replay().play();
            if (!QTest::qWaitFor([&] { return link.sim.receivedLines().size() > 30; }, 5000))
                return 1;
            const double us = offToK(link);
            if (us < 0)
                ++lostK;
            else
                replay.add(us);
        }
        {
            // Fifteen notches of the wheel, 20 ms apart.
            LinkedPanel link(LinkedPanel::Pace::Line);
            if (!ready(link))
                return 1;
            for (int i = 0; i < 15; ++i) {
                turnWheel(link.panel->ChA_Slider, 120);
                bench::runFor(20);
            }
            if (QTest::qWaitFor([&] { return link.sim.unit().levelA() == 15; }, 1000))
                ++wheelExact;
        }
    }

    bench::printHeader("OFF and steps at the unit's pace (9600 baud, every command answered)");
    bench::printSummaryMillis("K at the unit after a 40-step burst", burst, "under 10 ms");
    bench::printSummaryMillis("K at the unit during a 10 ms replay", replay, "under 10 ms");
    bench::printRow("OFFs whose K never came", QString::number(lostK), "none");
    bench::printRow("15 wheel notches ending at 15",
                    QStringLiteral("%1 of %2").arg(wheelExact).arg(options.iterations), "all");
    return 0;
}
