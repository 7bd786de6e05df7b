// A panel in a process of its own, connected to the port given, that leaves the way given:
//   quit_child <port> quit|close|signal
// "signal" prints "ready" once connected and waits for one. The Activity Log is printed
// on the way out.
#include "MenuBar1.h"
#include "TestSeams.h"
#include "Travin3.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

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
    panel->AutoPoll->stop();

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
    std::puts(qPrintable(panel.logMessages().join(QLatin1Char('\n'))));
    return status;
}
