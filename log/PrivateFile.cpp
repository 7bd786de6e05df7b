#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace travin {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int openNonBlocking(const QByteArray &name, int access, mode_t createMode)
{
    int fd;
    do {
        fd = ::open(name.constData(), access | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, createMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

QString fileKindText(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

OpenedFile openForAppend(const QString &path, mode_t createMode, bool ownerOnly)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a named pipe with no reader, or a device that waits for a carrier,
    // answers at once instead of holding the open.
    int fd = openNonBlocking(name, O_RDWR, createMode);
    if (fd < 0 && errno == EACCES)
        fd = openNonBlocking(name, O_WRONLY, createMode);
    if (fd < 0) {
        const int error = errno;
        // A pipe with no reader refuses a write-only open with ENXIO: say what it is.
        struct stat st;
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return {-1, QStringLiteral("it is %1, not a regular file").arg(fileKindText(st.st_mode))};
        return {-1, systemError(error)};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return {-1, systemError(error)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {-1, QStringLiteral("it is %1, not a regular file").arg(fileKindText(st.st_mode))};
    }
    // Regular files do not block; writes are made whole by the callers.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (ownerOnly && (st.st_mode & 077) && st.st_uid == ::geteuid())
        ::fchmod(fd, st.st_mode & 0700);
    return {fd, QString()};
}

bool makePrivateFolder(const QString &folder, QString *error)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        // What leads to it is made as the system makes folders; the folder itself 0700.
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent) || (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)) {
            if (error)
                *error = QStringLiteral("cannot create the folder %1").arg(folder);
            return false;
        }
        if (::stat(name.constData(), &st) != 0) {
            if (error)
                *error = QStringLiteral("cannot create the folder %1").arg(folder);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1: it is %2").arg(folder, fileKindText(st.st_mode));
        return false;
    }
    if ((st.st_mode & 077) && st.st_uid == ::geteuid())
        ::chmod(name.constData(), st.st_mode & 0700);
    return true;
}

void keepPrivate(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077) && st.st_uid == ::geteuid())
        ::chmod(name.constData(), st.st_mode & 0700);
}

} // namespace travin
