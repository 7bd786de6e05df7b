#include "PortFacility.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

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
        parts << QStringLiteral("USB %1:%2")
                     .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                     .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
    if (!info.serialNumber().isEmpty())
        parts << QStringLiteral("Serial number %1").arg(info.serialNumber());
    parts << info.systemLocation();
    return parts.join(QLatin1Char('\n'));
}

} // namespace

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
    for (const QSerialPortInfo &info : available)
        ports.append({info.portName(), info.systemLocation(), describe(info)});
    ports.append(listVirtualPorts(m_virtualDir));
    return ports;
}

QByteArray SystemPortFacility::signature()
{
    QByteArray all;
    for (const QString &dir : {QStringLiteral("/dev"), QStringLiteral("/dev/pts"), m_virtualDir}) {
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
                      QStringLiteral("Virtual port\n%1").arg(entry.symLinkTarget())});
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

QString openFailureReason(const QString &systemReason, bool permissionDenied, const QString &device,
                          const QString &group)
{
    const QString reason = QStringLiteral("Reason: %1")
                               .arg(systemReason.isEmpty() ? QStringLiteral("unknown") : systemReason);
    if (!permissionDenied)
        return reason;
    const QString who = group.isEmpty() ? QStringLiteral("the group that owns %1 (usually dialout on Debian)").arg(device)
                                        : QStringLiteral("the group %1, which owns %2").arg(group, device);
    const QString command = QStringLiteral("sudo usermod -aG %1 $USER")
                                .arg(group.isEmpty() ? QStringLiteral("dialout") : group);
    return reason + QStringLiteral(". To use the port, add your user to %1 (%2), then log out and in again.")
                        .arg(who, command);
}

} // namespace travin
