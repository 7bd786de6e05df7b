// A panel in a process of its own, connected to the port given, that leaves the way given:
//   quit_child <port> quit|close|signal|level|menu|stop
// "signal" prints "ready" once connected and waits for one. "level" first raises channel
// A to 10 with the wheel, as a person would, then does the same; its unit need not
// answer. "stop" is "level" on a unit that answers, polling, with a reply time-out of one
// second. "menu" prints "ready" and quits by File > Quit when a line comes on its input.
// The levels and the Activity Log are printed on the way out.
#include "MenuBar1.h"
#include "TestSeams.h"
#include "Travin3.h"

#include <QAction>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    travin::Travin3 app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    const QString how = args[2];
    travin::test::Panel panel({{QStringLiteral("child"), args[1], {}}});
    app.letGoBeforeQuitting(*panel);
    panel->show();
    panel->OpenSerial->click();
    if (!panel->LocalConnection)
        return 3;
    const bool stop = how == QLatin1String("stop");
    if (stop)
        panel->TimeOutCounter->setInterval(1000);
    else
        panel->AutoPoll->stop();
    if (how == QLatin1String("level") || how == QLatin1String("menu")) {
        // A bare line that never answers must not end the link while the test works.
        panel->TimeOutCounter->setInterval(24 * 3600 * 1000);
    }
    if (how == QLatin1String("level") || stop) {
        // Ten notches in one turn: one change, so the unit gets A10 alone.
        QSlider *slider = panel->ChA_Slider;
        const QPoint at = slider->rect().center();
        QWheelEvent turn(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * 10), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &turn);
        if (slider->value() != 10)
            return 4;
    }
    QSocketNotifier input(0, QSocketNotifier::Read);
    input.setEnabled(how == QLatin1String("menu"));
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        input.setEnabled(false);
        panel->MenuBar->FileQuit->trigger();
    });

    QTimer::singleShot(0, &app, [&] {
        if (how == QLatin1String("quit")) {
            panel->MenuBar->FileQuit->trigger();
        } else if (how == QLatin1String("close")) {
            panel->close();
        } else {
            std::puts("ready");
            std::fflush(stdout);
        }
    });
    const int status = app.exec();
    std::printf("Levels A%d B%d\n", panel->ChA_Slider->value(), panel->ChB_Slider->value());
    std::puts(qPrintable(panel.logMessages().join(QLatin1Char('\n'))));
    return status;
}
