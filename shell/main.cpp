#include "CommandLine.h"
#include "MainWindow.h"
#include "Travin3.h"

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
    travin::MainWindow &window = travin::main();
    app.letGoBeforeQuitting(window);
    window.show();
    const int status = app.exec();
    travin::releaseMain();
    return status;
}
