#include "PortFacility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace travin {

namespace {

QString describe(const QSerialPortInfo &info)
{
    QStringList parts;
    if (!info.description().isEmpty())
        parts << info.description();
    if (!info.manufacturer().isEmpty())
        parts << info.manufacturer();
    if (info.hasVendorIdentifier() && info.hasProductIdentifier())
        parts << QCoreApplication::translate("PortFacility", "USB %1:%2")
                     .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                     .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
    if (!info.serialNumber().isEmpty())
        parts << QCoreApplication::translate("PortFacility", "Serial number %1").arg(info.serialNumber());
    parts << info.systemLocation();
    return parts.join(QLatin1Char('\n'));
}

// The /dev/serial/by-id and by-path links, by the device each leads to (by-id first).
QHash<QString, QStringList> serialLinks()
{
    QHash<QString, QStringList> links;
    for (const char *folder : {"/dev/serial/by-id", "/dev/serial/by-path"}) {
        const QDir dir(QString::fromLatin1(folder));
        const QFileInfoList entries =
            dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString device = entry.canonicalFilePath();
            if (!device.isEmpty())
                links[device] << entry.absoluteFilePath();
        }
    }
    return links;
}

} // namespace

QString portIdentity(const QString &path, const QString &byId, bool usb, quint16 vendor, quint16 product,
                     const QString &serialNumber)
{
    if (usb)
        return QStringLiteral("usb:%1:%2:%3")
            .arg(vendor, 4, 16, QLatin1Char('0'))
            .arg(product, 4, 16, QLatin1Char('0'))
            .arg(serialNumber);
    return byId.isEmpty() ? path : byId;
}

QString usbKind(const QString &identity)
{
    if (!identity.startsWith(QLatin1String("usb:")))
        return {};
    static const QRegularExpression place(QStringLiteral("@\\d+-[0-9.:]+$"));
    const QRegularExpressionMatch match = place.match(identity);
    return match.hasMatch() ? identity.left(match.capturedStart()) : identity;
}

void distinguishAlike(QList<PortInfo> &ports)
{
    QHash<QString, int> kinds;
    QHash<QString, int> linkUses;
    for (const PortInfo &port : std::as_const(ports)) {
        const QString kind = usbKind(port.key());
        if (!kind.isEmpty())
            ++kinds[kind];
        for (const QString &link : port.links)
            ++linkUses[link];
    }
    for (PortInfo &port : ports) {
        const QString kind = usbKind(port.key());
        if (kind.isEmpty() || port.key() != kind)
            continue;
        const bool serialLess = kind.endsWith(QLatin1Char(':'));
        if (kinds.value(kind) < 2 && !serialLess)
            continue;
        if (!port.place.isEmpty()) {
            port.identity = kind + QLatin1Char('@') + port.place;
        } else if (serialLess) {
            // As before places were known: its own by-id link, else its path.
            const auto own = std::find_if(port.links.cbegin(), port.links.cend(), [&](const QString &link) {
                return link.startsWith(QLatin1String("/dev/serial/by-id/")) && linkUses.value(link) == 1;
            });
            port.identity = own != port.links.cend() ? *own : port.path;
        }
        // A serial number shared where no place is known stays as it is: a pick of it
        // cannot tell the two apart, and says so.
    }
}

QString usbPlace(const QString &name, const QString &sysRoot, QString *plug)
{
    const QString device =
        QFileInfo(sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device")).canonicalFilePath();
    if (device.isEmpty())
        return {};
    // The tty hangs below its USB interface (1-2.3:1.0), which hangs below its device.
    static const QRegularExpression interface(QStringLiteral("^(\\d+-\\d+(?:\\.\\d+)*):(\\d+)\\.(\\d+)$"));
    const QStringList parts = device.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        const QRegularExpressionMatch match = interface.match(*part);
        if (!match.hasMatch())
            continue;
        if (plug) {
            const qsizetype at = device.lastIndexOf(QLatin1Char('/') + *part);
            QFile number(device.left(at) + QStringLiteral("/devnum"));
            *plug = number.open(QIODevice::ReadOnly) ? QString::fromLatin1(number.read(16).trimmed()) : QString();
        }
        return match.captured(3) == QLatin1String("0") ? match.captured(1) : *part;
    }
    return {};
}

bool isOnBoardName(const QString &name)
{
    static const QStringList prefixes{QStringLiteral("ttyS"), QStringLiteral("ttyAMA"), QStringLiteral("ttyPS"),
                                      QStringLiteral("ttymxc"), QStringLiteral("ttySAC"), QStringLiteral("ttyMSM")};
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &p) { return name.startsWith(p); });
}

SystemPortFacility::SystemPortFacility()
    : m_virtualDir(virtualPortsDir())
{
}

