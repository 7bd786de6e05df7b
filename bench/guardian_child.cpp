// A panel in a process of its own, for bench_guardian and the watchdog's long runs:
//   guardian_child <port> [session.tsf|""] [play|bare]
// Connects to the port, loads the session (and plays it with "play"), prints "ready" and
// runs until a signal ends it; then prints how often the watchdog acted. "bare" is a
// line where nothing answers: no poll, no reply time-out.
#include "BenchSupport.h"
#include "SessionPlayer.h"
#include "TestSeams.h"
#include "Travin3.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    travin::Travin3 app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    const QString session = args.value(2);
    const QString how = args.value(3);
    travin::test::Panel panel({{QStringLiteral("unit"), args[1], {}}});
    app.letGoBeforeQuitting(*panel);
    panel->show();
    panel->OpenSerial->click();
    if (!panel->LocalConnection) {
        std::fprintf(stderr, "guardian_child: not connected: %s\n", qPrintable(panel.logMessages().join(u'|')));
        return 3;
    }
    if (how == QLatin1String("bare")) {
        panel->AutoPoll->stop();
        panel->TimeOutCounter->setInterval(24 * 3600 * 1000);
    }
    if (!session.isEmpty()) {
        panel->openSession(session);
        QElapsedTimer waited;
        waited.start();
        while (!(panel->sessionPlayer() && panel->sessionPlayer()->state() == travin::SessionPlayer::State::Ready)
               && waited.elapsed() < 60000)
            bench::runFor(10);
        if (!panel->sessionPlayer() || panel->sessionPlayer()->state() != travin::SessionPlayer::State::Ready)
            return 4;
        if (how == QLatin1String("play"))
            panel->sessionPlayer()->PlayButton->click();
    }
    std::puts("ready");
    std::fflush(stdout);
    const int status = app.exec();
    const QStringList log = panel.logMessages();
    std::printf("watchdog acted %lld times\n", qint64(log.filter(QStringLiteral("did not respond")).size()));
    std::printf("replay lines sent %lld\n", qint64(log.filter(QStringLiteral("Tx:A")).size()));
    return status;
}
