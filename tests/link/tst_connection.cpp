#include "LinkedPanel.h"
#include "MenuBar1.h"
#include "RawPty.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>

using namespace travin;
using namespace travin::test;

namespace {

void verifyOpen(MainWindow &w)
{
    QVERIFY(w.LocalConnection);
    QCOMPARE(w.status->text(), QStringLiteral("Q7 Connected"));
    QCOMPARE(w.OpenSerial->text(), QStringLiteral("Disconnect"));
    QVERIFY(!w.serialportlist->isEnabled());
    for (QWidget *control : std::initializer_list<QWidget *>{w.power, w.mode, w.ChA_Slider, w.ChB_Slider,
                                                             w.chC_Slider, w.chD_Slider, w.RecordButton})
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(!w.PauseButton->isEnabled());
    QVERIFY(!w.StopButton->isEnabled());
}

void verifyClosed(MainWindow &w, const QString &status = QStringLiteral("Q7 not connected"))
{
    QVERIFY(!w.LocalConnection);
    QVERIFY(!w.serial1->isOpen());
    QCOMPARE(w.status->text(), status);
    QCOMPARE(w.OpenSerial->text(), QStringLiteral("Connect"));
    QVERIFY(w.OpenSerial->isEnabled());
    QVERIFY(w.serialportlist->isEnabled());
    for (QWidget *control : std::initializer_list<QWidget *>{w.power, w.mode, w.ChA_Slider, w.ChB_Slider,
                                                             w.chC_Slider, w.chD_Slider, w.RecordButton,
                                                             w.PauseButton, w.StopButton})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(!w.AutoPoll->isActive());
    QVERIFY(!w.TimeOutCounter->isActive());
    QVERIFY(w.Battery->isHidden());
    QVERIFY(w.VersionStatus->isHidden());
    QVERIFY(w.BevelButton1->isEnabled());
}

// Whether the display draws its text in white, as a live reading, rather than grey.
bool drawsWhite(QLineEdit *display)
{
    const QImage image = display->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == QColor(Qt::white))
                return true;
        }
    }
    return false;
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void connectSendsOffAndOpensThePanel()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;

        QVERIFY(link.connectAndSettle(true));
        verifyOpen(*panel);
        QVERIFY(panel->MenuBar->FileSessionPlayer->isEnabled());
        QVERIFY(panel->AutoPoll->isActive());
        QCOMPARE(panel->AutoPoll->interval(), 2000);
        QVERIFY(!panel->nosend);
        QVERIFY(panel.dialogs.boxes.isEmpty());
        QCOMPARE(link.sim.receivedLines(), QByteArrayList{"K"});

        const QStringList log = panel.logMessages();
        const qsizetype opened = log.indexOf(QStringLiteral("Serial Port Opened (q7sim:0)"));
        QVERIFY(opened >= 0);
        QCOMPARE(log.value(opened + 1), QStringLiteral("Tx:K"));
        // The first reply is shown: the unit's battery and version appear.
        QVERIFY(!panel->Battery->isHidden());
        QCOMPARE(panel->VersionStatus->text(), QStringLiteral("V1.04"));
    }

    // The second connection on the same port works like the first; while the link is
    // closed nothing reaches the unit, whoever sends.
    void disconnectThenConnectAgain()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        panel->ChA_Slider->setValue(30);
        QTRY_COMPARE(link.sim.unit().levelA(), 30);
        QTRY_COMPARE(panel->ChA_Display->text(), QStringLiteral("30%"));

        panel->OpenSerial->click();
        verifyClosed(*panel);
        QCOMPARE(panel.logMessages().constLast(), QStringLiteral("Disconnect - Serial Port Closed"));
        // The panel keeps what it last showed, and the Session Player stays available.
        QCOMPARE(panel->ChA_Slider->value(), 30);
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("30%"));
        QVERIFY(panel->MenuBar->FileSessionPlayer->isEnabled());

        // Disconnect told the unit K before the port closed.
        QTRY_COMPARE(link.sim.receivedLines(), (QByteArrayList{"K", "A30", "K"}));
        const QStringList logBefore = panel.logMessages();
        panel->Send(QStringLiteral("A5"));
        panel->BevelButton1->click();
        QCOMPARE(panel->ChA_Slider->value(), 0);
        QCOMPARE(panel.logMessages(), logBefore + QStringList{QStringLiteral("OFF - Nothing sent, Q7 not connected")});
        processEventsFor(100);
        QCOMPARE(link.sim.receivedLines(), (QByteArrayList{"K", "A30", "K"}));

        panel->OpenSerial->click();
        verifyOpen(*panel);
        // Hidden until the first reply of the new connection has been shown.
        QVERIFY(panel->Battery->isHidden());
        QTRY_VERIFY(!panel->Battery->isHidden());
        QCOMPARE(link.sim.receivedLines(), (QByteArrayList{"K", "A30", "K", "K"}));
        QCOMPARE(panel.logMessages().count(QStringLiteral("Serial Port Opened (q7sim:0)")), 2);
        QVERIFY(panel.dialogs.boxes.isEmpty());
    }

    void openFailure_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // Names of their own: a port's lock file is named after it, and other test
        // programs may be opening the same device at the same time.
        QTest::newRow("no such device")
            << QStringLiteral("/nonexistent/ttyQ7-%1").arg(QCoreApplication::applicationPid())
            << QStringLiteral("Reason: No such file or directory");
        QTest::newRow("regular file") << QStringLiteral("regular")
                                      << QStringLiteral("Reason: Inappropriate ioctl for device");
        QTest::newRow("folder") << QStringLiteral(".") << QStringLiteral("Reason: Is a directory");
        // A device that exists and opens, but is no serial line.
        QTest::newRow("not a terminal") << QStringLiteral("null")
                                        << QStringLiteral("Reason: Inappropriate ioctl for device");
    }

    void openFailure()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (!path.startsWith(QLatin1Char('/'))) {
            path = dir.filePath(path);
            if (path.endsWith(QLatin1String("regular"))) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else if (path.endsWith(QLatin1String("null"))) {
                path += QString::number(QCoreApplication::applicationPid());
                QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
            }
        }
        Panel panel({{QStringLiteral("ttyGone"), path, {}}});
        panel->OpenSerial->click();

        const QString message = QStringLiteral("Error ttyGone could not be opened");
        QCOMPARE(panel.dialogs.boxes.size(), 1);
        QVERIFY(panel.dialogs.boxes[0].stop);
        // The box gives the reason too, not only the log.
        QCOMPARE(panel.dialogs.boxes[0].text, message + QStringLiteral("\n\n") + reason);
        // The design's line, then the system's reason.
        const QStringList log = panel.logMessages();
        QCOMPARE(log.mid(log.size() - 2), (QStringList{message, reason}));
        QVERIFY(!panel->LocalConnection);
        QCOMPARE(panel->OpenSerial->text(), QStringLiteral("Connect"));
        QVERIFY(panel->serialportlist->isEnabled());
        QVERIFY(!panel->ChA_Slider->isEnabled());
        QVERIFY(!panel->AutoPoll->isActive());
    }

    // Whatever the port reports while connected ends the link exactly once: the port is
    // closed before the box shows, and reports that come while the box is open are dropped.
    void serialError_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("device not found") << int(QSerialPort::DeviceNotFoundError);
        QTest::newRow("permission") << int(QSerialPort::PermissionError);
        QTest::newRow("write") << int(QSerialPort::WriteError);
        QTest::newRow("read") << int(QSerialPort::ReadError);
        QTest::newRow("resource") << int(QSerialPort::ResourceError);
        QTest::newRow("unsupported") << int(QSerialPort::UnsupportedOperationError);
        QTest::newRow("unknown") << int(QSerialPort::UnknownError);
        QTest::newRow("timeout") << int(QSerialPort::TimeoutError);
        QTest::newRow("not open") << int(QSerialPort::NotOpenError);
    }

    void serialError()
    {
        QFETCH(int, error);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle(true));

        bool closedBeforeBox = false;
        QString statusAtBox;
        panel.dialogs.whileOpen = [&] {
            closedBeforeBox = !panel->serial1->isOpen();
            statusAtBox = panel->status->text();
            emit panel->serial1->errorOccurred(QSerialPort::SerialPortError(error));
            emit panel->serial1->errorOccurred(QSerialPort::ResourceError);
            processEventsFor(50);
        };
        emit panel->serial1->errorOccurred(QSerialPort::SerialPortError(error));

        QCOMPARE(panel.dialogs.texts(), QStringList{lostLinkText(QStringLiteral("Error from Serial Port%1").arg(error))});
        QVERIFY(!panel.dialogs.boxes[0].stop);
        QVERIFY(closedBeforeBox);
        QCOMPARE(statusAtBox, QStringLiteral("Q7 link lost"));
        verifyClosed(*panel, QStringLiteral("Q7 link lost"));
        const QStringList log = panel.logMessages();
        QCOMPARE(log.count(QStringLiteral("Disconnect - Serial Port Closed")), 1);
        QCOMPARE(log.constLast(), QStringLiteral("Disconnect - Serial Port Closed"));

        // A later report, with the link closed, is not news either.
        panel.dialogs.whileOpen = nullptr;
        emit panel->serial1->errorOccurred(QSerialPort::SerialPortError(error));
        QCOMPARE(panel.dialogs.boxes.size(), 1);

        // And the link can be opened again afterwards.
        QVERIFY(link.connectAndSettle());
        verifyOpen(*panel);
    }

    void noErrorAndErrorsWhileClosedAreIgnored()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        emit panel->serial1->errorOccurred(QSerialPort::ResourceError);
        QVERIFY(panel.dialogs.boxes.isEmpty());
        QCOMPARE(panel->status->text(), QStringLiteral("Q7 not connected"));

        QVERIFY(link.connectAndSettle());
        emit panel->serial1->errorOccurred(QSerialPort::NoError);
        QVERIFY(panel.dialogs.boxes.isEmpty());
        verifyOpen(*panel);
    }

    // The cable pulled: the real error from QSerialPort gives one box and the closed
    // state, however many reports the dead descriptor produces afterwards.
    void unitVanishes()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle(true));
        panel.dialogs.whileOpen = [] { processEventsFor(200); };

        link.sim.vanish();
        QTRY_COMPARE(panel.dialogs.boxes.size(), 1);
        QVERIFY2(panel.dialogs.boxes[0].text.startsWith(lostLinkText(QStringLiteral("Error from Serial Port"))),
                 qPrintable(panel.dialogs.boxes[0].text));
        QVERIFY(panel.dialogs.boxes[0].text != lostLinkText(QStringLiteral("Error from Serial Port0")));
        verifyClosed(*panel, QStringLiteral("Q7 link lost"));

        processEventsFor(500);
        QCOMPARE(panel.dialogs.boxes.size(), 1);
        QCOMPARE(panel.logMessages().count(QStringLiteral("Disconnect - Serial Port Closed")), 1);
        QVERIFY(!panel.logMessages().contains(QStringLiteral("Timeout - No Response from Q7")));
    }

    // The unit pulled while running: the link is let go of and the window says so before
    // the box; the box says in plain words what that means; the level displays show
    // that they are the last reading until the next reply.
    void lostLinkIsSaidPlainly()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        panel->Send(QStringLiteral("A30"));
        QTRY_COMPARE(panel->ChA_Display->text(), QStringLiteral("30%"));
        QVERIFY(drawsWhite(panel->ChA_Display));
        QCOMPARE(panel->ChA_Display->toolTip(), QStringLiteral("Current Level of Channel A"));

        QString statusAtBox;
        bool greyAtBox = false;
        bool couldSend = true;
        panel.dialogs.whileOpen = [&] {
            statusAtBox = panel->status->text();
            greyAtBox = !drawsWhite(panel->ChA_Display) && !drawsWhite(panel->ChD_Display);
            couldSend = panel->Send(QStringLiteral("A40")) || panel->Send(QStringLiteral("K"));
        };
        link.sim.vanish();
        QTRY_COMPARE(panel.dialogs.boxes.size(), 1);
        QCOMPARE(statusAtBox, QStringLiteral("Q7 link lost"));
        QVERIFY(greyAtBox);
        QVERIFY(!couldSend);
        const QString box = panel.dialogs.boxes[0].text;
        QVERIFY2(box.startsWith(QStringLiteral("The link to the Q7 is lost. The Q7 may still be running at its last "
                                               "levels: switch it off at the unit.\n\nError from Serial Port")),
                 qPrintable(box));
        for (QLineEdit *display : {panel->ChA_Display, panel->ChB_Display, panel->ChC_Display, panel->ChD_Display}) {
            QVERIFY2(display->toolTip().startsWith(QStringLiteral("Last reading of ")), qPrintable(display->objectName()));
            QVERIFY(display->toolTip().endsWith(QStringLiteral(", not live: the Q7 is not connected")));
        }
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("30%"));

        // OFF now reaches nothing, and the window says so.
        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        QCOMPARE(panel->status->text(), QStringLiteral("OFF: nothing sent, not connected"));

        // Back on a unit: grey until its first reply, live from then on.
        panel.dialogs.whileOpen = nullptr;
        QVERIFY2(link.sim.start(link.dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")),
                 qPrintable(link.sim.errorString()));
        panel->OpenSerial->click();
        QVERIFY(panel->LocalConnection);
        QCOMPARE(panel->status->text(), QStringLiteral("Q7 Connected"));
        QVERIFY(!drawsWhite(panel->ChA_Display));
        QTRY_VERIFY(drawsWhite(panel->ChA_Display));
        QCOMPARE(panel->ChA_Display->toolTip(), QStringLiteral("Current Level of Channel A"));
        QCOMPARE(panel->ChB_Display->toolTip(), QString());
    }

    // A reply that came too late for a connection waits in the line's buffer: it is not
    // taken as the first reply of the next connection.
    void unreadInputDoesNotMeetTheNextConnection()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        // Another copy of the line keeps its buffer between two connections, as a guardian
        // not yet gone or a driver does; a pseudo-terminal would drop it at its last close.
        const int keeper = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(keeper >= 0);
        const auto closeKeeper = qScopeGuard([keeper] { ::close(keeper); });
        Panel panel({{QStringLiteral("pty"), pty.slavePath(), {}}});
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(panel->LocalConnection);
        panel->AutoPoll->stop();
        QByteArray heard;
        QTRY_COMPARE(heard += pty.readAll(), QByteArray("\rK\r"));
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(!panel->LocalConnection);
        // Levels 40 and 60, after the link has let go.
        const QByteArray stale("700:80:120:100:100:0:L:0:1.04\n");
        QCOMPARE(::write(pty.masterFd(), stale.constData(), size_t(stale.size())), ssize_t(stale.size()));
        QVERIFY(QTest::qWaitFor([keeper] { // the line's buffer has it
            pollfd waiting{keeper, POLLIN, 0};
            return ::poll(&waiting, 1, 0) > 0;
        }));

        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QVERIFY(panel->LocalConnection);
        panel->AutoPoll->stop();
        const qsizetype opened = panel.logMessages().lastIndexOf(QStringLiteral("Serial Port Opened (pty:0)"));
        // The answer to this connection's K: level 10 on A, B off.
        const QByteArray fresh("700:20:0:100:100:0:L:0:1.04\n");
        QCOMPARE(::write(pty.masterFd(), fresh.constData(), size_t(fresh.size())), ssize_t(fresh.size()));
        QTRY_COMPARE(panel->ChA_Display->text(), QStringLiteral("10%"));
        // The stale reply would have come first on the line: one reply only was read.
        qDebug() << panel.logMessages();
        QCOMPARE(panel.logMessages().mid(opened).count(QStringLiteral("Display Parsed")), 1);
        QCOMPARE(panel->ChB_Display->text(), QStringLiteral("OFF"));
    }

    // A line that takes no more bytes blocks Send for at most a second and then ends the
    // link like any other port failure.
    void portThatDoesNotDrain()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        Panel panel({{QStringLiteral("stuck"), pty.slavePath(), {}}});
        panel->OpenSerial->click();
        QVERIFY(panel->LocalConnection);
        QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
        panel->AutoPoll->stop();
        panel->TimeOutCounter->stop();

        // Nobody reads the other end: fill the line, then send.
        panel->serial1->write(QByteArray(1 << 20, 'x'));
        panel->Send(QStringLiteral("A1"));

        QCOMPARE(panel.dialogs.boxes.size(), 1);
        QVERIFY2(panel.dialogs.boxes[0].text.startsWith(lostLinkText(QStringLiteral("Error from Serial Port"))),
                 qPrintable(panel.dialogs.boxes[0].text));
        verifyClosed(*panel, QStringLiteral("Q7 link lost"));
        processEventsFor(100);
        QCOMPARE(panel.dialogs.boxes.size(), 1);
    }
};

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