SystemPortFacility::SystemPortFacility(QString virtualDir)
    : m_virtualDir(std::move(virtualDir))
{
}

QList<PortInfo> SystemPortFacility::scan()
{
    QList<PortInfo> ports;
    const auto available = QSerialPortInfo::availablePorts();
    const QHash<QString, QStringList> links = serialLinks();
    for (const QSerialPortInfo &info : available) {
        const bool usb = info.hasVendorIdentifier() && info.hasProductIdentifier();
        const QStringList own = links.value(QFileInfo(info.systemLocation()).canonicalFilePath());
        QString plug;
        const QString place = usb ? usbPlace(info.portName(), m_sysRoot, &plug) : QString();
        QString toolTip = describe(info);
        if (!place.isEmpty())
            toolTip += QLatin1Char('\n') + QCoreApplication::translate("PortFacility", "USB port %1").arg(place);
        for (const QString &link : own)
            toolTip += QLatin1Char('\n') + link;
        const QString byId = own.isEmpty() || !own.first().startsWith(QLatin1String("/dev/serial/by-id/"))
                                 ? QString()
                                 : own.first();
        ports.append({info.portName(), info.systemLocation(), toolTip,
                      portIdentity(info.systemLocation(), byId, usb, info.vendorIdentifier(),
                                   info.productIdentifier(), info.serialNumber()),
                      usb                               ? PortKind::Usb
                      : isOnBoardName(info.portName()) ? PortKind::OnBoard
                                                        : PortKind::Other,
                      place, own, plug});
    }
    distinguishAlike(ports);
    ports.append(listVirtualPorts(m_virtualDir));
    return ports;
}

QByteArray SystemPortFacility::signature()
{
    QByteArray all;
    // The by-id links come when the system has described an adapter: what identifies it
    // is ready then, later than its node.
    for (const QString &dir : {QStringLiteral("/dev"), QStringLiteral("/dev/pts"), QStringLiteral("/dev/serial/by-id"),
                               QStringLiteral("/dev/serial/by-path"), m_virtualDir}) {
        struct stat st {};
        if (::stat(QFile::encodeName(dir).constData(), &st) == 0)
            all += QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
        all += ';';
    }
    return all;
}

QString virtualPortsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
           + QStringLiteral("/travin3/ports");
}

QList<PortInfo> listVirtualPorts(const QString &dir)
{
    QList<PortInfo> ports;
    const QDir folder(dir);
    if (!folder.exists())
        return ports;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink())
            continue;
        struct stat st {};
        // stat follows the link: a dangling link fails, a stale one points elsewhere.
        if (::stat(QFile::encodeName(entry.absoluteFilePath()).constData(), &st) != 0
            || !S_ISCHR(st.st_mode))
            continue;
        ports.append({entry.fileName(), entry.absoluteFilePath(),
                      QCoreApplication::translate("PortFacility", "Virtual port\n%1").arg(entry.symLinkTarget()),
                      {}, PortKind::Virtual});
    }
    return ports;
}

bool accessDenied(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

QString deviceGroup(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> scratch(size > 0 ? std::size_t(size) : 16384);
    struct group entry {};
    struct group *found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->gr_name);
}

