#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace travin {

// What a port is likely to be, most likely a unit's first.
enum class PortKind { Usb, Virtual, Other, OnBoard };

// One row of the port list: what the user sees, and what QSerialPort opens.
struct PortInfo
{
    QString name;     // row text and log text
    QString path;     // handed to QSerialPort::setPortName (a name or a full path)
    QString toolTip;  // what is known of the port, to tell adapters apart
    QString identity{}; // what stays when the same adapter returns under another name; empty: the path
    PortKind kind = PortKind::Other;
    QString place{};      // a USB adapter's place on the bus: its port chain (1-2.3); empty when unknown
    QStringList links{};  // the /dev/serial/by-id and by-path links that lead to it
    QString plug{};       // changes each time a USB adapter is plugged in (its device number); empty when unknown

    QString key() const { return identity.isEmpty() ? path : identity; }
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
    // Where the USB places are read (a test's own tree in place of /sys).
    void setSysRoot(const QString &root) { m_sysRoot = root; }
    QList<PortInfo> scan() override;
    // The modification times of /dev, /dev/pts and the virtual ports folder: a port
    // appears or goes with an entry in one of them.
    QByteArray signature() override;

private:
    QString m_virtualDir;
    QString m_sysRoot = QStringLiteral("/sys");
};

// A port's lasting identity: "usb:VID:PID:SERIAL" for a USB adapter (SERIAL empty when it
// has no serial number), else its /dev/serial/by-id link (byId, empty when there is none),
// else its path. An adapter whose serial number another listed one shares, or that has
// none, is told apart by its place: "usb:VID:PID:SERIAL@PLACE" (distinguishAlike).
QString portIdentity(const QString &path, const QString &byId, bool usb, quint16 vendor, quint16 product,
                     const QString &serialNumber);
// Gives each USB adapter of a listing whose "usb:VID:PID:SERIAL" is not its own alone (a
// serial number shared, or none) its place in its identity; where its place is unknown, an
// adapter without a serial number keeps its own by-id link (one no other row has), else its
// path.
void distinguishAlike(QList<PortInfo> &ports);
// "usb:VID:PID:SERIAL" of an identity, without its place; empty for any other name.
QString usbKind(const QString &identity);
// The place on the USB bus of the tty named name (ttyUSB0): the port chain of its USB device
// (1-2.3), with the interface (1-2.3:1.1) when it is not the device's first; empty when it
// is no USB device or sysRoot does not tell.
// plug, where given, receives the device's number on its bus, which a replug changes.
QString usbPlace(const QString &name, const QString &sysRoot = QStringLiteral("/sys"), QString *plug = nullptr);
// On-board UARTs: what the machine lists whether or not anything is attached.
bool isOnBoardName(const QString &name);

// Folder of symbolic links to pseudo-terminals, published by virtual units (q7sim).
QString virtualPortsDir();

// The links in dir whose target is an existing character device, sorted by file name.
QList<PortInfo> listVirtualPorts(const QString &dir);

// True when this user may not read and write the device at path (a permission failure
// as opposed to a device that is busy or locked).
bool accessDenied(const QString &path);

// The group that owns the device at path (links followed); empty when it cannot be told.
QString deviceGroup(const QString &path);
// The user that owns the device at path (links followed); empty when it cannot be told.
QString deviceOwner(const QString &path);

// Groups that users join to use serial ports; a device of any other group (root) is not
// one to join.
bool isSerialGroup(const QString &group);

// A process that holds a port: has it open, or holds its lock file.
struct PortHolder
{
    qint64 pid = 0;
    QString program; // its /proc/PID/comm
    friend bool operator==(const PortHolder &a, const PortHolder &b)
    {
        return a.pid == b.pid && a.program == b.program;
    }
};

// The PID a lock file names: a UUCP lock file's "%10d\n", or QLockFile's first line; 0
// when it names none.
qint64 lockFilePid(const QByteArray &contents);

// What stands at a lock file's path, read without ever waiting: only a regular file is
// opened (non-blocking, links not followed), so a named pipe, a link or a device put there
// cannot hold the reader.
struct LockFileLook
{
    enum class Kind { None, Regular, Foreign };
    Kind kind = Kind::None;
    qint64 pid = 0; // what a regular lock file names
    QString what;   // what a foreign entry is ("a named pipe"), in English
};
LockFileLook lookAtLockFile(const QString &path);
// Words for a foreign entry's kind, as the reader reads them.
QString foreignKindText(const QString &what, bool forUser);

// The lock files a program may hold for the port at path (device: the same, links
// followed): LCK..<name> in the usual lock folders.
QStringList lockFileCandidates(const QString &path, const QString &device);

// Who holds device, as far as this user may see: the live PIDs named by lockFiles, then
// the processes under procRoot with a descriptor on device. A holder's own children (a
// guardian) are left out; so is anything that cannot be read.
QList<PortHolder> portHolders(const QString &device, const QStringList &lockFiles,
                              const QString &procRoot = QStringLiteral("/proc"));
// The processes other than this one and the guardians that have device open: what
// portHolders finds by descriptor, for the check before an open and the look while open.
// The unit's own end of a pseudo-terminal (the process that holds its master: a virtual
// unit keeps its end of the line open too) is no other program.
QList<PortHolder> otherHolders(const QString &device, const QString &procRoot = QStringLiteral("/proc"));
// "minicom (PID 4242)", joined.
QString holderNames(const QList<PortHolder> &holders);

// Everything known of a failed open, for openFailureReason.
struct OpenFailure
{
    QString systemReason;          // the system's words
    bool permissionDenied = false; // this user may not read and write the device
    bool inUse = false;            // locked or busy: another program has it
    QString device;                // the device, links followed
    QString owner;                 // its owner, empty when unknown
    QString group;                 // its group, empty when unknown
    QList<PortHolder> holders;     // who has it, when it is in use and the system tells
    QString foreignLock;           // a lock file that is no regular file (a named pipe)
    QString foreignKind;           // what it is, in English
};

// Looks at the device behind a failed open of path: permissions, owner and group, and
// who holds it. inUse: the open already knows another program holds the port.
OpenFailure diagnoseOpenFailure(const QString &path, bool permissionError, const QString &systemReason,
                                bool inUse = false);

// Who reads a text: the log keeps English, which support and the tests read; the user
// reads it in their own language.
enum class Reader { Log, User };

// Why a port could not be opened, as one line for the log or the error box: the
// system's words, or what stands in the way and how to mend it (the program holding the
// port; the group to join; the administrator, for a device no serial group owns).
QString openFailureReason(const OpenFailure &failure, Reader reader = Reader::Log);

} // namespace travin
