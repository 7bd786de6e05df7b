#include "CommandChannel.h"
#include "PortFacility.h"
#include "PortLock.h"
#include "RawPty.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QSerialPort>
#include <QFutureWatcher>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace travin;
using namespace travin::test;

namespace {

// The virtual ports of one folder, and nothing of the machine's; watched as the
// machine's are.
class FolderPorts : public SystemPortFacility
{
public:
    explicit FolderPorts(const QString &dir) : SystemPortFacility(dir), m_dir(dir) {}
    QList<PortInfo> scan() override { return listVirtualPorts(m_dir); }

private:
    QString m_dir;
};

QStringList rows(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// This program's name as the system keeps it (/proc/PID/comm: 15 characters at most).
QString programName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
}

} // namespace

Q_DECLARE_METATYPE(travin::PortHolder)

class TestPorts : public QObject
{
    Q_OBJECT

private slots:
    // Only links that lead to a character device are ports; they come sorted by name.
    void virtualPorts()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir folder(dir.path());
        QFile regular(folder.filePath(QStringLiteral("plain")));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        regular.close();
        QVERIFY(folder.mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder.filePath(QStringLiteral("q7-b"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder.filePath(QStringLiteral("Q7-a"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder.filePath(QStringLiteral("q7-c"))));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")), folder.filePath(QStringLiteral("dangling"))));
        QVERIFY(QFile::link(regular.fileName(), folder.filePath(QStringLiteral("to-file"))));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("sub")), folder.filePath(QStringLiteral("to-folder"))));

        const QList<PortInfo> ports = listVirtualPorts(dir.path());
        QStringList names;
        for (const PortInfo &port : ports) {
            names << port.name;
            QCOMPARE(port.path, folder.filePath(port.name));
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Q7-a"), QStringLiteral("q7-b"), QStringLiteral("q7-c")}));
        QVERIFY(ports[0].toolTip.contains(QStringLiteral("/dev/zero")));

        // The machine's listing ends with the same virtual ports.
        SystemPortFacility facility(dir.path());
        const QList<PortInfo> all = facility.scan();
        QVERIFY(all.size() >= 3);
        QCOMPARE(all.constLast().name, QStringLiteral("q7-c"));
    }

