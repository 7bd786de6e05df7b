#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace travin {

// One row of the port list: what the user sees, and what QSerialPort opens.
struct PortInfo
{
    QString name;    // row text and log text
    QString path;    // handed to QSerialPort::setPortName (a name or a full path)
    QString toolTip; // what is known of the port, to tell adapters apart
};

// The machine's serial ports. A seam, so that tests decide which ports exist.
class PortFacility
{
public:
    virtual ~PortFacility() = default;
    // A fresh listing; the panel keeps it, so row i at connect is row i of the listing.
    virtual QList<PortInfo> scan() = 0;
    // Cheap to take, and different whenever the listing may have changed; empty when there
    // is no cheap way to tell (then every look is a full scan).
    virtual QByteArray signature() { return {}; }
};

// Ports known to QSerialPortInfo, then the virtual ports of virtualPortsDir().
class SystemPortFacility : public PortFacility
{
public:
    SystemPortFacility();
    explicit SystemPortFacility(QString virtualDir);
    QList<PortInfo> scan() override;
    // The modification times of /dev, /dev/pts and the virtual ports folder: a port
    // appears or goes with an entry in one of them.
    QByteArray signature() override;

private:
    QString m_virtualDir;
};

// Folder of symbolic links to pseudo-terminals, published by virtual units (q7sim).
QString virtualPortsDir();

// The links in dir whose target is an existing character device, sorted by file name.
QList<PortInfo> listVirtualPorts(const QString &dir);

// True when this user may not read and write the device at path (a permission failure
// as opposed to a device that is busy or locked).
bool accessDenied(const QString &path);

// The group that owns the device at path (links followed); empty when it cannot be told.
QString deviceGroup(const QString &path);

// Why a port could not be opened, in the system's words, as one log line; for a refused
// permission also how to mend it: the device's group, and logging in again.
QString openFailureReason(const QString &systemReason, bool permissionDenied, const QString &device,
                          const QString &group);

} // namespace travin
