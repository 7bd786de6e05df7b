#pragma once

#include "Samples.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

class QCommandLineParser;


namespace bench {

// Benchmarks draw nothing on screen; call before the application object is made.
void useOffscreenUnlessSet();

inline double steadyMicros()
{
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// CPU time of this process (all threads), in seconds.
double processCpuSeconds();
// CPU time (user + system) of another process, from /proc; negative when unreadable.
double otherProcessCpuSeconds(qint64 pid);
// Times this process was taken off a CPU it still wanted (getrusage): a busy machine
// shows here, and explains outliers that are not the panel's own work.
long involuntarySwitches();
// Resident memory of this process in KiB, from /proc/self/status.
long residentKiB();

// Parses the common options (--quick, --seconds N, --iterations N) plus any the caller
// added; exits with a message on a bad value.
struct Options
{
    bool quick = false;
    double seconds = 0;
    int iterations = 0;
};
Options parseOptions(QCommandLineParser &parser, const QStringList &arguments,
                     const QString &description, double defaultSeconds, int defaultIterations,
                     double quickSeconds, int quickIterations);

// The unit's end of a fresh pseudo-terminal, held by the benchmark itself, so the
// figures hold nothing of a unit's own work; slave is the path the panel opens.
class PtyMaster
{
public:
    PtyMaster();
    ~PtyMaster();
    PtyMaster(const PtyMaster &) = delete;
    PtyMaster &operator=(const PtyMaster &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    QString slave() const { return m_slave; }

private:
    int m_fd = -1;
    QString m_slave;
};

// Whatever is readable on a non-blocking descriptor now, without waiting.
QByteArray readAvailable(int fd);

// Runs the event loop for ms milliseconds, as the panel's own loop would.
void runFor(int ms);

// A table of figures: what was measured, the value, and the aim it is held to.
void printHeader(const char *title);
void printRow(const char *figure, const QString &value, const char *aim = "");
QString micros(double us);  // "123.4 us"
QString millis(double us);  // "12.34 ms"
void printSummaryMicros(const char *what, const Samples &samples, const char *aim);
void printSummaryMillis(const char *what, const Samples &samples, const char *aim);

} // namespace bench
