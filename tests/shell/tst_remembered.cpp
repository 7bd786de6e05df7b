#include "ActivityWindow.h"
#include "Settings.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace travin;
using namespace travin::test;

// What the panel picks up from the last run, and what it leaves for the next.
class TestRemembered : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("config/travin3.conf")); }
    QString device(const char *name) const { return m_dir.filePath(QStringLiteral("dev/") + QLatin1String(name)); }

    // Three ports on files, so that links to them resolve as on a real machine.
    QList<PortInfo> ports() const
    {
        return {{QStringLiteral("ttyS0"), device("ttyS0"), {}},
                {QStringLiteral("ttyUSB0"), device("ttyUSB0"), {}},
                {QStringLiteral("ttyUSB1"), device("ttyUSB1"), {}}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("dev/serial/by-id"))));
        for (const char *name : {"ttyS0", "ttyUSB0", "ttyUSB1"}) {
            QFile file(device(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(device("ttyUSB1"), device("serial/by-id/usb-Q7-if00")));
    }

    void init()
    {
        QVERIFY(Settings::reset(settingsPath()));
    }

    void pickPort_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("found");
        QTest::newRow("by the name shown") << "ttyUSB0" << "ttyUSB0" << true;
        QTest::newRow("by its path") << device("ttyUSB1") << "ttyUSB1" << true;
        QTest::newRow("by a link to it") << device("serial/by-id/usb-Q7-if00") << "ttyUSB1" << true;
        QTest::newRow("by a path with dots") << m_dir.filePath("dev/../dev/ttyUSB0") << "ttyUSB0" << true;
        // Asked for and not there: picked all the same, shown as missing until it comes.
        QTest::newRow("no such port") << "ttyACM7" << "ttyACM7 (missing)" << false;
        QTest::newRow("a file that is no port") << m_dir.filePath("config") << "config (missing)" << false;
        QTest::newRow("case counts") << "TTYUSB0" << "TTYUSB0 (missing)" << false;
    }

    void pickPort()
    {
        QFETCH(QString, asked);
        QFETCH(QString, picked);
        QFETCH(bool, found);
        Panel panel(ports());
        QCOMPARE(panel->pickPort(asked), found);
        QCOMPARE(panel->serialportlist->currentText(), picked);
        QCOMPARE(panel.logMessages().contains(asked + QStringLiteral(" not found")), !found);
    }

    // The port is remembered by what it is, not by its row: another port listed before it
    // does not change which one is picked.
    void connectedPortIsPickedNextTime()
    {
        QTemporaryDir simDir;
        VirtualQ7 sim;
        QVERIFY(sim.start(simDir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")));
        {
            Settings settings(settingsPath());
            Panel panel({{QStringLiteral("ttyS0"), device("ttyS0"), {}}, {QStringLiteral("q7sim"), sim.linkPath(), {}}},
                        &settings);
            QTest::keyClick(panel->serialportlist, Qt::Key_Down);
            QCOMPARE(panel->serialportlist->currentText(), QStringLiteral("q7sim"));
            QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
            QVERIFY(panel->LocalConnection);
            QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
            QVERIFY(!panel->LocalConnection);
        }
        Settings settings(settingsPath());
        QCOMPARE(settings.lastPort(), sim.linkPath());
        {
            Panel panel(ports() << PortInfo{QStringLiteral("q7sim"), sim.linkPath(), {}}, &settings);
            panel->pickRememberedPort();
            QCOMPARE(panel->serialportlist->currentText(), QStringLiteral("q7sim"));
        }
        // Not there at the start: shown as missing, nothing else picked in its place.
        Panel panel(ports(), &settings);
        panel->pickRememberedPort();
        QCOMPARE(panel->serialportlist->currentText(), QStringLiteral("q7sim (missing)"));
    }

    void activityLogKeepsItsPlace()
    {
        const QRect place(150, 170, 520, 310);
        {
            Settings settings(settingsPath());
            Panel panel(ports(), &settings);
            panel->show();
            panel->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(panel.window.get()));
            QTest::keyClick(panel.window.get(), Qt::Key_A, Qt::ControlModifier);
            ActivityWindow *activity = panel->existingActivity();
            QVERIFY(activity && activity->isVisible());
            activity->setGeometry(place);
            QTest::mouseClick(activity->CloseButton, Qt::LeftButton);
            QTRY_VERIFY(!panel->existingActivity());
        }
        Settings settings(settingsPath());
        Panel panel(ports(), &settings);
        QCOMPARE(panel->Activity()->geometry(), place);
    }

    // A size kept at a smaller font grows to what the window needs at the current one:
    // the Activity Log's Close button stays in the window, beside Save.
    void smallRememberedSizeGrows()
    {
        {
            Settings settings(settingsPath());
            Panel panel(ports(), &settings);
            ActivityWindow *activity = panel->Activity();
            activity->setGeometry(150, 170, 200, 90);
            activity->show();
            QVERIFY(QTest::qWaitForWindowExposed(activity));
            activity->close();
            QTRY_VERIFY(!panel->existingActivity());
        }
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSizeF(15);
        QApplication::setFont(large);
        Settings settings(settingsPath());
        Panel panel(ports(), &settings);
        ActivityWindow *activity = panel->Activity();
        QApplication::setFont(before);
        activity->show();
        QVERIFY(QTest::qWaitForWindowExposed(activity));
        QVERIFY(activity->width() >= activity->minimumSizeHint().width());
        QVERIFY(activity->rect().contains(activity->CloseButton->geometry()));
        QVERIFY(!activity->CloseButton->geometry().intersects(activity->SaveButton->geometry()));
    }

    void recordOpensWhereTheLastRecordingWent()
    {
        QTemporaryDir simDir;
        VirtualQ7 sim;
        QVERIFY(sim.start(simDir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")));
        const QString folder = m_dir.filePath(QStringLiteral("sessions"));
        QVERIFY(QDir().mkpath(folder));
        Settings settings(settingsPath());
        Panel panel({{QStringLiteral("q7sim"), sim.linkPath(), {}}}, &settings);
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(panel->LocalConnection);

        panel.dialogs.answers << QString(); // cancelled: nothing is remembered
        QTest::mouseClick(panel->RecordButton, Qt::LeftButton);
        QCOMPARE(panel.dialogs.requests.size(), 1);
        QCOMPARE(panel.dialogs.requests.last().folder, settings.recordFolder());
        QVERIFY(settings.recordFolder() != folder);

        panel.dialogs.answers << folder + QStringLiteral("/one.tsf");
        QTest::mouseClick(panel->RecordButton, Qt::LeftButton);
        QVERIFY(panel->RecordFlag);
        QTest::mouseClick(panel->StopButton, Qt::LeftButton);
        QCOMPARE(settings.recordFolder(), folder);

        panel.dialogs.answers << QString();
        QTest::mouseClick(panel->RecordButton, Qt::LeftButton);
        QCOMPARE(panel.dialogs.requests.last().folder, folder);
    }
};

QTEST_MAIN(TestRemembered)
#include "tst_remembered.moc"