    // The second line of a failed open (in the log and the box): the system's words, or
    // what stands in the way and how to mend it.
    void openFailureReason_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<bool>("inUse");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QList<PortHolder>>("holders");
        QTest::addColumn<QString>("line");
        const QString busy = QStringLiteral("Permission error while locking the device");
        QTest::newRow("gone") << QStringLiteral("No such file or directory") << false << false << QString()
                              << QString() << QList<PortHolder>{} << QStringLiteral("Reason: No such file or directory");
        QTest::newRow("no words") << QString() << false << false << QString() << QString() << QList<PortHolder>{}
                                  << QStringLiteral("Reason: unknown");
        QTest::newRow("in use, program known")
            << busy << false << true << QStringLiteral("root") << QStringLiteral("dialout")
            << QList<PortHolder>{{4242, QStringLiteral("minicom")}}
            << QStringLiteral("Reason: /dev/ttyUSB0 is open in minicom (PID 4242): close it, then connect again.");
        QTest::newRow("in use, two programs")
            << QStringLiteral("Device or resource busy") << false << true << QStringLiteral("root")
            << QStringLiteral("dialout")
            << QList<PortHolder>{{4242, QStringLiteral("minicom")}, {77, QStringLiteral("screen")}}
            << QStringLiteral("Reason: /dev/ttyUSB0 is open in minicom (PID 4242), screen (PID 77): close them, then "
                              "connect again.");
        QTest::newRow("in use, program unknown")
            << busy << false << true << QStringLiteral("root") << QStringLiteral("dialout") << QList<PortHolder>{}
            << QStringLiteral("Reason: /dev/ttyUSB0 is in use by another program. Close that program, then connect "
                              "again.");
        QTest::newRow("denied, dialout")
            << QStringLiteral("Permission denied") << true << false << QStringLiteral("root")
            << QStringLiteral("dialout") << QList<PortHolder>{}
            << QStringLiteral("Reason: Permission denied. To use the port, add your user to the group dialout, which "
                              "owns /dev/ttyUSB0 (sudo usermod -aG dialout $USER), then log out and in again.");
        QTest::newRow("denied, uucp")
            << QStringLiteral("Permission denied") << true << false << QStringLiteral("uucp") << QStringLiteral("uucp")
            << QList<PortHolder>{}
            << QStringLiteral("Reason: Permission denied. To use the port, add your user to the group uucp, which "
                              "owns /dev/ttyUSB0 (sudo usermod -aG uucp $USER), then log out and in again.");
        QTest::newRow("denied, root's own")
            << QStringLiteral("Permission denied") << true << false << QStringLiteral("root") << QStringLiteral("root")
            << QList<PortHolder>{}
            << QStringLiteral("Reason: Permission denied. /dev/ttyUSB0 is owned by root (group root), not by a group "
                              "for serial ports: it needs a udev rule that gives it the group dialout (then add your "
                              "user to dialout), or the administrator's help.");
        QTest::newRow("denied, a user's group")
            << QStringLiteral("Permission denied") << true << false << QStringLiteral("alice")
            << QStringLiteral("alice") << QList<PortHolder>{}
            << QStringLiteral("Reason: Permission denied. /dev/ttyUSB0 is owned by alice (group alice), not by a "
                              "group for serial ports: it needs a udev rule that gives it the group dialout (then "
                              "add your user to dialout), or the administrator's help.");
        QTest::newRow("denied, nothing known")
            << QStringLiteral("Permission denied") << true << false << QString() << QString() << QList<PortHolder>{}
            << QStringLiteral("Reason: Permission denied. /dev/ttyUSB0 is owned by an unknown owner (group unknown), "
                              "not by a group for serial ports: it needs a udev rule that gives it the group dialout "
                              "(then add your user to dialout), or the administrator's help.");
    }

    void openFailureReason()
    {
        QFETCH(QString, system);
        QFETCH(bool, denied);
        QFETCH(bool, inUse);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(QList<PortHolder>, holders);
        QFETCH(QString, line);
        const OpenFailure failure{system, denied, inUse, QStringLiteral("/dev/ttyUSB0"), owner, group, holders};
        QCOMPARE(travin::openFailureReason(failure), line);
    }

    void serialGroups_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("serial");
        for (const char *name : {"dialout", "uucp", "tty", "plugdev", "lock", "dialer", "serial"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char *name : {"root", "wheel", "sudo", "disk", "users", "alice", ""})
            QTest::newRow(*name ? name : "empty") << QString::fromLatin1(name) << false;
    }

    void serialGroups()
    {
        QFETCH(QString, group);
        QFETCH(bool, serial);
        QCOMPARE(isSerialGroup(group), serial);
    }

    void lockFilePid_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qint64>("pid");
        QTest::newRow("UUCP") << QByteArray("      4242\n") << qint64(4242);
        QTest::newRow("QLockFile") << QByteArray("4242\nminicom\nhost\n{uuid}\n") << qint64(4242);
        QTest::newRow("no line end") << QByteArray("4242") << qint64(4242);
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("words") << QByteArray("locked\n") << qint64(0);
        QTest::newRow("negative") << QByteArray("-1\n") << qint64(0);
        QTest::newRow("binary") << QByteArray("\x92\x10\0\0", 4) << qint64(0);
    }

    void lockFilePid()
    {
        QFETCH(QByteArray, contents);
        QFETCH(qint64, pid);
        QCOMPARE(travin::lockFilePid(contents), pid);
    }

    // Holders are found by lock file and by open descriptor; a holder's child (a guardian)
    // is not named, nor a lock file whose process has gone, nor anyone holding another device.
    void portHolders()
    {
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        const QDir root(proc.path());
        auto process = [&](qint64 pid, qint64 parent, const QByteArray &comm, const QStringList &fds) {
            const QString dir = QString::number(pid);
            QVERIFY(root.mkpath(dir + QStringLiteral("/fd")));
            QFile stat(root.filePath(dir + QStringLiteral("/stat")));
            QVERIFY(stat.open(QIODevice::WriteOnly));
            stat.write(QByteArray::number(pid) + " (" + comm + ") S " + QByteArray::number(parent) + " 1 1 0\n");
            QFile name(root.filePath(dir + QStringLiteral("/comm")));
            QVERIFY(name.open(QIODevice::WriteOnly));
            name.write(comm + '\n');
            for (int i = 0; i < fds.size(); ++i)
                QVERIFY(QFile::link(fds[i], root.filePath(dir + QStringLiteral("/fd/%1").arg(i + 3))));
        };
        const QString device = QStringLiteral("/dev/ttyQ7test");
        process(100, 1, "minicom", {QStringLiteral("/dev/pts/1"), device});
        process(101, 100, "travin3-guardia", {device});
        process(200, 1, "my (odd) name", {device});
        process(300, 1, "screen", {QStringLiteral("/dev/ttyOther")});
        process(400, 1, "cu", {});

        QFile lock(root.filePath(QStringLiteral("LCK..ttyQ7test")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("       400\n");
        lock.close();
        QFile stale(root.filePath(QStringLiteral("LCK..stale")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("999\n");
        stale.close();

        const QList<PortHolder> holders = travin::portHolders(
            device, {lock.fileName(), stale.fileName(), root.filePath(QStringLiteral("LCK..missing"))}, proc.path());
        QCOMPARE(holders, (QList<PortHolder>{{400, QStringLiteral("cu")},
                                             {100, QStringLiteral("minicom")},
                                             {200, QStringLiteral("my (odd) name")}}));
    }

    void lockFileCandidates()
    {
        const QStringList files =
            travin::lockFileCandidates(QStringLiteral("/dev/serial/by-id/usb-Q7"), QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(files.contains(QStringLiteral("/run/lock/LCK..ttyUSB0")));
        QVERIFY(files.contains(QStringLiteral("/var/lock/LCK..serial_by-id_usb-Q7")));
        QVERIFY(travin::lockFileCandidates(QStringLiteral("/dev/pts/7"), QStringLiteral("/dev/pts/7"))
                    .contains(QStringLiteral("/tmp/LCK..pts_7")));
    }

    // A port another program holds: the box names it, not a permission error.
    void portInUse()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        QSerialPort other;
        other.setPortName(pty.slavePath());
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
        Panel panel({{QStringLiteral("pty"), pty.slavePath(), {}}});
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(!panel->LocalConnection);
        const QString reason = QStringLiteral("Reason: %1 is open in %2 (PID %3): close it, then connect again.")
                                   .arg(pty.slavePath(), programName())
                                   .arg(QCoreApplication::applicationPid());
        QCOMPARE(panel.dialogs.texts(),
                 QStringList{QStringLiteral("Error pty could not be opened\n\n") + reason});
        QCOMPARE(panel.logMessages().constLast(), reason);
    }

    // Another program with the port open and no lock at all (a modem prober, a terminal
    // left running): refused and named before anything is sent; once connected, noticed
    // within one poll and told in the log, the status line and a box.
    void anotherProgramOnThePort()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        const QString slave = pty.slavePath();
        // Opened here before the panel takes the port (ours: no other program), handed on
        // to the programs started below, as a prober holds it.
        const int held = ::open(QFile::encodeName(slave).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(held >= 0);
        auto holder = [] {
            auto program = std::make_unique<QProcess>();
            program->start(QStringLiteral("sleep"), {QStringLiteral("60")});
            return program;
        };
        Panel panel({{QStringLiteral("pty"), slave, {}}});
        MainWindow &w = *panel;
        {
            const auto before = holder();
            QVERIFY(before->waitForStarted(5000));
            QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
            QVERIFY(!w.LocalConnection);
            const QString reason = QStringLiteral("Reason: %1 is open in sleep (PID %2): close it, then connect again.")
                                       .arg(slave)
                                       .arg(before->processId());
            QCOMPARE(panel.dialogs.texts(), QStringList{QStringLiteral("Error pty could not be opened\n\n") + reason});
            QCOMPARE(panel.logMessages().constLast(), reason);
            QCOMPARE(pty.readAll(), QByteArray());
            before->kill();
            QVERIFY(before->waitForFinished(5000));
        }

        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(w.LocalConnection);
        QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
        QVERIFY(pty.write("700:80:0:100:100:0:L:0:1.04\n"));
        const auto during = holder();
        QVERIFY(during->waitForStarted(5000));
        ::close(held);
        const QString shared = QStringLiteral("%1 is open in sleep (PID %2) too").arg(slave).arg(during->processId());
        QTRY_COMPARE_WITH_TIMEOUT(panel.dialogs.boxes.size(), qsizetype(2), 2 * CommandChannel::kPollMs + 2000);
        QVERIFY2(panel.dialogs.boxes.last().text.startsWith(shared + QStringLiteral(". The Q7 may be receiving")),
                 qPrintable(panel.dialogs.boxes.last().text));
        QVERIFY(panel.logMessages().contains(QStringLiteral("Port shared - ") + shared
                                             + QStringLiteral(": the Q7 may be receiving its bytes")));
        QCOMPARE(w.status->text(), QStringLiteral("Port shared with sleep (PID %1): the Q7 may be receiving its bytes")
                                       .arg(during->processId()));
        QVERIFY(w.LocalConnection);
        during->kill();
        QVERIFY(during->waitForFinished(5000));
    }

    // Who has the device open, from /proc: a program of the test's own holding a
    // pseudo-terminal; neither this process nor the unit's own end of the line counts.
    void otherHoldersOfAPty()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        QProcess sleeper;
        sleeper.setStandardInputFile(pty.slavePath());
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted(5000));
        const int mine = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(mine >= 0);
        QCOMPARE(otherHolders(pty.slavePath()), (QList<PortHolder>{{sleeper.processId(), QStringLiteral("sleep")}}));
        sleeper.kill();
        QVERIFY(sleeper.waitForFinished(5000));
        QCOMPARE(otherHolders(pty.slavePath()), QList<PortHolder>{});
        ::close(mine);
    }

    // The process holding a pseudo-terminal's master is the unit's end (a virtual unit keeps
    // its slave open as well): no holder. The master of another pseudo-terminal is no excuse.
    void unitEndIsNoHolder()
    {
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        const QDir root(proc.path());
        auto process = [&](qint64 pid, const QByteArray &comm, const QStringList &fds, const QByteArray &ptmxIndex) {
            const QString dir = QString::number(pid);
            QVERIFY(root.mkpath(dir + QStringLiteral("/fd")));
            QVERIFY(root.mkpath(dir + QStringLiteral("/fdinfo")));
            QFile stat(root.filePath(dir + QStringLiteral("/stat")));
            QVERIFY(stat.open(QIODevice::WriteOnly));
            stat.write(QByteArray::number(pid) + " (" + comm + ") S 1 1 1 0\n");
            QFile name(root.filePath(dir + QStringLiteral("/comm")));
            QVERIFY(name.open(QIODevice::WriteOnly));
            name.write(comm + '\n');
            for (int i = 0; i < fds.size(); ++i) {
                QVERIFY(QFile::link(fds[i], root.filePath(dir + QStringLiteral("/fd/%1").arg(i + 3))));
                QFile info(root.filePath(dir + QStringLiteral("/fdinfo/%1").arg(i + 3)));
                QVERIFY(info.open(QIODevice::WriteOnly));
                info.write("pos:\t0\nflags:\t0100002\nmnt_id:\t25\n");
                if (fds[i] == QLatin1String("/dev/ptmx"))
                    info.write("tty-index:\t" + ptmxIndex + "\n");
            }
        };
        const QString device = QStringLiteral("/dev/pts/5");
        process(600, "q7sim", {QStringLiteral("/dev/ptmx"), device}, "5");
        process(601, "prober", {device}, {});
        process(602, "screen", {QStringLiteral("/dev/ptmx"), device}, "6");
        QCOMPARE(otherHolders(device, proc.path()),
                 (QList<PortHolder>{{601, QStringLiteral("prober")}, {602, QStringLiteral("screen")}}));
    }

    // Whatever stands at the lock file's place that is no regular file is read without
    // waiting (a named pipe with no writer would hold the window's thread for good), and
    // refused as a lock that is not ours to judge, by name; it is left where it is.
    void lockFileThatIsNoFile_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("what");
        QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringLiteral("a named pipe");
        QTest::newRow("link to a named pipe") << QStringLiteral("link to fifo") << QStringLiteral("a symbolic link");
        QTest::newRow("link to a lock file naming a live program") << QStringLiteral("link to file")
                                                                   << QStringLiteral("a symbolic link");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("a folder");
    }

    void lockFileThatIsNoFile()
    {
        QFETCH(QString, entry);
        QFETCH(QString, what);
        RawPty pty;
        QVERIFY(pty.isValid());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString slave = pty.slavePath();
        const QString lockFile = PortLock::lockFileOf(slave);
        const QByteArray lockName = QFile::encodeName(lockFile);
        const QString fifo = elsewhere.filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0666) == 0);
        const QString file = elsewhere.filePath(QStringLiteral("LCK"));
        {
            QFile named(file);
            QVERIFY(named.open(QIODevice::WriteOnly));
            named.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        }
        ::unlink(lockName.constData());
        if (entry == u"fifo")
            QVERIFY(::mkfifo(lockName.constData(), 0666) == 0);
        else if (entry == u"link to fifo")
            QVERIFY(QFile::link(fifo, lockFile));
        else if (entry == u"link to file")
            QVERIFY(QFile::link(file, lockFile));
        else
            QVERIFY(QDir().mkdir(lockFile));
        const auto cleanUp = qScopeGuard([&] {
            if (!QDir().rmdir(lockFile))
                ::unlink(lockName.constData());
        });

        // Off this thread: should it wait after all, a writer lets it go and the test fails.
        PortLock lock;
        QFutureWatcher<bool> taking;
        QSignalSpy done(&taking, &QFutureWatcher<bool>::finished);
        taking.setFuture(QtConcurrent::run([&lock, slave] { return lock.acquire(slave); }));
        if (!done.wait(10000)) {
            for (const QString &pipe : {lockFile, fifo})
                ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
            taking.waitForFinished();
            QFAIL("taking the port waited on the lock file");
        }
        QVERIFY(!taking.result());
        QVERIFY(lock.inUse());
        QVERIFY(!lock.isTaken());
        QCOMPARE(lookAtLockFile(lockFile).kind, LockFileLook::Kind::Foreign);
        QCOMPARE(lookAtLockFile(lockFile).what, what);

        const OpenFailure failure = diagnoseOpenFailure(slave, false, lock.errorString(), lock.inUse());
        QCOMPARE(travin::openFailureReason(failure),
                 QStringLiteral("Reason: %1 is locked by %2, which is %3, not a lock file. Remove it (or have the "
                                "administrator remove it), then connect again.")
                     .arg(slave, lockFile, what));
        QVERIFY(QFileInfo(lockFile).isSymLink() || QFileInfo::exists(lockFile));
        QCOMPARE(pty.readAll(), QByteArray());
    }

    // The place of an adapter on the USB bus, from sysfs (a tree of the test's own).
    void usbPlace_data()
    {
        QTest::addColumn<QString>("device"); // below devices/, what class/tty/NAME/device leads to
        QTest::addColumn<QString>("usbDevice"); // below devices/, the USB device (its devnum)
        QTest::addColumn<QString>("place");
        const QString bus = QStringLiteral("pci0000:00/0000:00:14.0/usb1/");
        QTest::newRow("adapter behind a hub") << bus + "1-2/1-2.3/1-2.3:1.0/ttyUSB0" << bus + "1-2/1-2.3" << "1-2.3";
        QTest::newRow("second port of a two-port chip") << bus + "1-2/1-2:1.1/ttyUSB1" << bus + "1-2" << "1-2:1.1";
        QTest::newRow("CDC ACM: the interface itself") << bus + "1-4/1-4:1.0" << bus + "1-4" << "1-4";
        QTest::newRow("on-board UART") << "platform/serial8250" << "" << "";
        QTest::newRow("nothing there") << "" << "" << "";
    }

    void usbPlace()
    {
        QFETCH(QString, device);
        QFETCH(QString, usbDevice);
        QFETCH(QString, place);
        QTemporaryDir sys;
        QVERIFY(sys.isValid());
        const QDir root(sys.path());
        QVERIFY(root.mkpath(QStringLiteral("class/tty/ttyX")));
        if (!device.isEmpty()) {
            QVERIFY(root.mkpath(QStringLiteral("devices/") + device));
            QVERIFY(QFile::link(root.filePath(QStringLiteral("devices/") + device),
                                root.filePath(QStringLiteral("class/tty/ttyX/device"))));
        }
        QString plug;
        QCOMPARE(travin::usbPlace(QStringLiteral("ttyX"), sys.path(), &plug), place);
        QCOMPARE(plug, QString());
        // The device's number on its bus, which a replug changes.
        if (!usbDevice.isEmpty()) {
            QFile devnum(root.filePath(QStringLiteral("devices/") + usbDevice + QStringLiteral("/devnum")));
            QVERIFY2(devnum.open(QIODevice::WriteOnly), qPrintable(devnum.fileName()));
            devnum.write("17\n");
            devnum.close();
            QCOMPARE(travin::usbPlace(QStringLiteral("ttyX"), sys.path(), &plug), place);
            QCOMPARE(plug, QStringLiteral("17"));
        }
    }

    // Two adapters alike (one serial number): each row says where it is plugged in; the
    // one picked by hand, pulled and plugged back in the other order, is not taken for
    // either: the list asks which one, Connect opens nothing and says why; a hand pick
    // settles it, and only that unit hears K.
    void adaptersAlike()
    {
        RawPty first, second;
        QVERIFY(first.isValid() && second.isValid());
        auto adapter = [](const char *name, const QString &path, const char *place) {
            return PortInfo{QLatin1String(name), path, QStringLiteral("USB 0403:6001\nSerial number A\n") + path,
                            QStringLiteral("usb:0403:6001:A"), PortKind::Usb, QLatin1String(place)};
        };
        auto listed = [](QList<PortInfo> ports) {
            distinguishAlike(ports);
            return ports;
        };
        Panel panel(listed({adapter("ttyUSB0", first.slavePath(), "1-1"), adapter("ttyUSB1", second.slavePath(), "1-2")}));
        MainWindow &w = *panel;
        QCOMPARE(rows(w.serialportlist), (QStringList{QStringLiteral("ttyUSB0 (USB 1-1)"), QStringLiteral("ttyUSB1 (USB 1-2)")}));
        w.serialportlist->setFocus();
        QTest::keyClick(w.serialportlist, Qt::Key_Down);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("ttyUSB1 (USB 1-2)"));

        panel.ports.ports.clear();
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist), QStringList{QStringLiteral("ttyUSB1 (missing)")}, 2500);
        // Back in the other order: the second unit's adapter now where the first one's was.
        panel.ports.ports =
            listed({adapter("ttyUSB0", second.slavePath(), "1-1"), adapter("ttyUSB1", first.slavePath(), "1-2")});
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist),
                                  (QStringList{QStringLiteral("ttyUSB0 (USB 1-1)"), QStringLiteral("ttyUSB1 (USB 1-2)"),
                                               QStringLiteral("ttyUSB1 (which one?)")}),
                                  2500);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("ttyUSB1 (which one?)"));

        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(!w.LocalConnection);
        const QString reason = QStringLiteral("Reason: ttyUSB1 cannot be told apart from another adapter alike: ttyUSB0 "
                                              "(USB 1-1), ttyUSB1 (USB 1-2).");
        QVERIFY2(panel.dialogs.texts().constLast().startsWith(QStringLiteral("Error ttyUSB1 could not be opened\n\n")
                                                               + reason),
                 qPrintable(panel.dialogs.texts().constLast()));
        QVERIFY(panel.dialogs.texts().constLast().contains(QStringLiteral("Pick one by hand in the list")));
        QVERIFY(panel.logMessages().constLast().startsWith(reason));
        QCOMPARE(first.readAll(), QByteArray());
        QCOMPARE(second.readAll(), QByteArray());

        // By hand: the row of the USB port the first unit's adapter is in now.
        w.serialportlist->setFocus();
        QTest::keyClick(w.serialportlist, Qt::Key_Up);
        QTRY_COMPARE(rows(w.serialportlist),
                     (QStringList{QStringLiteral("ttyUSB0 (USB 1-1)"), QStringLiteral("ttyUSB1 (USB 1-2)")}));
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("ttyUSB1 (USB 1-2)"));
        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(w.LocalConnection);
        QCOMPARE(first.readAll(), QByteArray("\rK\r"));
        QCOMPARE(second.readAll(), QByteArray());
    }

    // --port with a /dev/serial/by-id link given before the adapter is plugged in: shown
    // missing, then picked when it appears under whatever name, and it is what opens.
    void byIdLinkAskedForBeforePlugging()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        const QString link = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_FT5Q7A01-if00-port0");
        Panel panel({{QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), {}, {}, PortKind::OnBoard}});
        MainWindow &w = *panel;
        QVERIFY(!w.pickPort(link));
        QCOMPARE(w.serialportlist->currentText(),
                 QStringLiteral("usb-FTDI_FT232R_USB_UART_FT5Q7A01-if00-port0 (missing)"));
        panel.ports.ports.append({QStringLiteral("ttyUSB0"), pty.slavePath(), {}, QStringLiteral("usb:0403:6001:FT5Q7A01"),
                                  PortKind::Usb, QStringLiteral("1-1"), {link}});
        QTRY_COMPARE_WITH_TIMEOUT(w.serialportlist->currentText(), QStringLiteral("ttyUSB0"), 2500);
        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(w.LocalConnection);
        QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
    }

    void deviceGroupAndAccess()
    {
        QCOMPARE(deviceGroup(QStringLiteral("/dev/null")), QStringLiteral("root"));
        QCOMPARE(deviceGroup(QStringLiteral("/nonexistent/ttyQ7")), QString());
        QCOMPARE(deviceOwner(QStringLiteral("/dev/null")), QStringLiteral("root"));
        QCOMPARE(deviceOwner(QStringLiteral("/nonexistent/ttyQ7")), QString());
        QVERIFY(!accessDenied(QStringLiteral("/dev/null")));
        QVERIFY(!accessDenied(QStringLiteral("/nonexistent/ttyQ7"))); // missing, not refused
    }

    // Started with no port at all, the panel becomes usable when one appears; the list
    // follows the machine while closed, the picked port stays picked by its place in the
    // system, the row picked is the port opened, and while connected the list stays.
    void portsComeAndGo()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FolderPorts folder(dir.path());
        Panel panel;
        panel.window.reset();
        panel.window = std::make_unique<MainWindow>(Seams{&folder, &panel.clock, &panel.dialogs});
        MainWindow &w = *panel;
        QCOMPARE(panel.dialogs.texts(), QStringList{QStringLiteral("No Serial Port Detected.")});
        QCOMPARE(w.status->text(), QStringLiteral("No Serial Port Detected"));
        QVERIFY(!w.OpenSerial->isEnabled());
        QVERIFY(!w.serialportlist->isEnabled());

        VirtualQ7 b, a, c, late;
        QVERIFY2(b.start(dir.path(), QStringLiteral("q7-b")), qPrintable(b.errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist), QStringList{QStringLiteral("q7-b")}, 2500);
        QVERIFY(w.OpenSerial->isEnabled());
        QVERIFY(w.serialportlist->isEnabled());
        QCOMPARE(w.status->text(), QStringLiteral("Q7 not connected"));
        QVERIFY(panel.logMessages().contains(QStringLiteral("q7-b found")));

        // Nothing picked by hand: a port plugged in becomes the pick, wherever it is listed.
        QVERIFY(a.start(dir.path(), QStringLiteral("q7-a")));
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist), (QStringList{QStringLiteral("q7-a"), QStringLiteral("q7-b")}),
                                  2500);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-a"));
        QVERIFY(c.start(dir.path(), QStringLiteral("q7-c")));
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist),
                                  (QStringList{QStringLiteral("q7-a"), QStringLiteral("q7-b"), QStringLiteral("q7-c")}),
                                  2500);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-c"));

        // The user picks the middle row; then the first port goes away under it.
        w.serialportlist->setFocus();
        QTest::keyClick(w.serialportlist, Qt::Key_Up);
        QCOMPARE(w.serialportlist->currentIndex(), 1);
        a.vanish();
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist),
                                  (QStringList{QStringLiteral("q7-b"), QStringLiteral("q7-c")}), 2500);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-b"));
        QVERIFY(panel.logMessages().contains(QStringLiteral("q7-a removed")));

        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(w.LocalConnection);
        QTRY_COMPARE(b.receivedLines(), QByteArrayList{"K"});
        QVERIFY(c.receivedLines().isEmpty());
        QVERIFY(panel.logMessages().contains(QStringLiteral("Serial Port Opened (q7-b:0)")));

        // Connected: the list is left alone.
        QVERIFY(late.start(dir.path(), QStringLiteral("q7-0")));
        QVERIFY(!w.portWatcher().isWatching());
        QCOMPARE(rows(w.serialportlist), (QStringList{QStringLiteral("q7-b"), QStringLiteral("q7-c")}));

        // Closed again, it shows the machine as it is; the port picked by hand stays picked.
        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(!w.LocalConnection);
        QCOMPARE(rows(w.serialportlist),
                 (QStringList{QStringLiteral("q7-0"), QStringLiteral("q7-b"), QStringLiteral("q7-c")}));
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-b"));

        // Pulled: shown as missing, not replaced; Connect on it says so and opens nothing.
        b.vanish();
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist),
                                  (QStringList{QStringLiteral("q7-0"), QStringLiteral("q7-c"),
                                               QStringLiteral("q7-b (missing)")}),
                                  2500);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-b (missing)"));
        const qsizetype boxes = panel.dialogs.boxes.size();
        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(!w.LocalConnection);
        QCOMPARE(panel.dialogs.boxes.size(), boxes + 1);
        QVERIFY(panel.dialogs.texts().last().startsWith(QStringLiteral("Error q7-b could not be opened")));
        QVERIFY(late.receivedLines().isEmpty());
        QVERIFY(c.receivedLines().isEmpty());

        // Plugged in again: picked again.
        VirtualQ7 back;
        QVERIFY(back.start(dir.path(), QStringLiteral("q7-b")));
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist),
                                  (QStringList{QStringLiteral("q7-0"), QStringLiteral("q7-b"), QStringLiteral("q7-c")}),
                                  2500);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-b"));

        // All gone: no port to show but the picked one, missing.
        late.vanish();
        back.vanish();
        c.vanish();
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist), QStringList{QStringLiteral("q7-b (missing)")}, 2500);
        QCOMPARE(w.status->text(), QStringLiteral("No Serial Port Detected"));
        QCOMPARE(panel.dialogs.boxes.size(), boxes + 1);
    }

    // The cheap look that decides whether to scan in full sees a unit come and go.
    void signatureFollowsVirtualPorts()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SystemPortFacility facility(dir.path());
        const QByteArray before = facility.signature();
        QCOMPARE(facility.signature(), before);
        VirtualQ7 sim;
        QVERIFY2(sim.start(dir.path(), QStringLiteral("q7sim")), qPrintable(sim.errorString()));
        const QByteArray running = facility.signature();
        QVERIFY(running != before);
        sim.vanish();
        QVERIFY(facility.signature() != running);
    }

    void missingFolderHasNoPorts()
    {
        QVERIFY(listVirtualPorts(QStringLiteral("/nonexistent/travin3/ports")).isEmpty());
    }

    // A running virtual unit is found; once it has gone its port is not listed.
    void runningUnitIsListed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        VirtualQ7 sim;
        QVERIFY2(sim.start(dir.path(), QStringLiteral("q7sim")), qPrintable(sim.errorString()));
        QList<PortInfo> ports = listVirtualPorts(dir.path());
        QCOMPARE(ports.size(), 1);
        QCOMPARE(ports[0].name, QStringLiteral("q7sim"));
        QCOMPARE(ports[0].path, sim.linkPath());
        sim.vanish();
        QVERIFY(listVirtualPorts(dir.path()).isEmpty());
    }
};

QTEST_MAIN(TestPorts)
#include "tst_ports.moc"
