#pragma once

#include <QString>
#include <QStringList>

namespace travin {

class MainWindow;

// What the command line asks of the panel. Read before any application object exists,
// so --help and --version answer without a display.
struct CommandLineOptions
{
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    QString port;          // --port: a name as the list shows it, or a device path
    bool resetSettings = false;
    QStringList files;     // positional arguments (session files), handed on as given
    QString text;          // Help and Version: what to print; Error: the message
};

CommandLineOptions parseCommandLine(const QStringList &arguments);

// Prints the answer of a Help, Version or Error parse and gives the exit status
// (0, or 2 for a mistake on the command line).
int reportCommandLine(const CommandLineOptions &options);

// What the start-up does with the options once the window is there: picks the port that
// --port names, else the port of the last run. Gives what the terminal is told: nothing,
// or that the port asked for is not there now.
QString pickStartPort(const CommandLineOptions &options, MainWindow &window);

} // namespace travin
