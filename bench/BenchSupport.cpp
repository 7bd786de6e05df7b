#include "BenchSupport.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform warns about every window it cannot show; the figures matter here.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
}

double processCpuSeconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double otherProcessCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after it are counted from its ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 14 (utime) and 15 (stime) of the full line are 12 and 13 here.
    if (fields.size() < 14)
        return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

long involuntarySwitches()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nivcsw;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report a size of 0, so the whole text is read at once.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLong();
    }
    return -1;
}

Options parseOptions(QCommandLineParser &parser, const QStringList &arguments,
                     const QString &description, double defaultSeconds, int defaultIterations,
                     double quickSeconds, int quickIterations)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("A short run that only shows the benchmark works."));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("How long to run the timed part."),
                                     QStringLiteral("N"), QString::number(defaultSeconds));
    const QCommandLineOption iterations(QStringLiteral("iterations"),
                                        QStringLiteral("How many times to repeat the measured step."),
                                        QStringLiteral("N"), QString::number(defaultIterations));
    parser.addOptions({quick, seconds, iterations});
    parser.process(arguments);

    Options options;
    options.quick = parser.isSet(quick);
    bool ok = false;
    options.seconds = parser.value(seconds).toDouble(&ok);
    if (!ok || options.seconds <= 0) {
        std::fprintf(stderr, "--seconds needs a number above 0\n");
        std::exit(2);
    }
    options.iterations = parser.value(iterations).toInt(&ok);
    if (!ok || options.iterations <= 0) {
        std::fprintf(stderr, "--iterations needs a whole number above 0\n");
        std::exit(2);
    }
    if (options.quick) {
        if (!parser.isSet(seconds))
            options.seconds = quickSeconds;
        if (!parser.isSet(iterations))
            options.iterations = quickIterations;
    }
    return options;
}

void printHeader(const char *title)
{
    std::printf("\n%s\n", title);
    std::printf("  %-44s %14s   %s\n", "figure", "value", "aim");
    std::fflush(stdout);
}

void printRow(const char *figure, const QString &value, const char *aim)
{
    std::printf("  %-44s %14s   %s\n", figure, qPrintable(value), aim);
    std::fflush(stdout);
}

QString micros(double us)
{
    return QStringLiteral("%1 us").arg(us, 0, 'f', 1);
}

QString millis(double us)
{
    return QStringLiteral("%1 ms").arg(us / 1000.0, 0, 'f', 2);
}

void printSummaryMicros(const char *what, const Samples &samples, const char *aim)
{
    const QByteArray base(what);
    printRow((base + " median").constData(), micros(samples.median()), aim);
    printRow((base + " p99").constData(), micros(samples.percentile(99)), aim);
    printRow((base + " max").constData(), micros(samples.max()), aim);
}

void printSummaryMillis(const char *what, const Samples &samples, const char *aim)
{
    const QByteArray base(what);
    printRow((base + " median").constData(), millis(samples.median()), aim);
    printRow((base + " p99").constData(), millis(samples.percentile(99)), aim);
    printRow((base + " max").constData(), millis(samples.max()), aim);
}

PtyMaster::PtyMaster()
{
    m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[256] = {};
    if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0 || ::ptsname_r(m_fd, name, sizeof name) != 0) {
        std::perror("pseudo-terminal");
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_slave = QString::fromLocal8Bit(name);
}

PtyMaster::~PtyMaster()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray readAvailable(int fd)
{
    QByteArray got;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        got.append(buffer, qsizetype(n));
    return got;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace bench
