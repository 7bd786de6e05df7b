// The controls in motion, driven as a person drives them: a button held in a slider's
// track, a thumb held and dragged, the wheel over every control, Escape with the focus
// where it really is, a reply arriving mid-drag. What counts is what reached the unit.
#include "LinkedPanel.h"
#include "SliderGeometry.h"

#include "AboutWindow.h"
#include "ActivityWindow.h"
#include "Dialogs.h"
#include "LevelSlider.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <optional>

using namespace travin;
using namespace travin::test;

namespace {

// Levels 40 and 40, C and D at 50, mode 0, low power.
const QByteArray kForty = "700:80:80:100:100:0:L:0:1.04\n";

QStringList sent(const Panel &panel)
{
    return panel.logMessages().filter(QRegularExpression(QStringLiteral("^Tx:")));
}

bool ready(LinkedPanel &link)
{
    if (!link.simStarted || !link.connectAndSettle())
        return false;
    MainWindow &window = *link.panel;
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// A key as the keyboard gives it: to the window that has the focus, through the
// shortcuts, then to whatever widget holds the focus.
void pressKey(Qt::Key key)
{
    QTest::keyClick(static_cast<QWidget *>(nullptr), key);
}

// One turn of the wheel with the pointer resting on the control (at its centre unless
// the hand is elsewhere on it).
void turnWheel(QWidget *control, QPoint angle, std::optional<QPoint> pointer = {})
{
    const QPoint at = pointer.value_or(control->rect().center());
    if (!pointer)
        QTest::mouseMove(control, at);
    QWidget *window = control->window();
    QWidget *under = window->childAt(control->mapTo(window, at));
    QVERIFY(under == control || control->isAncestorOf(under));
    QWheelEvent event(under->mapFrom(window, control->mapTo(window, at)), control->mapToGlobal(at), QPoint(),
                      angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &event);
}

QString command(QChar letter, int value)
{
    return QStringLiteral("Tx:") + letter + QString::number(value);
}

} // namespace

class TestMotion : public QObject
{
    Q_OBJECT

private slots:
    // How long a hold has to last here for Qt's own slider to page again and again. The
    // delay before it repeats is QAbstractSlider's own (no style hint sets it), so it is
    // measured on a plain slider: the time to its second repeat, and one repeat more.
    void initTestCase()
    {
        QSlider reference(Qt::Horizontal);
        reference.setRange(0, 100);
        reference.setPageStep(5);
        reference.resize(272, 23);
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        const QPoint at = trackPoint(&reference, +1);
        QElapsedTimer held;
        QTest::mousePress(&reference, Qt::LeftButton, {}, at);
        held.start();
        QCOMPARE(reference.value(), 5);
        QVERIFY(QTest::qWaitFor([&] { return reference.value() >= 10; }, 10000));
        const qint64 firstRepeat = held.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return reference.value() >= 15; }, 10000));
        const qint64 secondRepeat = held.elapsed();
        m_holdMs = int(2 * secondRepeat - firstRepeat);
        QTest::mouseRelease(&reference, Qt::LeftButton, {}, at);
    }

    void trackPressPagesOnce_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("command");
        // Every slider takes the press on one path; a level and a parameter, each way.
        QTest::newRow("A, right of the thumb") << "ChA_Slider" << +1 << "A45";
        QTest::newRow("D, left of the thumb") << "chD_Slider" << -1 << "D45";
    }

    // One page step at the press; holding the button does nothing more, and the release
    // sends nothing.
    void trackPressPagesOnce()
    {
        QFETCH(QString, slider);
        QFETCH(int, side);
        QFETCH(QString, command);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.reply(kForty));
        auto *control = panel->findChild<LevelSlider *>(slider);
        QVERIFY(control);
        const QPoint at = trackPoint(control, side);

        QTest::mousePress(control, Qt::LeftButton, {}, at);
        const QStringList once{"Tx:K", "Tx:" + command};
        QCOMPARE(sent(panel), once);
        processEventsFor(m_holdMs);
        QCOMPARE(sent(panel), once);
        QTest::mouseRelease(control, Qt::LeftButton, {}, at);
        processEventsFor(100);

        QCOMPARE(sent(panel), once);
        QCOMPARE(QStringLiteral("Tx:%1%2").arg(command.at(0)).arg(control->value()), once.last());
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", command.toLatin1()}));
    }

    void offWhileHeld_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<bool>("thumb");
        QTest::addColumn<bool>("escape"); // else kill() is reached some other way
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("value");
        // Thumb or track, Escape or another route, a level (to 0) or a parameter (kept):
        // each pair of these once.
        const QStringList offOnly{"Tx:K", "Tx:K"};
        QTest::newRow("A thumb dragged, Escape") << "ChA_Slider" << true << true << offOnly << 0;
        QTest::newRow("B track held, other route")
            << "ChB_Slider" << false << false << QStringList{"Tx:K", "Tx:B45", "Tx:K"} << 0;
        QTest::newRow("C thumb dragged, other route") << "chC_Slider" << true << false << offOnly << 50;
        QTest::newRow("D track held, Escape")
            << "chD_Slider" << false << true << QStringList{"Tx:K", "Tx:D55", "Tx:K"} << 55;
    }

    // OFF lets go of the slider under the hand: nothing from that press follows the K,
    // neither Qt's auto-repeat nor the release, and the next press works as usual.
    void offWhileHeld()
    {
        QFETCH(QString, slider);
        QFETCH(bool, thumb);
        QFETCH(bool, escape);
        QFETCH(QStringList, expected);
        QFETCH(int, value);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.reply(kForty));
        auto *control = panel->findChild<LevelSlider *>(slider);
        QVERIFY(control);

        const QPoint start = thumb ? handleRect(control).center() : trackPoint(control, +1);
        QTest::mousePress(control, Qt::LeftButton, {}, start);
        if (thumb) {
            QTest::mouseMove(control, start + QPoint(40, 0));
            QVERIFY(control->isSliderDown());
        }
        QVERIFY(link.lineFree());
        if (escape)
            pressKey(Qt::Key_Escape);
        else
            panel->kill();
        QCOMPARE(sent(panel), expected);

        // The hand goes on as if nothing happened, then lets go.
        processEventsFor(m_holdMs);
        if (thumb)
            QTest::mouseMove(control, start + QPoint(80, 0));
        QTest::mouseRelease(control, Qt::LeftButton, {}, start + QPoint(thumb ? 80 : 0, 0));
        processEventsFor(100);

        QCOMPARE(sent(panel), expected);
        QCOMPARE(control->value(), value);
        QCOMPARE(control->sliderPosition(), value);
        QVERIFY(!control->isSliderDown());
        QVERIFY(!control->isHeld());
        QByteArrayList atUnit;
        for (const QString &line : expected)
            atUnit << line.mid(3).toLatin1();
        QTRY_COMPARE(link.commands(), atUnit);
        QCOMPARE(link.sim.receivedLines().last(), QByteArray("K"));

        // A new press is the user's again.
        const QPoint next = trackPoint(control, +1);
        QTest::mouseClick(control, Qt::LeftButton, {}, next);
        QCOMPARE(sent(panel), expected + QStringList{command(slider.at(2).toUpper(), value + 5)});
    }

    // The link can drop under a held thumb (the unit unplugged); the disabled slider never
    // sees the release, so it lets go by itself, and the next connection finds it free.
    void linkLostWhileHeld()
    {
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.reply(kForty));
        LevelSlider *slider = panel->ChA_Slider;
        const QPoint grab = handleRect(slider).center();
        QTest::mousePress(slider, Qt::LeftButton, {}, grab);
        QTest::mouseMove(slider, grab + QPoint(60, 0));

        link.sim.vanish();
        QTRY_VERIFY(!panel->LocalConnection);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, grab + QPoint(60, 0));
        QVERIFY(!slider->isSliderDown());
        QVERIFY(!slider->isHeld());
        QCOMPARE(slider->sliderPosition(), 40);
        QCOMPARE(sent(panel), QStringList{"Tx:K"});

        QVERIFY(link.sim.start(link.dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")));
        QVERIFY(link.connectAndSettle());
        QVERIFY(link.reply("700:20:0:100:100:0:L:0:1.04\n"));
        QCOMPARE(slider->value(), 10);
        QCOMPARE(slider->sliderPosition(), 10);
        QTest::mouseClick(slider, Qt::LeftButton, {}, trackPoint(slider, +1));
        QCOMPARE(sent(panel).last(), QStringLiteral("Tx:A15"));
    }

    void wheel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QList<QPoint>>("turns");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("after"); // slider value or selected row
        const QPoint up(0, 120);
        const QPoint down(0, -120);
        QTest::newRow("A one notch up") << "ChA_Slider" << QList<QPoint>{up} << QStringList{"Tx:A41"} << 41;
        QTest::newRow("A one notch down") << "ChA_Slider" << QList<QPoint>{down} << QStringList{"Tx:A39"} << 39;
        QTest::newRow("B fine wheel, four quarter notches")
            << "ChB_Slider" << QList<QPoint>(4, QPoint(0, 30)) << QStringList{"Tx:B41"} << 41;
        QTest::newRow("B fine wheel, three quarter notches")
            << "ChB_Slider" << QList<QPoint>(3, QPoint(0, 30)) << QStringList{} << 40;
        QTest::newRow("B fine wheel, there and back")
            << "ChB_Slider" << QList<QPoint>{{0, 90}, {0, -90}} << QStringList{} << 40;
        QTest::newRow("C two notches in one event")
            << "chC_Slider" << QList<QPoint>{{0, 240}} << QStringList{"Tx:C52"} << 52;
        QTest::newRow("D tilted to the right")
            << "chD_Slider" << QList<QPoint>{{-120, 0}} << QStringList{"Tx:D51"} << 51;
        QTest::newRow("power, closed") << "power" << QList<QPoint>{down} << QStringList{} << 0;
        QTest::newRow("mode, closed") << "mode" << QList<QPoint>{down, down} << QStringList{} << 0;
    }

    // A notch is one step on a slider whatever the desktop's scroll setting; the wheel
    // over a closed pop-up menu, the pointer merely resting there, picks nothing.
    void wheel()
    {
        QFETCH(QString, control);
        QFETCH(QList<QPoint>, turns);
        QFETCH(QStringList, commands);
        QFETCH(int, after);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.reply(kForty));
        auto *widget = panel->findChild<QWidget *>(control);
        QVERIFY(widget);

        for (const QPoint &turn : turns)
            turnWheel(widget, turn);

        QCOMPARE(sent(panel), QStringList{"Tx:K"} + commands);
        if (auto *slider = qobject_cast<QSlider *>(widget))
            QCOMPARE(slider->value(), after);
        else
            QCOMPARE(qobject_cast<QComboBox *>(widget)->currentIndex(), after);
        QByteArrayList atUnit{"K"};
        for (const QString &line : commands)
            atUnit << line.mid(3).toLatin1();
        QTRY_COMPARE(link.commands(), atUnit);
    }

    void wheelOverClosedPortList()
    {
        Panel panel({{QStringLiteral("ttyA"), QStringLiteral("/dev/null-a"), {}},
                     {QStringLiteral("ttyB"), QStringLiteral("/dev/null-b"), {}}});
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.window.get()));
        QVERIFY(panel->serialportlist->isEnabled());
        turnWheel(panel->serialportlist, QPoint(0, -120));
        QCOMPARE(panel->serialportlist->currentIndex(), 0);
    }

    void heldThumb_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("dragTo");
        QTest::addColumn<QByteArrayList>("replies");
        QTest::addColumn<bool>("wheelAndKeys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("onRelease");
        QTest::newRow("A, a reply of 20 while held at 37")
            << "ChA_Slider" << 37 << QByteArrayList{"700:40:0:100:100:0:L:0:1.04\n"} << false << "20%"
            << QStringList{"Tx:A37"};
        QTest::newRow("A, two replies while held")
            << "ChA_Slider" << 37 << QByteArrayList{"700:40:0:100:100:0:L:0:1.04\n", "700:0:0:100:100:0:L:0:1.04\n"}
            << false << "OFF" << QStringList{"Tx:A37"};
        // The value is the person's: the release sends it, whatever the unit said meanwhile.
        QTest::newRow("A, the unit reports where the hand is")
            << "ChA_Slider" << 37 << QByteArrayList{"700:74:0:100:100:0:L:0:1.04\n"} << false << "37%"
            << QStringList{"Tx:A37"};
        QTest::newRow("A, wheel and keys while held")
            << "ChA_Slider" << 37 << QByteArrayList{} << true << "OFF" << QStringList{"Tx:A37"};
        QTest::newRow("C, a reply of 60 while held at 70")
            << "chC_Slider" << 70 << QByteArrayList{"700:0:0:120:100:0:L:0:1.04\n"} << false << "60"
            << QStringList{"Tx:C70"};
    }

    // Nothing moves a thumb from under the hand: a reply shows the unit's value in the
    // display only, the wheel and the keys wait, and the release sends where the hand is.
    void heldThumb()
    {
        QFETCH(QString, slider);
        QFETCH(int, dragTo);
        QFETCH(QByteArrayList, replies);
        QFETCH(bool, wheelAndKeys);
        QFETCH(QString, shown);
        QFETCH(QStringList, onRelease);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.reply("700:0:0:100:100:0:L:0:1.04\n"));
        auto *control = panel->findChild<LevelSlider *>(slider);
        QVERIFY(control);
        QLineEdit *display = control == panel->ChA_Slider ? panel->ChA_Display : panel->ChC_Display;

        const QPoint grab = handleRect(control).center();
        const QPoint hand = grab + QPoint(handleLeftAt(control, dragTo) - handleLeftAt(control, control->value()), 0);
        QTest::mousePress(control, Qt::LeftButton, {}, grab);
        QTest::mouseMove(control, hand);
        QCOMPARE(control->sliderPosition(), dragTo);

        for (const QByteArray &reply : replies)
            QVERIFY(link.reply(reply));
        if (wheelAndKeys) {
            turnWheel(control, QPoint(0, 120), hand);
            for (const Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown})
                QTest::keyClick(control, key);
        }
        QCOMPARE(display->text(), shown);
        QCOMPARE(control->sliderPosition(), dragTo);
        QVERIFY(control->isSliderDown());
        QCOMPARE(sent(panel), QStringList{"Tx:K"});

        QTest::mouseRelease(control, Qt::LeftButton, {}, hand);
        QCOMPARE(sent(panel), QStringList{"Tx:K"} + onRelease);
        QCOMPARE(control->value(), dragTo);
        QByteArrayList atUnit{"K"};
        for (const QString &line : onRelease)
            atUnit << line.mid(3).toLatin1();
        QTRY_COMPARE(link.commands(), atUnit);
        QTRY_COMPARE(display->text(), control == panel->ChA_Slider ? QStringLiteral("37%") : QStringLiteral("70"));
    }

    void escape_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("closes"); // the window it was pressed in closes after OFF
        QTest::newRow("as the window opened") << "" << false;
        QTest::newRow("on a level slider") << "ChA_Slider" << false;
        QTest::newRow("after a click on chC_Slider") << "chC_Slider" << false;
        QTest::newRow("after a click on ChA_Display") << "ChA_Display" << false;
        QTest::newRow("on the Connect button") << "OpenSerial" << false;
        QTest::newRow("in the Session Player window") << "SessionPlayer" << false;
        QTest::newRow("in the Activity Log window") << "Activity" << false; // its Copy
        QTest::newRow("in the open mode menu") << "mode" << false; // its list closes
        QTest::newRow("in a message box") << "message box" << true;
        QTest::newRow("in a file dialog") << "file dialog" << true;
        QTest::newRow("in the About window") << "About" << true;
    }

    // Escape is OFF wherever the focus is, first, then what Escape usually does there (an
    // open pop-up menu closes, picking nothing; a box or dialog closes; the Activity Log
    // copies); a held Escape key is one OFF.
    void escape()
    {
        QFETCH(QString, focus);
        QFETCH(bool, closes);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.reply(kForty));
        QWidget *active = panel.window.get();
        WidgetDialogs dialogs;
        bool answered = false;
        if (focus == QStringLiteral("SessionPlayer")) {
            panel->FileSessionPlayer();
            active = panel->sessionPlayer();
        } else if (focus == QStringLiteral("Activity")) {
            panel->ViewActivity();
            active = panel->existingActivity();
            QGuiApplication::clipboard()->clear();
        } else if (focus == QStringLiteral("message box")) {
            dialogs.alert(panel.window.get(), QStringLiteral("A message"));
            active = panel->findChild<QMessageBox *>();
        } else if (focus == QStringLiteral("file dialog")) {
            dialogs.openFileName(panel.window.get(), sessionFileRequest(QStringLiteral("Load"), QStringLiteral("Load")),
                                 [&answered](const QString &path) {
                                     QVERIFY(path.isEmpty());
                                     answered = true;
                                 });
            // It opens once its folder has answered, looked at off the window's thread.
            QTRY_VERIFY((active = panel->findChild<QFileDialog *>()));
        } else if (focus == QStringLiteral("About")) {
            panel->HelpABout();
            active = panel->aboutWindow();
        } else if (!focus.isEmpty()) {
            auto *widget = panel->findChild<QWidget *>(focus);
            QVERIFY(widget);
            if (widget == panel->mode) {
                QTest::mouseClick(widget, Qt::LeftButton);
                QTRY_VERIFY(QApplication::activePopupWidget());
            } else if (auto *slider = qobject_cast<QSlider *>(widget))
                QTest::mouseClick(widget, Qt::LeftButton, {}, handleRect(slider).center());
            else if (widget == panel->OpenSerial)
                widget->setFocus(Qt::TabFocusReason);
            else
                QTest::mouseClick(widget, Qt::LeftButton);
            processEventsFor(50);
        }
        QVERIFY(active);
        QVERIFY(QTest::qWaitForWindowExposed(active));
        if (!QApplication::activePopupWidget()) {
            active->activateWindow();
            QTRY_COMPARE(QGuiApplication::focusWindow(), active->windowHandle());
        }
        QCOMPARE(sent(panel), QStringList{"Tx:K"});

        QPointer<QWidget> alive(active);
        // The key goes where a person's would: to the window that really has the focus
        // (the open list's own, while the mode menu is open); once a box has closed under
        // the held key, to the window that has it then.
        QPointer<QWindow> pressedIn = QGuiApplication::focusWindow();
        QVERIFY(pressedIn);
        const auto target = [&]() -> QWindow * {
            if (pressedIn && pressedIn->isVisible())
                return pressedIn;
            return QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : panel->windowHandle();
        };
        QTest::simulateEvent(target(), true, Qt::Key_Escape, {}, QString(), false);
        QCOMPARE(sent(panel), (QStringList{"Tx:K", "Tx:K"})); // OFF first
        for (int i = 0; i < 3; ++i)
            QTest::simulateEvent(target(), true, Qt::Key_Escape, {}, QString(), true);
        QTest::simulateEvent(target(), false, Qt::Key_Escape, {}, QString(), false);

        QCOMPARE(sent(panel), (QStringList{"Tx:K", "Tx:K"}));
        QCOMPARE(panel->ChA_Slider->value(), 0);
        QCOMPARE(panel->mode->currentIndex(), 0);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(panel->LocalConnection);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K"}));
        if (closes)
            QTRY_VERIFY(!alive || !alive->isVisible());
        else
            QVERIFY(alive && alive->isVisible());
        if (focus == QStringLiteral("file dialog"))
            QCOMPARE(answered, true);
        if (focus == QStringLiteral("Activity"))
            QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("Tx:K")));
        if (alive && active != panel.window.get())
            alive->close();
    }

    // The OFF button acts as it goes down; letting it up does nothing more.
    void offButtonActsOnPress()
    {
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.reply(kForty));

        QTest::mousePress(panel->BevelButton1, Qt::LeftButton);
        QCOMPARE(sent(panel), (QStringList{"Tx:K", "Tx:K"}));
        QCOMPARE(panel->ChB_Slider->value(), 0);
        QTest::mouseRelease(panel->BevelButton1, Qt::LeftButton);
        QCOMPARE(sent(panel), (QStringList{"Tx:K", "Tx:K"}));
        QVERIFY(!panel->nosend);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K"}));
    }

private:
    int m_holdMs = 1000;
};

QTEST_MAIN(TestMotion)
#include "tst_motion.moc"
