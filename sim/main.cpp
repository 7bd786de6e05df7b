#include "PortFacility.h"
#include "VirtualQ7.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalFds[2] = {-1, -1};

// Only async-signal-safe work here; the event loop does the rest.
void onSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalFds[0], &byte, 1);
    errno = savedErrno;
}

bool watchSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalFds) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

int failWith(const QString &message)
{
    std::fprintf(stderr, "q7sim: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("q7sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRAVIN_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A virtual Q7 on a pseudo-terminal, listed by the panel as a serial port."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption programVersionOption = parser.addVersionOption();
    const QCommandLineOption nameOption(QStringLiteral("name"),
                                        QStringLiteral("Port name shown by the panel."),
                                        QStringLiteral("NAME"), QStringLiteral("q7sim"));
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("Folder for the port's link "
                                                      "(default: $XDG_RUNTIME_DIR/travin3/ports)."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption silentOption(QStringLiteral("silent"),
                                          QStringLiteral("Receive commands but never answer."));
    const QCommandLineOption splitOption(QStringLiteral("split"),
                                         QStringLiteral("Send each reply in two pieces."));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Answer after this many milliseconds more."),
                                         QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption instantOption(
        QStringLiteral("instant"),
        QStringLiteral("Read and answer at once, as if the line had no speed (default: at 9600 baud, "
                       "10 bits a byte both ways)."));
    const QCommandLineOption thinkOption(
        QStringLiteral("think"),
        QStringLiteral("Milliseconds between the end of a command and the start of its reply (default 3)."),
        QStringLiteral("MS"), QStringLiteral("3"));
    const QCommandLineOption batteryOption(QStringLiteral("battery"),
                                           QStringLiteral("Battery value reported."),
                                           QStringLiteral("N"), QStringLiteral("700"));
    const QCommandLineOption versionOption(QStringLiteral("unit-version"),
                                           QStringLiteral("Version text reported by the unit."),
                                           QStringLiteral("TEXT"), QStringLiteral("1.04"));
    const QCommandLineOption transcriptOption(
        QStringLiteral("transcript"),
        QStringLiteral("Append each received command with its time to FILE (- for stdout)."),
        QStringLiteral("FILE"));
    parser.addOptions({nameOption, dirOption, silentOption, splitOption, delayOption, instantOption,
                       thinkOption, batteryOption, versionOption, transcriptOption});
    // A mistake on the command line is told apart from a unit that failed to start.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "q7sim: %s\nTry 'q7sim --help' for more information.\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(programVersionOption))
        parser.showVersion();

    bool ok = false;
    const int delay = parser.value(delayOption).toInt(&ok);
    if (!ok || delay < 0)
        return failWith(QStringLiteral("--delay needs a whole number of milliseconds, 0 or more"));
    const int think = parser.value(thinkOption).toInt(&ok);
    if (!ok || think < 0)
        return failWith(QStringLiteral("--think needs a whole number of milliseconds, 0 or more"));
    const int battery = parser.value(batteryOption).toInt(&ok);
    if (!ok || battery < 0)
        return failWith(QStringLiteral("--battery needs a whole number, 0 or more"));
    const QByteArray version = parser.value(versionOption).toUtf8();
    if (version.contains('\n'))
        return failWith(QStringLiteral("--unit-version must not hold a line break"));

    QFile transcript;
    if (parser.isSet(transcriptOption)) {
        const QString path = parser.value(transcriptOption);
        bool opened = false;
        if (path == QLatin1String("-")) {
            opened = transcript.open(stdout, QIODevice::WriteOnly);
        } else {
            transcript.setFileName(path);
            opened = transcript.open(QIODevice::WriteOnly | QIODevice::Append);
        }
        if (!opened)
            return failWith(QStringLiteral("Cannot open transcript %1: %2")
                                .arg(path, transcript.errorString()));
    }

    if (!watchSignals())
        return failWith(QStringLiteral("Cannot watch for signals: %1").arg(qt_error_string(errno)));
    QSocketNotifier signalNotifier(signalFds[1], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        while (::read(signalFds[1], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });

    VirtualQ7 unit;
    unit.unit().setBattery(battery);
    unit.unit().setVersion(version);
    unit.setSilent(parser.isSet(silentOption));
    unit.setSplit(parser.isSet(splitOption));
    unit.setDelayMs(delay);
    unit.setPaced(!parser.isSet(instantOption));
    unit.setThinkMs(think);
    if (transcript.isOpen())
        unit.setTranscript(&transcript);

    const QString dir = parser.isSet(dirOption) ? parser.value(dirOption) : travin::virtualPortsDir();
    if (!unit.start(dir, parser.value(nameOption)))
        return failWith(unit.errorString());
    std::fprintf(stderr, "q7sim: %s -> %s\n", qPrintable(unit.linkPath()),
                 qPrintable(unit.slavePath()));

    const int status = QCoreApplication::exec();
    unit.stop();
    return status;
}