QString deviceOwner(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> scratch(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(st.st_uid, &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

bool isSerialGroup(const QString &group)
{
    static const QStringList serial{QStringLiteral("dialout"), QStringLiteral("uucp"),
                                    QStringLiteral("dialer"),  QStringLiteral("serial"),
                                    QStringLiteral("tty"),     QStringLiteral("plugdev"),
                                    QStringLiteral("lock")};
    return serial.contains(group);
}

qint64 lockFilePid(const QByteArray &contents)
{
    const qsizetype end = contents.indexOf('\n');
    bool ok = false;
    const qint64 pid = contents.left(end < 0 ? contents.size() : end).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QStringList lockFileCandidates(const QString &path, const QString &device)
{
    // Named after the port as the program opening it saw it: below /dev/ without that
    // prefix, slashes made underscores (QSerialPort), or the device's own name (UUCP).
    auto lockName = [](const QString &location) {
        QString name = location.startsWith(QLatin1String("/dev/")) ? location.mid(5) : location;
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        return QStringLiteral("LCK..") + name;
    };
    QStringList names{lockName(path), lockName(device), QStringLiteral("LCK..") + QFileInfo(device).fileName()};
    names.removeDuplicates();
    QStringList dirs{QStringLiteral("/run/lock"), QStringLiteral("/var/lock"), QStringLiteral("/var/lock/lockdev"),
                     QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"), QStringLiteral("/etc/locks"),
                     QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
                     QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    dirs.removeDuplicates();
    QStringList files;
    for (const QString &dir : std::as_const(dirs)) {
        for (const QString &name : std::as_const(names))
            files << dir + QLatin1Char('/') + name;
    }
    return files;
}

LockFileLook lookAtLockFile(const QString &path)
{
    LockFileLook look;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return look;
    auto foreign = [&look](const struct stat &entry) {
        look.kind = LockFileLook::Kind::Foreign;
        look.what = S_ISFIFO(entry.st_mode)  ? QStringLiteral("a named pipe")
                    : S_ISLNK(entry.st_mode) ? QStringLiteral("a symbolic link")
                    : S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode) ? QStringLiteral("a device")
                    : S_ISSOCK(entry.st_mode) ? QStringLiteral("a socket")
                    : S_ISDIR(entry.st_mode)  ? QStringLiteral("a folder")
                                              : QStringLiteral("not a regular file");
        return look;
    };
    if (!S_ISREG(st.st_mode))
        return foreign(st);
    // Swapped for something else since the look: still opened without waiting or following.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return look;
        if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return foreign(st);
        look.kind = LockFileLook::Kind::Regular; // there, unreadable: names nobody we can see
        return look;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return foreign(st);
    }
    char buffer[256];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    look.kind = LockFileLook::Kind::Regular;
    look.pid = n > 0 ? lockFilePid(QByteArray(buffer, int(n))) : 0;
    return look;
}

QString foreignKindText(const QString &what, bool forUser)
{
    if (!forUser)
        return what;
    if (what == QLatin1String("a named pipe"))
        return QCoreApplication::translate("PortFacility", "a named pipe");
    if (what == QLatin1String("a symbolic link"))
        return QCoreApplication::translate("PortFacility", "a symbolic link");
    if (what == QLatin1String("a device"))
        return QCoreApplication::translate("PortFacility", "a device");
    if (what == QLatin1String("a socket"))
        return QCoreApplication::translate("PortFacility", "a socket");
    if (what == QLatin1String("a folder"))
        return QCoreApplication::translate("PortFacility", "a folder");
    return QCoreApplication::translate("PortFacility", "not a regular file");
}

namespace {

QByteArray readProcFile(const QDir &proc, qint64 pid, const char *what)
{
    QFile file(proc.filePath(QStringLiteral("%1/%2").arg(pid).arg(QLatin1String(what))));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 parentOf(const QDir &proc, qint64 pid)
{
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
    const QByteArray stat = readProcFile(proc, pid, "stat");
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// The PIDs under procRoot with a descriptor on device; without the unit's own end of a
// pseudo-terminal where withUnitEnd is false: the process that holds the master of
// /dev/pts/N (a virtual unit keeps its end of the line open too).
QList<qint64> descriptorHolders(const QDir &proc, const QString &device, bool withUnitEnd)
{
    QList<qint64> pids;
    const QByteArray target = QFile::encodeName(device);
    QByteArray ptyIndex;
    if (!withUnitEnd && device.startsWith(QLatin1String("/dev/pts/")))
        ptyIndex = QFile::encodeName(device.mid(9));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        const QStringList links = fds.entryList(QDir::System | QDir::NoDotAndDotDot);
        bool holds = false;
        bool unitEnd = false;
        for (const QString &fd : links) {
            char buffer[4096];
            const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            const QByteArray link(buffer, int(n));
            if (link == target) {
                holds = true;
            } else if (!ptyIndex.isEmpty() && (link == "/dev/ptmx" || link == "/dev/pts/ptmx")) {
                const QByteArray info = readProcFile(proc, pid, qPrintable(QStringLiteral("fdinfo/") + fd));
                const qsizetype at = info.indexOf("tty-index:");
                if (at >= 0 && info.mid(at + 10, info.indexOf('\n', at) - at - 10).trimmed() == ptyIndex)
                    unitEnd = true;
            }
        }
        if (holds && !unitEnd)
            pids << pid;
    }
    return pids;
}

} // namespace

QList<PortHolder> portHolders(const QString &device, const QStringList &lockFiles, const QString &procRoot)
{
    const QDir proc(procRoot);
    QList<qint64> pids;
    for (const QString &lockFile : lockFiles) {
        const qint64 pid = lookAtLockFile(lockFile).pid;
        if (pid > 0 && proc.exists(QString::number(pid)) && !pids.contains(pid))
            pids << pid;
    }
    for (qint64 pid : descriptorHolders(proc, device, true)) {
        if (!pids.contains(pid))
            pids << pid;
    }

    QList<PortHolder> holders;
    for (qint64 pid : std::as_const(pids)) {
        if (pids.contains(parentOf(proc, pid)))
            continue;
        holders.append({pid, QString::fromLocal8Bit(readProcFile(proc, pid, "comm").trimmed())});
    }
    return holders;
}

QList<PortHolder> otherHolders(const QString &device, const QString &procRoot)
{
    const QDir proc(procRoot);
    const qint64 self = ::getpid();
    QList<PortHolder> others;
    for (qint64 pid : descriptorHolders(proc, device, false)) {
        if (pid == self)
            continue;
        const QString program = QString::fromLocal8Bit(readProcFile(proc, pid, "comm").trimmed());
        // A guardian holds a copy of its panel's port; one whose panel has died holds it
        // only to send K, then leaves.
        if (program == QLatin1String("travin3-guardia"))
            continue;
        others.append({pid, program});
    }
    return others;
}

QString holderNames(const QList<PortHolder> &holders)
{
    QStringList names;
    for (const PortHolder &holder : holders)
        names << QStringLiteral("%1 (PID %2)").arg(holder.program).arg(holder.pid);
    return names.join(QStringLiteral(", "));
}

OpenFailure diagnoseOpenFailure(const QString &path, bool permissionError, const QString &systemReason,
                                bool inUse)
{
    OpenFailure failure;
    failure.systemReason = systemReason;
    const QString device = QFileInfo(path).canonicalFilePath();
    failure.device = device.isEmpty() ? path : device;
    failure.permissionDenied = permissionError && accessDenied(path);
    // The system reports a port locked by another program, or held exclusively (busy), as
    // a permission error; a permission this user has is not what failed.
    failure.inUse = inUse || (permissionError && !failure.permissionDenied)
                    || systemReason == QString::fromLocal8Bit(std::strerror(EBUSY));
    failure.owner = deviceOwner(path);
    failure.group = deviceGroup(path);
    const QStringList lockFiles = lockFileCandidates(path, failure.device);
    for (const QString &lockFile : lockFiles) {
        const LockFileLook look = lookAtLockFile(lockFile);
        if (look.kind == LockFileLook::Kind::Foreign) {
            failure.foreignLock = lockFile;
            failure.foreignKind = look.what;
            break;
        }
    }
    if (failure.inUse) {
        // Programs with the device open and no lock are what the open itself refuses first.
        failure.holders = otherHolders(failure.device);
        if (failure.holders.isEmpty())
            failure.holders = portHolders(failure.device, lockFiles);
    }
    return failure;
}

QString openFailureReason(const OpenFailure &failure, Reader reader)
{
    const auto say = [reader](const char *text) {
        return reader == Reader::User ? QCoreApplication::translate("PortFacility", text) : QString::fromUtf8(text);
    };
    if (failure.inUse && failure.holders.isEmpty() && !failure.foreignLock.isEmpty()) {
        return say(QT_TRANSLATE_NOOP("PortFacility", "Reason: %1 is locked by %2, which is %3, not a lock file. "
                                                     "Remove it (or have the administrator remove it), then "
                                                     "connect again."))
            .arg(failure.device, failure.foreignLock, foreignKindText(failure.foreignKind, reader == Reader::User));
    }
    if (failure.inUse && !failure.holders.isEmpty()) {
        return say(QT_TRANSLATE_NOOP("PortFacility", "Reason: %1 is open in %2: close %3, then connect again."))
            .arg(failure.device, holderNames(failure.holders),
                 failure.holders.size() > 1 ? say(QT_TRANSLATE_NOOP("PortFacility", "them"))
                                            : say(QT_TRANSLATE_NOOP("PortFacility", "it")));
    }
    if (failure.inUse) {
        // Programs of other users stay unnamed.
        return say(QT_TRANSLATE_NOOP("PortFacility", "Reason: %1 is in use by another program. Close that program, "
                                                     "then connect again."))
            .arg(failure.device);
    }
    const QString unknown = say(QT_TRANSLATE_NOOP("PortFacility", "unknown"));
    const QString reason = say(QT_TRANSLATE_NOOP("PortFacility", "Reason: %1"))
                               .arg(failure.systemReason.isEmpty() ? unknown : failure.systemReason);
    if (!failure.permissionDenied)
        return reason;
    if (isSerialGroup(failure.group)) {
        return reason
               + say(QT_TRANSLATE_NOOP("PortFacility", ". To use the port, add your user to the group %1, which owns "
                                                       "%2 (sudo usermod -aG %1 $USER), then log out and in again."))
                     .arg(failure.group, failure.device);
    }
    // Joining root (or whatever else owns it) would hand out far more than a port.
    const QString owner = failure.owner.isEmpty() ? say(QT_TRANSLATE_NOOP("PortFacility", "an unknown owner"))
                                                  : failure.owner;
    const QString group = failure.group.isEmpty() ? unknown : failure.group;
    return reason
           + say(QT_TRANSLATE_NOOP("PortFacility",
                                   ". %1 is owned by %2 (group %3), not by a group for serial ports: it needs a udev "
                                   "rule that gives it the group dialout (then add your user to dialout), or the "
                                   "administrator's help."))
                 .arg(failure.device, owner, group);
}

} // namespace travin
