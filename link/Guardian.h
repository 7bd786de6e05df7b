#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include <sys/types.h>

class QSocketNotifier;

namespace travin {

// The guardian process of one open port: a small program of its own (travin3-guardian)
// that holds a copy of the port's descriptor and switches the unit off (CR K CR) if this
// process ends without letting go of the port: killed, crashed, out of memory. Every
// ordinary letting go says goodbye() first, after the panel's own K and before the port
// closes, and the guardian leaves without writing.
//
// | State    | Entered by                          | Guardian process                  |
// |----------|-------------------------------------|-----------------------------------|
// | idle     | construction; goodbye(); abandon(); | none (reaped)                     |
// |          | start() fails                       |                                   |
// | guarding | start() succeeds                    | waits; writes only if we vanish   |
//
// While guarding, a timer on this thread beats to the guardian every kBeatMs; should the
// beats stop for kWatchdogMs (this thread stopped or frozen) the guardian switches the unit
// off and says so, which this side announces as switchedOff() once the thread runs again.
// The guardian answers beats: one that ends, or does not answer for kAnswerMs, is reaped
// and announced as lost(); the owner decides whether to start another. The answer is
// awaited by a timer of its own, so a stopped guardian is noticed at most a beat and
// kAnswerMs after it stopped (within a second), not at the next beat after that.
//
// The program is found through program(); a guardian that cannot start leaves the port
// unguarded and says why in errorString(), it never stops a connection.
class Guardian : public QObject
{
    Q_OBJECT

public:
    // The guardian leaves within this time after goodbye(), or it is killed.
    static constexpr int kReapMs = 1000;

    explicit Guardian(QObject *parent = nullptr);
    ~Guardian() override;
    Guardian(const Guardian &) = delete;
    Guardian &operator=(const Guardian &) = delete;

    // Where the program is looked for, first found wins: $TRAVIN3_GUARDIAN, then next to
    // this program (the build tree), then the libexec folder of an installation.
    static QStringList candidates();
    // The first candidate that can be run; empty when none can.
    static QString program();

    // Starts guarding portFd (an open port). A guardian already running says goodbye first.
    bool start(int portFd);
    // The panel lets go itself: the guardian leaves without writing, and is reaped.
    void goodbye();
    // As if this process had died: the guardian switches the unit off and is reaped. For
    // a port left open by an owner that never let go of it.
    void abandon();
    // This process is about to stop on purpose, the unit already told K: the guardian holds
    // its watchdog until resume(), and still switches the unit off should we die meanwhile.
    void pause();
    // Beats again, at once.
    void resume();

    bool isGuarding() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Why the last start() failed, as one short phrase.
    QString errorString() const { return m_error; }
    // How the last guardian ended, its exit status (guardian::Exit); -1 when it was killed
    // or none has ended yet.
    int lastExitStatus() const { return m_lastExit; }

    QTimer *beatTimer() { return &m_beat; }
    // The monotonic clock a stall is measured on, in nanoseconds; a test may move it.
    std::function<qint64()> clockNs;

signals:
    // The guardian wrote K because no beat came: this thread stood still for about stallMs
    // (from its last beat until it read the guardian's word).
    void switchedOff(qint64 stallMs);
    // The guardian ended, or stopped answering and has been killed; it is reaped. how says
    // which in a few words.
    void lost(const QString &how);

private:
    void beat();
    void answerLate();
    bool thisThreadWasLate(qint64 nowNs) const;
    void readGuardian();
    void lose(const QString &how, bool kill);
    void release(bool sayGoodbye);
    void reap(pid_t pid, bool waitFirst);
    void dropNotifier();

    pid_t m_pid = -1;
    int m_socket = -1;
    int m_lastExit = -1;
    int m_lastSignal = 0;
    QString m_error;
    QTimer m_beat;
    QTimer m_answerDue; // the first unanswered beat's answer is late from its timeout on
    QSocketNotifier *m_notifier = nullptr; // a child; goes with the socket
    QElapsedTimer m_clock;
    qint64 m_lastBeatNs = 0;
    qint64 m_unansweredSinceNs = -1; // the first beat not yet answered; -1 when none
};

} // namespace travin
