#include "LinkedPanel.h"
#include "SliderGeometry.h"

#include "ActivityWindow.h"
#include "FitLabel.h"
#include "GuardianProtocol.h"
#include "LinkController.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

using namespace travin;
using namespace travin::test;

namespace {

// The commands the panel has sent so far, from its log: Send logs before it writes, so
// this is exact at any moment, unlike what the unit has read yet.
QStringList sent(const Panel &panel)
{
    return panel.logMessages().filter(QRegularExpression(QStringLiteral("^Tx:")));
}

bool showActive(MainWindow &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    // A real drag: the slider reports only on release, so one drag is one command, and
    // the display waits for the unit's answer.
    void dragSendsOneCommand()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        QVERIFY(showActive(*panel));
        QSlider *slider = panel->ChA_Slider;
        QCOMPARE(slider->value(), 0);

        const QPoint grab = handleRect(slider).center();
        const int leftAt0 = handleLeftAt(slider, 0);
        QCOMPARE(handleRect(slider).left(), leftAt0);
        QTest::mousePress(slider, Qt::LeftButton, {}, grab);
        for (const int value : {5, 20, 50, 37}) {
            QTest::mouseMove(slider, grab + QPoint(handleLeftAt(slider, value) - leftAt0, 0));
            QCOMPARE(slider->sliderPosition(), value);
            QCOMPARE(slider->value(), 0);
        }
        QCOMPARE(sent(panel), QStringList{"Tx:K"});
        QTest::mouseRelease(slider, Qt::LeftButton, {}, grab + QPoint(handleLeftAt(slider, 37) - leftAt0, 0));

        QCOMPARE(slider->value(), 37);
        QCOMPARE(sent(panel), (QStringList{"Tx:K", "Tx:A37"}));
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("OFF"));
        QTRY_COMPARE(panel->ChA_Display->text(), QStringLiteral("37%"));
        QCOMPARE(link.commands(), (QByteArrayList{"K", "A37"}));
    }

    // Keys and a click in the track change the value by steps; every change is sent.
    void keysAndTrackClick()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        QVERIFY(showActive(*panel));
        QSlider *slider = panel->ChA_Slider;
        // No replies that could set the slider back between the steps.
        link.sim.setSilent(true);

        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QTest::keyClick(slider, Qt::Key_Left);
        // Well right of the handle, in the track.
        const QRect handle = handleRect(slider);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(handle.right() + 60, handle.center().y()));

        QCOMPARE(slider->value(), 11);
        const QStringList expected{"Tx:K", "Tx:A1", "Tx:A2", "Tx:A7", "Tx:A6", "Tx:A11"};
        QCOMPARE(sent(panel), expected);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "A1", "A2", "A7", "A6", "A11"}));
    }

    // End on a level slider would put the output at 100 from one key: it does nothing
    // there. Home, and both ends of C and D, go where the key says. The level sliders
    // are focused by a click on the handle, as a person does; C and D hand the focus on
    // at once, so their keys are sent to them directly.
    void sliderEnds_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("command"); // empty: nothing is sent
        QTest::addColumn<int>("value");
        QTest::newRow("D lowest") << "chD_Slider" << int(Qt::Key_Home) << "D2" << 2;
        QTest::newRow("D highest") << "chD_Slider" << int(Qt::Key_End) << "D98" << 98;
        QTest::newRow("C lowest") << "chC_Slider" << int(Qt::Key_Home) << "C2" << 2;
        QTest::newRow("C highest") << "chC_Slider" << int(Qt::Key_End) << "C98" << 98;
        QTest::newRow("A End stays") << "ChA_Slider" << int(Qt::Key_End) << "" << 40;
        QTest::newRow("B End stays") << "ChB_Slider" << int(Qt::Key_End) << "" << 40;
        QTest::newRow("A Home to 0") << "ChA_Slider" << int(Qt::Key_Home) << "A0" << 0;
        QTest::newRow("B Home to 0") << "ChB_Slider" << int(Qt::Key_Home) << "B0" << 0;
    }

    void sliderEnds()
    {
        QFETCH(QString, slider);
        QFETCH(int, key);
        QFETCH(QString, command);
        QFETCH(int, value);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        QVERIFY(link.reply("700:80:80:100:100:0:L:0:1.04\n"));
        QVERIFY(showActive(*panel));
        auto *control = panel->findChild<QSlider *>(slider);
        QVERIFY(control);
        QWidget *target = control;
        if (panel->ChA_Slider == control || panel->ChB_Slider == control) {
            QTest::mouseClick(control, Qt::LeftButton, {}, handleRect(control).center());
            QTRY_COMPARE(QApplication::focusWidget(), control);
            target = QApplication::focusWidget();
        }

        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(control->value(), value);
        QStringList expected{"Tx:K"};
        QByteArrayList expectedAtUnit{"K"};
        if (!command.isEmpty()) {
            expected << "Tx:" + command;
            expectedAtUnit << command.toLatin1();
        }
        QCOMPARE(sent(panel), expected);
        QTRY_COMPARE(link.commands(), expectedAtUnit);
    }

    void powerPicks()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        QCOMPARE(panel->power->currentText(), QStringLiteral("Low"));

        QTest::keyClick(panel->power, Qt::Key_Down);
        QCOMPARE(panel->power->currentText(), QStringLiteral("High"));
        QTest::keyClick(panel->power, Qt::Key_Up);
        QCOMPARE(panel->power->currentText(), QStringLiteral("Low"));
        QCOMPARE(sent(panel), (QStringList{"Tx:K", "Tx:H", "Tx:L"}));
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "H", "L"}));
        QTRY_VERIFY(!link.sim.unit().highPower());
    }

    // The captions are already those of the new mode when the command goes out.
    void modePickChangesCaptionsThenSends()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        const int c = panel->chC_Slider->value();

        // Send logs the command before it writes it: note the captions at that moment.
        QObject context;
        QStringList captionsAtSend;
        ActivityLog &log = panel->activityLog();
        connect(&log, &ActivityLog::appended, &context, [&](qsizetype row) {
            if (log.line(row).endsWith(QStringLiteral("Tx:M13")))
                captionsAtSend << panel->CLabel->text() + '/' + panel->DLabel->text();
        });
        QTest::keyClick(panel->mode, Qt::Key_End);

        QCOMPARE(panel->mode->currentText(), QStringLiteral("Training"));
        QCOMPARE(sent(panel), (QStringList{"Tx:K", "Tx:M13"}));
        QCOMPARE(captionsAtSend.value(0), QStringLiteral("Jump size/Pulse Feel"));
        QCOMPARE(panel->chC_Slider->value(), c);
        QTRY_COMPARE(link.sim.unit().mode(), 13);
    }

    // Every way of OFF: both level sliders to 0 without their commands, K on the wire, and
    // the user's next move of a control (a real key on a slider) reaches the unit: nothing
    // the program did to its own controls on the way leaves nosend behind.
    void off_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QByteArray>("levels");
        for (const char *way : {"button", "escape", "watchdog", "ctrl+z", "letting go"}) {
            QTest::addRow("%s, levels at 40 and 60", way) << QString::fromLatin1(way) << QByteArray("80:120");
            QTest::addRow("%s, levels at 0", way) << QString::fromLatin1(way) << QByteArray("0:0");
        }
    }

    void off()
    {
        QFETCH(QString, way);
        QFETCH(QByteArray, levels);
        // The guardian's watchdog at a test's bound, so a stall is seen in a moment.
        qputenv(guardian::kWatchdogVariable, "300");
        const auto unset = qScopeGuard([] { qunsetenv(guardian::kWatchdogVariable); });
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        QVERIFY(link.reply("700:" + levels + ":100:100:0:L:0:1.04\n"));
        QVERIFY(showActive(*panel));

        QStringList expected{"Tx:K", "Tx:K"};
        if (way == u"button") {
            QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        } else if (way == u"escape") {
            QTest::keyClick(panel.window.get(), Qt::Key_Escape);
        } else if (way == u"watchdog") {
            // The loop stands still as far as the guardian knows: no beats.
            QSignalSpy reported(&panel->link(), &LinkController::stallReported);
            panel->channel().beatTimer()->stop();
            QVERIFY(reported.wait(10000));
            panel->channel().beatTimer()->start();
        } else if (way == u"ctrl+z") {
            panel->link().stopping(); // as the terminal's stop signal does, then the continue
            panel->link().continued();
        } else if (way == u"letting go") {
            QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
            QVERIFY(!panel->LocalConnection);
            QVERIFY(link.connectAndSettle());
            expected << "Tx:K";
        } else {
            QFAIL("no such way");
        }

        QCOMPARE(panel->ChA_Slider->value(), 0);
        QCOMPARE(panel->ChB_Slider->value(), 0);
        QCOMPARE(sent(panel), expected);
        QVERIFY(!panel->nosend);
        // The next move of the user goes out as usual.
        QTest::keyClick(panel->ChB_Slider, Qt::Key_Right);
        QCOMPARE(sent(panel), expected + QStringList{"Tx:B1"});
        QTRY_COMPARE(link.commands().constLast(), QByteArray("B1"));
    }

    void offWhileClosed()
    {
        Panel panel;
        panel->ChA_Slider->setValue(40);
        panel->ChB_Slider->setValue(60);
        const QStringList log = panel.logMessages();

        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        QCOMPARE(panel->ChA_Slider->value(), 0);
        QCOMPARE(panel->ChB_Slider->value(), 0);
        QVERIFY(!panel->nosend);
        QCOMPARE(panel.logMessages(), log + QStringList{QStringLiteral("OFF - Nothing sent, Q7 not connected")});
        QVERIFY(panel.dialogs.boxes.isEmpty());
        // Said on the window itself, where the user looks after pressing OFF.
        QCOMPARE(panel->status->text(), QStringLiteral("OFF: nothing sent, not connected"));
        auto *status = qobject_cast<FitLabel *>(panel->status);
        QVERIFY(status);
        QCOMPARE(status->shownText(), status->text());
    }

    void captions_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("c");
        QTest::addColumn<bool>("dShown");
        QTest::addColumn<QStringList>("d");
        const QStringList noD{"", "", ""};
        const QStringList pulseFeel{"Pulse Feel", "Smooth", "Hard"};
        QTest::newRow("Pulse") << 0 << QStringList{"Pulse Rate", "Slow", "Fast"} << true << pulseFeel;
        QTest::newRow("Bounce") << 1 << QStringList{"Bounce Rate", "Slow", "Fast"} << true << pulseFeel;
        QTest::newRow("Continous") << 2 << QStringList{"Pulse Feel", "Smooth", "Hard"} << false << noD;
        QTest::newRow("A Split") << 3 << QStringList{"B Pulse Rate", "Slow", "Fast"} << true << pulseFeel;
        QTest::newRow("B Split") << 4 << QStringList{"A Pulse Rate", "Slow", "Fast"} << true << pulseFeel;
        QTest::newRow("Wave") << 5 << QStringList{"Flow", "Fast", "Slow"} << true
                              << QStringList{"Granularity", "Soft", "Harsh"};
        QTest::newRow("Waterfall") << 6 << QStringList{"Flow", "Fast", "Slow"} << true
                                   << QStringList{"Granularity", "Soft", "Harsh"};
        QTest::newRow("Squeeze") << 7 << QStringList{"Pulse Speed", "Fast", "Slow"} << true
                                 << QStringList{"Feel", "Soft", "Harsh"};
        QTest::newRow("Milk") << 8 << QStringList{"Pulse Speed", "Fast", "Slow"} << true
                              << QStringList{"Feel", "Soft", "Harsh"};
        QTest::newRow("Throb") << 9 << QStringList{"Range", "Fast", "Slow"} << false << noD;
        QTest::newRow("Thrust") << 10 << QStringList{"Range", "Fast", "Slow"} << false << noD;
        QTest::newRow("Random") << 11 << QStringList{"Range", "Short", "Long"} << true << pulseFeel;
        QTest::newRow("Step") << 12 << QStringList{"Step Size", "Short", "Long"} << true << pulseFeel;
        QTest::newRow("Training") << 13 << QStringList{"Jump size", "Short", "Long"} << true << pulseFeel;
    }

    void captions()
    {
        QFETCH(int, row);
        QFETCH(QStringList, c);
        QFETCH(bool, dShown);
        QFETCH(QStringList, d);
        Panel panel;
        panel->chC_Slider->setValue(33);
        panel->chD_Slider->setValue(44);
        // Come from a mode with the other D row, so that showing and hiding both happen.
        panel->mode->setCurrentIndex(dShown ? 2 : 0);
        QCOMPARE(panel->ChD_groupbox->isHidden(), dShown);

        panel->mode->setCurrentIndex(row);
        QCOMPARE(panel->mode->currentIndex(), row);
        QCOMPARE((QStringList{panel->CLabel->text(), panel->clow->text(), panel->Chigh->text()}), c);
        QCOMPARE((QStringList{panel->DLabel->text(), panel->Dlow->text(), panel->Dhigh->text()}), d);
        for (QWidget *part : std::initializer_list<QWidget *>{panel->chD_Slider, panel->ChD_Display,
                                                              panel->ChD_groupbox})
            QCOMPARE(part->isHidden(), !dShown);
        // What the mode table does not touch.
        QVERIFY(!panel->CHC_Groupbox->isHidden());
        QCOMPARE(panel->chC_Slider->value(), 33);
        QCOMPARE(panel->chD_Slider->value(), 44);
        QCOMPARE(panel->chC_Slider->minimum(), 2);
        QCOMPARE(panel->chD_Slider->maximum(), 98);
        QCOMPARE(panel->CHC_Groupbox->title(), QString());
        QCOMPARE(panel->ChD_groupbox->title(), QString());
        QCOMPARE(panel->ChannelAGroup->title(), panel->ChannelALabel);
        QCOMPARE(panel->ChannelBGroup->title(), panel->ChannelBLabel);
    }

    // Clicking into these controls gives them the focus only for a moment; a level
    // slider, which has no such handler, keeps it (so the click really does focus).
    void focus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("chC_Slider") << "chC_Slider" << false;
        QTest::newRow("chD_Slider") << "chD_Slider" << false;
        QTest::newRow("ChA_Display") << "ChA_Display" << false;
        QTest::newRow("ChA_Slider") << "ChA_Slider" << true;
    }

    void focus()
    {
        QFETCH(QString, control);
        QFETCH(bool, keeps);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        QVERIFY(showActive(*panel));
        auto *widget = panel->findChild<QWidget *>(control);
        QVERIFY(widget);
        // The focus elsewhere (as the window was shown it went to the first slider), so the
        // click is what brings it.
        panel->OpenSerial->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(panel->OpenSerial->hasFocus());
        QSignalSpy focusChanges(qApp, &QApplication::focusChanged);

        const auto *slider = qobject_cast<QSlider *>(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, slider ? handleRect(slider).center() : widget->rect().center());

        QVERIFY(QTest::qWaitFor([&] {
            for (const QList<QVariant> &change : focusChanges) {
                if (change.at(1).value<QWidget *>() == widget)
                    return true;
            }
            return false;
        }));
        if (keeps) {
            processEventsFor(100);
            QVERIFY(widget->hasFocus());
        } else {
            QTRY_VERIFY(!widget->hasFocus());
            QCOMPARE(QApplication::focusWidget(), panel.window.get());
        }
        // Clicking on the handle moves nothing.
        QCOMPARE(sent(panel), QStringList{"Tx:K"});
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
