#include "PortLock.h"

#include "PortFacility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace travin {

namespace {

// Whether this process has the device open on a descriptor other than mine.
bool otherDescriptorOn(const QString &device, int mine)
{
    const QByteArray target = QFile::encodeName(device);
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (name.toInt() == mine)
            continue;
        char buffer[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(name)).constData(), buffer, sizeof buffer);
        if (n > 0 && QByteArray(buffer, int(n)) == target)
            return true;
    }
    return false;
}

// The PID a lock file names, 0 when none can be read from it; never waits (a named pipe
// put in its place names nobody).
qint64 pidInLockFile(const QByteArray &file)
{
    return lookAtLockFile(QFile::decodeName(file)).pid;
}

bool alive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// HDB form: the PID in ASCII, right aligned in ten characters, and a line feed.
QByteArray hdbContents()
{
    return QString::asprintf("%10lld\n", static_cast<long long>(::getpid())).toLatin1();
}

bool writeContents(int fd, const QByteArray &contents)
{
    ssize_t n;
    do {
        n = ::pwrite(fd, contents.constData(), size_t(contents.size()), 0);
    } while (n < 0 && errno == EINTR);
    // Written over what was there (the port object's own longer form): cut the rest.
    return n == contents.size() && ::ftruncate(fd, contents.size()) == 0;
}

} // namespace

QString PortLock::lockFileOf(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString dir = QFileInfo(QStringLiteral("/run/lock")).isDir() ? QStringLiteral("/run/lock")
                                                                       : QStringLiteral("/var/lock");
    return dir + QStringLiteral("/LCK..") + name;
}

bool PortLock::makeRaw(int fd)
{
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        return false;
    ::cfmakeraw(&line);
    line.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK);
    line.c_iflag |= IGNPAR;
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, B9600);
    ::cfsetospeed(&line, B9600);
    return ::tcsetattr(fd, TCSANOW, &line) == 0;
}

bool PortLock::acquire(const QString &path)
{
    release();
    m_inUse = false;
    m_errno = 0;
    m_error.clear();
    const QString device = QFileInfo(path).canonicalFilePath();
    m_device = device.isEmpty() ? path : device;
    m_lockFile = lockFileOf(m_device);

    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return fail(errno, errno == EBUSY);
    if (!::isatty(m_fd))
        return fail(ENOTTY, false);
    // Per open file description: another program's lock, or another descriptor of ours,
    // holds it off; so does it root.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno, errno == EWOULDBLOCK);
    // Set by a program that locks only that way; root is let in regardless, we are not.
    int exclusive = 0;
    if (::ioctl(m_fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        // The flag outlives a program killed before it could clear it, wherever the tty
        // itself lives on (a pseudo-terminal whose unit end is still open): with nobody
        // else holding the device it is stale.
        const QList<PortHolder> holders = portHolders(m_device, {});
        const bool others = std::any_of(holders.begin(), holders.end(),
                                        [](const PortHolder &holder) { return holder.pid != ::getpid(); });
        if (others || otherDescriptorOn(m_device, m_fd))
            return fail(EBUSY, true);
        ::ioctl(m_fd, TIOCNXCL);
    }
    // A program that opens the port without any lock (a modem prober, a terminal left
    // running) would talk to the unit between our commands.
    if (!otherHolders(m_device).isEmpty())
        return fail(EBUSY, true);

    const QByteArray lockFile = QFile::encodeName(m_lockFile);
    const LockFileLook look = lookAtLockFile(m_lockFile);
    // Whatever else stands at the lock file's place (a named pipe, a link) is nobody's
    // lock we can read or remove: the port is not ours to take.
    if (look.kind == LockFileLook::Kind::Foreign)
        return fail(EBUSY, true);
    const qint64 holder = look.pid;
    if (alive(holder))
        return fail(EBUSY, true);
    // A lock file whose program has gone (or that names none) is stale.
    if (::unlink(lockFile.constData()) != 0 && errno != ENOENT && QFileInfo::exists(m_lockFile))
        return fail(errno, false);

    makeRaw(m_fd);
    return true;
}

bool PortLock::seal(int portFd)
{
    if (m_fd < 0)
        return false;
    ::ioctl(portFd, TIOCEXCL);
    const QByteArray lockFile = QFile::encodeName(m_lockFile);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(lockFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            // The port object keeps a lock file of its own, which may be this one: it names
            // this process, and is written over in the form every program reads.
            const LockFileLook look = lookAtLockFile(m_lockFile);
            const qint64 holder = look.pid;
            if (look.kind == LockFileLook::Kind::Foreign || (holder != ::getpid() && alive(holder))) {
                release();
                return fail(EBUSY, true);
            }
            if (holder != ::getpid()) {
                ::unlink(lockFile.constData());
                continue;
            }
            fd = ::open(lockFile.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd < 0)
            return true; // no lock folder this user may write to: flock and TIOCEXCL hold
        ::fchmod(fd, 0644); // every program that checks must be able to read it
        writeContents(fd, hdbContents());
        ::close(fd);
        return true;
    }
    return true;
}

void PortLock::release()
{
    if (m_fd < 0)
        return;
    // What arrived and was not read must not meet the next connection; the settings stay
    // raw whatever the port object put back at its close.
    ::tcflush(m_fd, TCIFLUSH);
    makeRaw(m_fd);
    const QByteArray lockFile = QFile::encodeName(m_lockFile);
    if (pidInLockFile(lockFile) == ::getpid())
        ::unlink(lockFile.constData());
    ::close(m_fd);
    m_fd = -1;
}

bool PortLock::fail(int error, bool inUse)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_errno = error;
    m_inUse = inUse;
    m_error = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

} // namespace travin
