#include "PortFacility.h"
#include "VirtualQ7.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace travin;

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

    // The second log line of a failed open: the system's words, and for a refused
    // permission the mend.
    void openFailureReason_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("line");
        QTest::newRow("busy") << QStringLiteral("Device or resource busy") << false << QStringLiteral("dialout")
                              << QStringLiteral("Reason: Device or resource busy");
        QTest::newRow("no words") << QString() << false << QString() << QStringLiteral("Reason: unknown");
        QTest::newRow("denied, group known")
            << QStringLiteral("Permission denied") << true << QStringLiteral("uucp")
            << QStringLiteral("Reason: Permission denied. To use the port, add your user to the group uucp, which "
                              "owns /dev/ttyUSB0 (sudo usermod -aG uucp $USER), then log out and in again.");
        QTest::newRow("denied, group unknown")
            << QStringLiteral("Permission denied") << true << QString()
            << QStringLiteral("Reason: Permission denied. To use the port, add your user to the group that owns "
                              "/dev/ttyUSB0 (usually dialout on Debian) (sudo usermod -aG dialout $USER), then log "
                              "out and in again.");
    }

    void openFailureReason()
    {
        QFETCH(QString, system);
        QFETCH(bool, denied);
        QFETCH(QString, group);
        QFETCH(QString, line);
        QCOMPARE(travin::openFailureReason(system, denied, QStringLiteral("/dev/ttyUSB0"), group), line);
    }

    void deviceGroupAndAccess()
    {
        QCOMPARE(deviceGroup(QStringLiteral("/dev/null")), QStringLiteral("root"));
        QCOMPARE(deviceGroup(QStringLiteral("/nonexistent/ttyQ7")), QString());
        QVERIFY(!accessDenied(QStringLiteral("/dev/null")));
        QVERIFY(!accessDenied(QStringLiteral("/nonexistent/ttyQ7"))); // missing, not refused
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
