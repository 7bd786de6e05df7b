#include "PortFacility.h"
#include "RawPty.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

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
            << QStringLiteral("Reason: /dev/ttyUSB0 is in use by another program: minicom (PID 4242). Close that "
                              "program, then connect again.");
        QTest::newRow("in use, two programs")
            << QStringLiteral("Device or resource busy") << false << true << QStringLiteral("root")
            << QStringLiteral("dialout")
            << QList<PortHolder>{{4242, QStringLiteral("minicom")}, {77, QStringLiteral("screen")}}
            << QStringLiteral("Reason: /dev/ttyUSB0 is in use by another program: minicom (PID 4242), screen (PID 77). "
                              "Close those programs, then connect again.");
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
        const QString reason = QStringLiteral("Reason: %1 is in use by another program: %2 (PID %3). Close that "
                                              "program, then connect again.")
                                   .arg(pty.slavePath(), programName())
                                   .arg(QCoreApplication::applicationPid());
        QCOMPARE(panel.dialogs.texts(),
                 QStringList{QStringLiteral("Error pty could not be opened\n\n") + reason});
        QCOMPARE(panel.logMessages().constLast(), reason);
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
