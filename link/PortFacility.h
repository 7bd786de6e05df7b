#pragma once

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
};

// Ports known to QSerialPortInfo, then the virtual ports of virtualPortsDir().
class SystemPortFacility : public PortFacility
{
public:
    SystemPortFacility();
    explicit SystemPortFacility(QString virtualDir);
    QList<PortInfo> scan() override;

private:
    QString m_virtualDir;
};

// Folder of symbolic links to pseudo-terminals, published by virtual units (q7sim).
QString virtualPortsDir();

// The links in dir whose target is an existing character device, sorted by file name.
QList<PortInfo> listVirtualPorts(const QString &dir);

} // namespace travin
