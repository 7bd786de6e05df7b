#pragma once

#include <QString>
#include <QStringList>

namespace travin {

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

} // namespace travin
