#pragma once

#include <QString>

namespace travin {

// Takes a serial port for this program alone, and leaves it in a state that cannot talk
// back to the unit once let go.
//
// acquire(), before the port object opens the device: a descriptor of our own on the
// device, locked with flock (what picocom, minicom and other panels check, and what stops
// root too); the UUCP lock file checked (a live PID in it holds the port, a dead one is
// removed); the tty's exclusive flag checked (set by a program that uses only that); and
// the line made raw, 9600 8N1, receiver on, no modem control. The settings belong to the
// tty, not to a descriptor: whoever opens it next records raw settings, so restoring them
// at close can never switch echo back on.
// seal(), once the port object has the device open: the exclusive flag (TIOCEXCL) on it,
// and the lock file written in HDB form (the PID, ten characters and a line feed).
// release(), after the port object has closed it: unread input dropped, the lock file
// removed where it is ours, the descriptor closed, which ends the flock.
//
// | State | Entered by                          | Descriptor, flock | Lock file      |
// |-------|-------------------------------------|-------------------|----------------|
// | free  | start; release(); a failed acquire  | none              | none of ours   |
// | taken | acquire() succeeds                  | held              | checked        |
// | taken | seal() succeeds                     | held              | ours, HDB form |
class PortLock
{
public:
    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // Takes the device at path (a link to it works too). False when it cannot be taken:
    // inUse() tells whether another program has it, errorNumber() and errorString() why.
    bool acquire(const QString &path);
    // The port is open on portFd: makes it exclusive and writes the lock file. False,
    // with the lock released, when another program took the lock file meanwhile.
    bool seal(int portFd);
    void release();

    bool isTaken() const { return m_fd >= 0; }
    bool inUse() const { return m_inUse; }
    int errorNumber() const { return m_errno; }
    QString errorString() const { return m_error; }
    // The device behind the path, links followed.
    QString device() const { return m_device; }
    QString lockFile() const { return m_lockFile; }

    // The UUCP lock file of a device: LCK.. and the path below /dev/ with slashes made
    // underscores (LCK..ttyUSB0, LCK..pts_3), in /run/lock, or /var/lock where there is
    // no /run/lock.
    static QString lockFileOf(const QString &device);
    // The line settings the unit needs, raw: 9600 8N1, receiver on, no flow control, no
    // modem control, no echo, no translation of any byte. False when fd is no terminal.
    static bool makeRaw(int fd);

private:
    bool fail(int error, bool inUse);

    int m_fd = -1;
    bool m_inUse = false;
    bool m_ownsLockFile = false;
    int m_errno = 0;
    QString m_error;
    QString m_device;
    QString m_lockFile;
};

} // namespace travin
