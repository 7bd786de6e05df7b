#include "CommandLine.h"
#include "Journal.h"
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
    if (!instance.lock()) {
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
    app.letGoBeforeQuitting(window);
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
