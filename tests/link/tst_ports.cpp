#include "PortFacility.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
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

} // namespace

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

        // One before it, one after it: q7-b stays picked although its row moves.
        QVERIFY(a.start(dir.path(), QStringLiteral("q7-a")));
        QVERIFY(c.start(dir.path(), QStringLiteral("q7-c")));
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist),
                                  (QStringList{QStringLiteral("q7-a"), QStringLiteral("q7-b"), QStringLiteral("q7-c")}),
                                  2500);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-b"));

        // The user picks the last row; then the first port goes away under it.
        w.serialportlist->setFocus();
        QTest::keyClick(w.serialportlist, Qt::Key_Down);
        QCOMPARE(w.serialportlist->currentIndex(), 2);
        a.vanish();
        QTRY_COMPARE_WITH_TIMEOUT(rows(w.serialportlist),
                                  (QStringList{QStringLiteral("q7-b"), QStringLiteral("q7-c")}), 2500);
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-c"));
        QVERIFY(panel.logMessages().contains(QStringLiteral("q7-a removed")));

        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(w.LocalConnection);
        QTRY_COMPARE(c.receivedLines(), QByteArrayList{"K"});
        QVERIFY(b.receivedLines().isEmpty());
        QVERIFY(panel.logMessages().contains(QStringLiteral("Serial Port Opened (q7-c:1)")));

        // Connected: the list is left alone.
        QVERIFY(late.start(dir.path(), QStringLiteral("q7-0")));
        QVERIFY(!w.portWatcher().isWatching());
        QCOMPARE(rows(w.serialportlist), (QStringList{QStringLiteral("q7-b"), QStringLiteral("q7-c")}));

        // Closed again, it shows the machine as it is.
        QTest::mouseClick(w.OpenSerial, Qt::LeftButton);
        QVERIFY(!w.LocalConnection);
        QCOMPARE(rows(w.serialportlist),
                 (QStringList{QStringLiteral("q7-0"), QStringLiteral("q7-b"), QStringLiteral("q7-c")}));
        QCOMPARE(w.serialportlist->currentText(), QStringLiteral("q7-c"));

        // All gone: back to the state of a start without ports, without a box this time.
        late.vanish();
        b.vanish();
        c.vanish();
        QTRY_COMPARE_WITH_TIMEOUT(w.serialportlist->count(), 0, 2500);
        QVERIFY(!w.OpenSerial->isEnabled());
        QCOMPARE(w.status->text(), QStringLiteral("No Serial Port Detected"));
        QCOMPARE(panel.dialogs.boxes.size(), 1);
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
