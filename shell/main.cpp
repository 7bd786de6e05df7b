#include "CommandLine.h"
#include "Dialogs.h"
#include "Journal.h"
#include "LogindSleepLock.h"
#include "MainWindow.h"
#include "SingleInstance.h"
#include "Settings.h"
#include "SideColumn.h"
#include "Travin3.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    // Before any application object: --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const travin::CommandLineOptions options = travin::parseCommandLine(arguments);
    if (options.action != travin::CommandLineOptions::Action::Run)
        return travin::reportCommandLine(options);

    // Qt 6 always scales for high-resolution displays; nothing to declare.
    travin::Travin3 app(argc, argv);
    // Whole paths: a panel already running has a folder of its own.
    const QStringList files = travin::sessionFileArguments(arguments);
    // A panel already runs: it opens the files (or comes to the front), and this start ends.
    // One that lives but does not answer (stopped, stuck) keeps its place all the same.
    travin::SingleInstance instance;
    const bool locked = instance.lock();
    // Said plainly: a panel that cannot be sure it is the only one says why.
    if (!instance.lockProblem().isEmpty())
        std::fprintf(stderr, "travin3: the one-panel lock file cannot be made (%s)%s\n",
                     qPrintable(instance.lockProblem()),
                     instance.isUnsure() ? "; another Travin 3 may be running" : "; a lock of another kind stands in");
    if (!locked) {
        if (instance.handOver(files, travin::SingleInstance::kAnswerMs, qEnvironmentVariable("XDG_ACTIVATION_TOKEN")))
            return 0;
        if (const qint64 pid = instance.lockHolder())
            std::fprintf(stderr, "travin3: Travin 3 is already running (PID %lld) but does not answer\n", static_cast<long long>(pid));
        else
            std::fprintf(stderr, "travin3: Travin 3 is already running but does not answer\n");
        return 1;
    }
    instance.listen();
    if (options.resetSettings && !travin::Settings::reset())
        std::fprintf(stderr, "travin3: could not remove %s\n", qPrintable(travin::Settings::defaultPath()));
    travin::Settings settings;
    // Outlives the window, so that its last lines are kept too.
    travin::Journal journal(travin::journalFolder(), QDateTime::currentDateTime());
    travin::MainWindow &window = travin::main(&settings, &journal);
    if (!instance.lockProblem().isEmpty())
        window.log(QStringLiteral("One-panel lock file cannot be made - ") + instance.lockProblem());
    if (instance.isUnsure())
        window.dialogs().alert(&window, QCoreApplication::translate("main", "Travin 3 cannot make sure that it is the only "
                                                                            "panel running: %1. Another panel may hold the "
                                                                            "same port.").arg(instance.lockProblem()));
    app.letGoBeforeQuitting(window);
    // Before the machine sleeps, the unit is switched off.
    travin::LogindSleepLock sleepLock;
    travin::SleepGuard sleepGuard(window.link(), sleepLock);
    const QString portNote = travin::pickStartPort(options, window);
    if (!portNote.isEmpty())
        std::fprintf(stderr, "travin3: %s\n", qPrintable(portNote));
    window.rememberGeometry(&window, QStringLiteral("MainWindow"));
    // Where the desktop ignores a window's place, the panel's other windows open inside
    // the main one, beside its controls, so that none can cover OFF.
    if (travin::SideColumn::positionsIgnored())
        new travin::SideColumn(&window);
    QObject::connect(&instance, &travin::SingleInstance::filesReceived, &window,
                     [&window](const QStringList &handed, const QString &token) {
                         travin::useActivationToken(token);
                         window.showHanded(handed);
                     });
    window.show();
    if (!files.isEmpty())
        window.openSession(files.constFirst());
    const int status = app.exec();
    travin::releaseMain();
    return status;
}
