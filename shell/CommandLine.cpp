#include "CommandLine.h"

#include "MainWindow.h"

#include <QCommandLineParser>

#include <cstdio>

namespace travin {

namespace {

const char kProgram[] = "travin3";

// Qt's own options for a windowed program (QApplication takes them later); accepted
// here so that, say, "-platform offscreen" is not refused as unknown.
QList<QCommandLineOption> qtOptions()
{
    QList<QCommandLineOption> options;
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                             "style", "stylesheet", "qwindowgeometry", "geometry", "qwindowtitle",
                             "qwindowicon", "session", "name", "title"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options << option;
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options << option;
    }
    return options;
}

} // namespace

CommandLineOptions parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The help and its errors stay in English, like the log: they are read in a terminal
    // and pasted into reports, and are parsed before any translation is loaded.
    // "-platform xcb" as Qt spells it; single letters (-h, -v) still work.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Control panel for the Q7 stimulation unit over a serial line."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Show the version and exit."));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Pick this port at start: a name as the port list shows it, or a device path "
                       "such as /dev/ttyUSB0 (a link to it works too). Nothing is sent until Connect."),
        QStringLiteral("NAME"));
    const QCommandLineOption resetOption(
        QStringLiteral("reset-settings"),
        QStringLiteral("Forget the remembered port, window places and folders, and start clean."));
    parser.addOptions({helpOption, versionOption, portOption, resetOption});
    parser.addOptions(qtOptions());
    parser.addPositionalArgument(QStringLiteral("FILE.tsf"), QStringLiteral("A session file to open."),
                                 QStringLiteral("[FILE.tsf...]"));

    CommandLineOptions options;
    const QStringList args = arguments.isEmpty() ? QStringList{QString::fromLatin1(kProgram)} : arguments;
    if (!parser.parse(args)) {
        options.action = CommandLineOptions::Action::Error;
        options.text = parser.errorText();
        return options;
    }
    if (parser.isSet(helpOption)) {
        options.action = CommandLineOptions::Action::Help;
        // Qt names the program after argv[0], or not at all before the application
        // object exists; the usage line names it as it is installed.
        options.text = parser.helpText();
        const qsizetype rest = options.text.indexOf(QStringLiteral(" [options]"));
        if (options.text.startsWith(QStringLiteral("Usage: ")) && rest > 0)
            options.text.replace(0, rest, QStringLiteral("Usage: ") + QString::fromLatin1(kProgram));
        return options;
    }
    if (parser.isSet(versionOption)) {
        options.action = CommandLineOptions::Action::Version;
        options.text = QStringLiteral("%1 %2\n").arg(QString::fromLatin1(kProgram), QStringLiteral(TRAVIN_VERSION_STRING));
        return options;
    }
    if (parser.isSet(portOption)) {
        options.port = parser.value(portOption);
        if (options.port.isEmpty()) {
            options.action = CommandLineOptions::Action::Error;
            options.text = QStringLiteral("--port needs the name or path of a port.");
            return options;
        }
    }
    options.resetSettings = parser.isSet(resetOption);
    options.files = parser.positionalArguments();
    return options;
}

int reportCommandLine(const CommandLineOptions &options)
{
    switch (options.action) {
    case CommandLineOptions::Action::Help:
    case CommandLineOptions::Action::Version:
        std::fputs(options.text.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return 0;
    case CommandLineOptions::Action::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                     options.text.toLocal8Bit().constData(), kProgram);
        return 2;
    case CommandLineOptions::Action::Run:
        break;
    }
    return 0;
}

QString pickStartPort(const CommandLineOptions &options, MainWindow &window)
{
    if (options.port.isEmpty()) {
        window.pickRememberedPort();
        return {};
    }
    if (window.pickPort(options.port))
        return {};
    return QStringLiteral("no port %1 now; it is shown as missing and picked when it appears").arg(options.port);
}

} // namespace travin
