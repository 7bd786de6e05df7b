#include "PortFacility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>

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

// The /dev/serial/by-id links, by the device each leads to.
QHash<QString, QString> byIdLinks()
{
    QHash<QString, QString> links;
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    const QFileInfoList entries = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString device = entry.canonicalFilePath();
        if (!device.isEmpty() && !links.contains(device))
            links.insert(device, entry.absoluteFilePath());
    }
    return links;
}

} // namespace

QString portIdentity(const QString &path, const QString &byId, bool usb, quint16 vendor, quint16 product,
                     const QString &serialNumber)
{
    if (usb && !serialNumber.isEmpty())
        return QStringLiteral("usb:%1:%2:%3")
            .arg(vendor, 4, 16, QLatin1Char('0'))
            .arg(product, 4, 16, QLatin1Char('0'))
            .arg(serialNumber);
    return byId.isEmpty() ? path : byId;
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
    const QHash<QString, QString> byId = byIdLinks();
    for (const QSerialPortInfo &info : available) {
        const bool usb = info.hasVendorIdentifier() && info.hasProductIdentifier();
        const QString link = byId.value(QFileInfo(info.systemLocation()).canonicalFilePath());
        QString toolTip = describe(info);
        if (!link.isEmpty())
            toolTip += QLatin1Char('\n') + link;
        ports.append({info.portName(), info.systemLocation(), toolTip,
                      portIdentity(info.systemLocation(), link, usb, info.vendorIdentifier(),
                                   info.productIdentifier(), info.serialNumber()),
                      usb                               ? PortKind::Usb
                      : isOnBoardName(info.portName()) ? PortKind::OnBoard
                                                        : PortKind::Other});
    }
    ports.append(listVirtualPorts(m_virtualDir));
    return ports;
}

QByteArray SystemPortFacility::signature()
{
    QByteArray all;
    // The by-id links come when the system has described an adapter: what identifies it
    // is ready then, later than its node.
    for (const QString &dir : {QStringLiteral("/dev"), QStringLiteral("/dev/pts"), QStringLiteral("/dev/serial/by-id"),
                               m_virtualDir}) {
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

QList<PortHolder> portHolders(const QString &device, const QStringList &lockFiles, const QString &procRoot)
{
    const QDir proc(procRoot);
    auto readProc = [&](qint64 pid, const char *what) {
        QFile file(proc.filePath(QStringLiteral("%1/%2").arg(pid).arg(QLatin1String(what))));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto parentOf = [&](qint64 pid) {
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QByteArray stat = readProc(pid, "stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() : 0;
    };

    QList<qint64> pids;
    for (const QString &lockFile : lockFiles) {
        QFile file(lockFile);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = lockFilePid(file.read(256));
        if (pid > 0 && proc.exists(QString::number(pid)) && !pids.contains(pid))
            pids << pid;
    }
    const QByteArray target = QFile::encodeName(device);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pids.contains(pid))
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        const QStringList links = fds.entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : links) {
            char buffer[4096];
            const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), buffer, sizeof buffer);
            if (n > 0 && QByteArray(buffer, int(n)) == target) {
                pids << pid;
                break;
            }
        }
    }

    QList<PortHolder> holders;
    for (qint64 pid : std::as_const(pids)) {
        if (pids.contains(parentOf(pid)))
            continue;
        holders.append({pid, QString::fromLocal8Bit(readProc(pid, "comm").trimmed())});
    }
    return holders;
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
    if (failure.inUse)
        failure.holders = portHolders(failure.device, lockFileCandidates(path, failure.device));
    return failure;
}

QString openFailureReason(const OpenFailure &failure, Reader reader)
{
    const auto say = [reader](const char *text) {
        return reader == Reader::User ? QCoreApplication::translate("PortFacility", text) : QString::fromUtf8(text);
    };
    if (failure.inUse) {
        QStringList names;
        for (const PortHolder &holder : failure.holders)
            names << QStringLiteral("%1 (PID %2)").arg(holder.program).arg(holder.pid);
        const QString who = names.isEmpty() ? say(QT_TRANSLATE_NOOP("PortFacility", "another program"))
                                            : say(QT_TRANSLATE_NOOP("PortFacility", "another program: ")) + names.join(QStringLiteral(", "));
        return say(QT_TRANSLATE_NOOP("PortFacility", "Reason: %1 is in use by %2. Close %3, then connect again."))
            .arg(failure.device, who,
                 names.size() > 1 ? say(QT_TRANSLATE_NOOP("PortFacility", "those programs"))
                                  : say(QT_TRANSLATE_NOOP("PortFacility", "that program")));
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
