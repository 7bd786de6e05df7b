#pragma once

#include <QString>

#include <sys/types.h>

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
// The program is found through program(); a guardian that cannot start leaves the port
// unguarded and says why in errorString(), it never stops a connection.
class Guardian
{
public:
    // The guardian leaves within this time after goodbye(), or it is killed.
    static constexpr int kReapMs = 1000;

    Guardian() = default;
    ~Guardian();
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

    bool isGuarding() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Why the last start() failed, as one short phrase.
    QString errorString() const { return m_error; }
    // How the last guardian ended, its exit status (guardian::Exit); -1 when it was killed
    // or none has ended yet.
    int lastExitStatus() const { return m_lastExit; }

private:
    void release(bool sayGoodbye);

    pid_t m_pid = -1;
    int m_socket = -1;
    int m_lastExit = -1;
    QString m_error;
};

} // namespace travin
