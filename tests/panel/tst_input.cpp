// What the user's hands do, against what reaches the unit: keys held and repeated on each
// slider with OFF in between, OFF through open pop-ups, menus and dialogs, and sliders
// that vanish or go grey under the hand. Real events, the focus where it really is.
#include "LinkedPanel.h"
#include "SliderGeometry.h"

#include "LevelSlider.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>

using namespace travin;
using namespace travin::test;

namespace {

// Levels 40 and 40, C and D at 50, mode 0, low power.
const QByteArray kForty = "700:80:80:100:100:0:L:0:1.04\n";

bool ready(LinkedPanel &link)
{
    if (!link.simStarted || !link.connectAndSettle())
        return false;
    MainWindow &window = *link.panel;
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window) && link.reply(kForty);
}

// A key event as the window system hands it to the widget with the focus, at a moment
// in milliseconds: through the shortcuts first, as QTest does, but with a time of its own.
void keyEvent(QWidget *widget, Qt::Key code, bool press, bool marked, ulong time)
{
    if (press && qt_sendShortcutOverrideEvent(widget, time, code, Qt::NoModifier, QString(), marked))
        return;
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, code, Qt::NoModifier, QString(), marked);
    event.setTimestamp(time);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
}

// How a held key's repeats arrive: marked as repeats, or, from some X servers, unmarked
// as more presses, or as a release and a press at the same moment.
enum class Repeats { Marked, Presses, Pairs };

void wheelNotchUp(QWidget *control)
{
    const QPoint at = control->rect().center();
    QWheelEvent event(at, control->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &event);
}

QMenu *fileMenu(MainWindow &window)
{
    return window.findChild<QMenu *>(QStringLiteral("FileMenu"));
}

// Opens a pop-up or menu as a person does, with a click.
void openByClick(MainWindow &window, const QString &what)
{
    if (what == QStringLiteral("File menu")) {
        QMenuBar *bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu(window)->menuAction()).center());
    } else {
        QTest::mouseClick(window.findChild<QComboBox *>(what), Qt::LeftButton);
    }
}

} // namespace

class TestInput : public QObject
{
    Q_OBJECT

private slots:
    void heldKeys_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("presses");  // each pressed and released
        QTest::addColumn<int>("repeats");  // then pressed once more and held this long
        QTest::addColumn<int>("offAfter"); // OFF clicked after this many repeats (-1: none)
        QTest::addColumn<Repeats>("repeatsAs");
        QTest::addColumn<QByteArrayList>("wire");
        QTest::addColumn<int>("value");

        QTest::newRow("A Right, one press") << "ChA_Slider" << int(Qt::Key_Right) << 1 << 0 << -1
                                            << Repeats::Marked << QByteArrayList{"A41"} << 41;
        QTest::newRow("A Right held: repeats raise nothing")
            << "ChA_Slider" << int(Qt::Key_Right) << 0 << 5 << -1 << Repeats::Marked << QByteArrayList{"A41"} << 41;
        QTest::newRow("A PageUp held: one page") << "ChA_Slider" << int(Qt::Key_PageUp) << 0 << 8 << -1
                                                 << Repeats::Marked << QByteArrayList{"A45"} << 45;
        QTest::newRow("A PageUp pressed three times")
            << "ChA_Slider" << int(Qt::Key_PageUp) << 3 << 0 << -1 << Repeats::Marked << QByteArrayList{"A45", "A50", "A55"} << 55;
        QTest::newRow("A End refused") << "ChA_Slider" << int(Qt::Key_End) << 1 << 3 << -1 << Repeats::Marked << QByteArrayList{}
                                       << 40;
        QTest::newRow("A Home held") << "ChA_Slider" << int(Qt::Key_Home) << 0 << 3 << -1 << Repeats::Marked << QByteArrayList{"A0"}
                                     << 0;
        QTest::newRow("A Right held, OFF, repeats")
            << "ChA_Slider" << int(Qt::Key_Right) << 0 << 4 << 1 << Repeats::Marked << QByteArrayList{"A41", "K"} << 0;
        QTest::newRow("B PageDown held, OFF first")
            << "ChB_Slider" << int(Qt::Key_PageDown) << 0 << 4 << 0 << Repeats::Marked << QByteArrayList{"B35", "K"} << 0;
        QTest::newRow("B Left, two presses") << "ChB_Slider" << int(Qt::Key_Left) << 2 << 0 << -1
                                             << Repeats::Marked << QByteArrayList{"B39", "B38"} << 38;
        QTest::newRow("A PageUp held, repeats as presses")
            << "ChA_Slider" << int(Qt::Key_PageUp) << 0 << 8 << -1 << Repeats::Presses << QByteArrayList{"A45"} << 45;
        QTest::newRow("B Right held, repeats as pairs, OFF")
            << "ChB_Slider" << int(Qt::Key_Right) << 0 << 4 << 2 << Repeats::Pairs << QByteArrayList{"B41", "K"} << 0;
        QTest::newRow("D Right held, repeats as presses, OFF")
            << "chD_Slider" << int(Qt::Key_Right) << 0 << 4 << 2 << Repeats::Presses << QByteArrayList{"D51", "D52", "D53", "K"}
            << 53;
        QTest::newRow("A PageUp held, repeats as pairs")
            << "ChA_Slider" << int(Qt::Key_PageUp) << 0 << 6 << -1 << Repeats::Pairs << QByteArrayList{"A45"} << 45;
        QTest::newRow("C Left held, repeats as pairs")
            << "chC_Slider" << int(Qt::Key_Left) << 0 << 2 << -1 << Repeats::Pairs << QByteArrayList{"C49", "C48", "C47"}
            << 47;
        QTest::newRow("C Right held: repeats sweep")
            << "chC_Slider" << int(Qt::Key_Right) << 0 << 3 << -1 << Repeats::Marked << QByteArrayList{"C51", "C52", "C53", "C54"}
            << 54;
        QTest::newRow("C PageUp held, OFF after two repeats")
            << "chC_Slider" << int(Qt::Key_PageUp) << 0 << 5 << 2 << Repeats::Marked << QByteArrayList{"C55", "C60", "C65", "K"} << 65;
        QTest::newRow("C End held") << "chC_Slider" << int(Qt::Key_End) << 0 << 2 << -1 << Repeats::Marked << QByteArrayList{"C98"}
                                    << 98;
        QTest::newRow("D Left held: repeats sweep")
            << "chD_Slider" << int(Qt::Key_Left) << 0 << 2 << -1 << Repeats::Marked << QByteArrayList{"D49", "D48", "D47"} << 47;
        QTest::newRow("D Left held, OFF first")
            << "chD_Slider" << int(Qt::Key_Left) << 0 << 3 << 0 << Repeats::Marked << QByteArrayList{"D49", "K"} << 49;
    }

    // A and B take one step per press, never one per repeat; C and D follow a held key,
    // until OFF: from then on the key does nothing until it is let go and pressed again.
    void heldKeys()
    {
        QFETCH(QString, slider);
        QFETCH(int, code);
        QFETCH(int, presses);
        QFETCH(int, repeats);
        QFETCH(int, offAfter);
        QFETCH(Repeats, repeatsAs);
        QFETCH(QByteArrayList, wire);
        QFETCH(int, value);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        auto *control = panel->findChild<LevelSlider *>(slider);
        QVERIFY(control);
        ulong time = 1000;
        if (control->kind() == LevelSlider::Kind::Level) {
            // A click on the thumb gives the slider the focus and moves nothing.
            QTest::lastMouseTimestamp = int(time);
            QTest::mouseClick(control, Qt::LeftButton, {}, handleRect(control).center());
            QTRY_COMPARE(QApplication::focusWidget(), control);
        }
        // C and D give the focus away on this panel: their keys go to them directly.
        auto target = [control] {
            return control->kind() == LevelSlider::Kind::Level ? QApplication::focusWidget() : control;
        };
        const auto k = Qt::Key(code);

        // The events' times are tens of milliseconds apart: the line has long carried each
        // command before the next press comes.
        for (int i = 0; i < presses; ++i) {
            QVERIFY(link.lineFree());
            keyEvent(target(), k, true, false, time += 300);
            keyEvent(target(), k, false, false, time += 80);
        }
        if (repeats > 0 || offAfter >= 0) {
            QVERIFY(link.lineFree());
            keyEvent(target(), k, true, false, time += 300);
            time += 500;
            for (int i = 0; i < repeats; ++i) {
                QVERIFY(link.lineFree());
                if (i == offAfter) {
                    // On the keys' clock, as the window system stamps every event.
                    QTest::lastMouseTimestamp = int(time);
                    QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
                }
                QVERIFY(link.lineFree());
                time += 40;
                if (repeatsAs == Repeats::Pairs)
                    keyEvent(target(), k, false, false, time);
                keyEvent(target(), k, true, repeatsAs == Repeats::Marked, time);
            }
            keyEvent(target(), k, false, false, time += 40);
        }

        QByteArrayList expected{"K"};
        expected += wire;
        QTRY_COMPARE(link.commands(), expected);
        QCOMPARE(control->value(), value);
        // The held key ended at OFF before any widget moved, not only at the gate.
        QCOMPARE(panel.logMessages().filter(QStringLiteral("Refused")), QStringList());

        // Pressed again after OFF, the key is the user's again.
        if (offAfter >= 0) {
            keyEvent(target(), Qt::Key_Right, true, false, time += 300);
            keyEvent(target(), Qt::Key_Right, false, false, time += 80);
            expected << QByteArray(1, slider.at(2).toUpper().toLatin1()) + QByteArray::number(value + 1);
            QTRY_COMPARE(link.commands(), expected);
        }
    }

    // An arrow held on a button moves the focus on with its first press; its repeats must
    // not go on to sweep the slider the focus landed on.
    void repeatsStayWithTheirControl()
    {
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        panel->RecordButton->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), panel->RecordButton);
        ulong time = 1000;
        keyEvent(QApplication::focusWidget(), Qt::Key_Right, true, false, time);
        QWidget *landed = QApplication::focusWidget();
        QVERIFY(landed != panel->RecordButton);
        for (int i = 0; i < 5; ++i)
            keyEvent(QApplication::focusWidget(), Qt::Key_Right, true, true, time += 40);
        keyEvent(QApplication::focusWidget(), Qt::Key_Right, false, false, time += 40);
        processEventsFor(50);
        QCOMPARE(link.commands(), QByteArrayList{"K"});
        // Pressed on the control it landed on, the key is that control's.
        keyEvent(landed, Qt::Key_Right, true, false, time += 300);
        keyEvent(landed, Qt::Key_Right, false, false, time += 80);
        QTRY_COMPARE(link.commands().size(), 2);
    }

    void offThroughPopup_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<bool>("escape"); // else a click on OFF
        for (const char *popup : {"mode", "power", "File menu"}) {
            QTest::addRow("%s, click on OFF", popup) << popup << false;
            QTest::addRow("%s, Escape", popup) << popup << true;
        }
    }

    // The first click on OFF, or the first Escape, sends K and closes what is open, picking
    // nothing; the menu bar is left as if no menu had been opened.
    void offThroughPopup()
    {
        QFETCH(QString, popup);
        QFETCH(bool, escape);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        openByClick(*panel, popup);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(link.commands(), QByteArrayList{"K"});

        if (escape)
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
        else
            QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);

        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K"}));
        QCOMPARE(panel->mode->currentIndex(), 0);
        QCOMPARE(panel->power->currentIndex(), 0);
        QCOMPARE(panel->menuBar()->activeAction(), nullptr);
        QVERIFY(!panel->menuBar()->hasFocus());

        // Nothing is left in the way: the next Escape is OFF again.
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K", "K"}));
    }

    void offWithWindowOpen_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *window : {"message box", "file dialog", "About", "Activity Log"})
            QTest::addRow("%s, click on OFF", window) << window;
    }

    // A box or dialog blocks nothing: OFF on the main window works under it, and it stays
    // open. (Escape in each of them: the motion tests' table of where Escape is pressed.)
    void offWithWindowOpen()
    {
        QFETCH(QString, window);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        WidgetDialogs dialogs;
        bool answered = false;
        if (window == QStringLiteral("message box")) {
            dialogs.alert(panel.window.get(), QStringLiteral("A message"));
        } else if (window == QStringLiteral("file dialog")) {
            dialogs.openFileName(panel.window.get(), sessionFileRequest(QStringLiteral("Load"), QStringLiteral("Load")),
                                 [&answered](const QString &path) {
                                     QVERIFY(path.isEmpty());
                                     answered = true;
                                 });
        } else if (window == QStringLiteral("About")) {
            panel->HelpABout();
        } else {
            panel->ViewActivity();
            QGuiApplication::clipboard()->clear();
        }
        QWidget *open = nullptr;
        if (window == QStringLiteral("About"))
            open = panel->aboutWindow();
        else if (window == QStringLiteral("Activity Log"))
            open = panel->existingActivity();
        else if (window == QStringLiteral("message box"))
            open = panel->findChild<QMessageBox *>();
        else
            QTRY_VERIFY(open = panel->findChild<QFileDialog *>()); // opens once its folder has answered
        QVERIFY(open);
        open->activateWindow();
        // A box or dialog counts as active while its parent is: wait for the keyboard itself.
        QTRY_COMPARE(QGuiApplication::focusWindow(), open->windowHandle());
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
        QPointer<QWidget> alive(open);

        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);

        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K"}));
        QVERIFY(alive && alive->isVisible());
        if (window == QStringLiteral("file dialog"))
            QVERIFY(!answered);
        if (alive)
            alive->close();
    }

    void fileDialogBoxes_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Record: the replace question") << true;
        QTest::newRow("Load: a name that is not there") << false;
    }

    // The questions a file dialog raises block nothing: with a replay running, the replace
    // question is a box of the dialog's own that leaves OFF within reach, and a name that is
    // not there is no box at all (the reader says so later, in a box that blocks nothing).
    // A click on OFF sends K and ends the replay. Nothing in the dialog can be dragged (a
    // drag's own loop would keep Escape from OFF).
    void fileDialogBoxes()
    {
        QFETCH(bool, save);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QTemporaryDir dir;
        const QString session = dir.filePath(QStringLiteral("long.tsf"));
        QFile file(session);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0.01 K\n0.01 A20\n30 A30\n");
        file.close();
        panel->openSession(session);
        QVERIFY(panel->sessionPlayer() && sessionRead(*panel->sessionPlayer()));
        SessionPlayer &player = *panel->sessionPlayer();
        QTest::mouseClick(player.PlayButton, Qt::LeftButton);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K", "A20"}));

        WidgetDialogs dialogs;
        FileDialogRequest request = sessionFileRequest(QStringLiteral("File"), QStringLiteral("Session"));
        request.folder = dir.path();
        request.suggestedName = save ? QStringLiteral("long.tsf") : QString();
        QString answer = QStringLiteral("none");
        const auto answered = [&answer](const QString &path) { answer = path; };
        if (save)
            dialogs.saveFileName(panel.window.get(), request, answered);
        else
            dialogs.openFileName(panel.window.get(), request, answered);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY(dialog = panel->findChild<QFileDialog *>());
        QTRY_VERIFY(dialog->isVisible());
        for (const QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
            QVERIFY(!view->dragEnabled());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        if (!save) {
            name->clear();
            QTest::keyClicks(name, QStringLiteral("gone.tsf"));
        }
        QTest::keyClick(name, Qt::Key_Return);
        QMessageBox *question = nullptr;
        if (save) {
            QTRY_VERIFY(question = dialog->findChild<QMessageBox *>());
            QTRY_VERIFY(question->isVisible());
        } else {
            QTRY_COMPARE(answer, dir.filePath(QStringLiteral("gone.tsf")));
        }
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);

        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K", "A20", "K"}));
        QCOMPARE(player.state(), SessionPlayer::State::Stopped);
        if (save) {
            // The question still stands, and Yes answers the dialog.
            QVERIFY(question->isVisible());
            QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
            QTRY_COMPARE(answer, session);
        }
    }

    void escapeAfterLostRelease_data()
    {
        QTest::addColumn<QString>("open");
        QTest::newRow("message box") << "message box";
        QTest::newRow("mode list") << "mode";
        QTest::newRow("File menu") << "File menu";
    }

    // Escape closes what it was pressed in, and its release goes nowhere, as when the
    // window it was for is gone before the key comes up: the next Escape is OFF again.
    void escapeAfterLostRelease()
    {
        QFETCH(QString, open);
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QPointer<QWidget> shown;
        if (open == QStringLiteral("message box")) {
            WidgetDialogs().alert(panel.window.get(), QStringLiteral("A message"));
            shown = panel->findChild<QMessageBox *>();
            QVERIFY(shown);
            shown->activateWindow();
            QTRY_COMPARE(QGuiApplication::focusWindow(), shown->windowHandle());
        } else {
            openByClick(*panel, open);
            QTRY_VERIFY(QApplication::activePopupWidget());
            shown = QApplication::activePopupWidget();
        }

        qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyPress, Qt::Key_Escape, {});
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K"}));
        QTRY_VERIFY(!shown || !shown->isVisible());
        panel->activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), panel->windowHandle());

        qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyPress, Qt::Key_Escape, {});
        qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyRelease, Qt::Key_Escape, {});
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K", "K"}));
    }

    // D goes out of sight while its thumb is held (the unit reports a mode without D): the
    // press ends there. Back in sight, a click on the thumb sends nothing and the wheel
    // moves it from where the unit has it.
    void hiddenWhileHeld()
    {
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        LevelSlider *d = panel->chD_Slider;
        const QPoint grab = handleRect(d).center();
        QTest::mousePress(d, Qt::LeftButton, {}, grab);
        QTest::mouseMove(d, grab + QPoint(70, 0));
        QVERIFY(d->isHeld());

        QVERIFY(link.reply("700:80:80:100:100:2:L:0:1.04\n"));
        QVERIFY(!d->isVisible());
        QVERIFY(!d->isHeld());
        QVERIFY(!d->isSliderDown());
        QTest::mouseRelease(panel.window.get(), Qt::LeftButton, {}, d->mapTo(panel.window.get(), grab + QPoint(70, 0)));
        QVERIFY(link.reply(kForty));
        QVERIFY(d->isVisible());
        QCOMPARE(d->sliderPosition(), 50);

        QTest::mouseClick(d, Qt::LeftButton, {}, handleRect(d).center());
        QCOMPARE(panel.logMessages().filter(QStringLiteral("Tx:D")), QStringList());
        wheelNotchUp(d);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "D51"}));
    }

    // The link drops under a held thumb and the slider, disabled, never sees the release:
    // connected again, it takes the wheel at once, and the keys.
    void linkLostUnderTheHand()
    {
        LinkedPanel link;
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        LevelSlider *a = panel->ChA_Slider;
        const QPoint grab = handleRect(a).center();
        QTest::mousePress(a, Qt::LeftButton, {}, grab);
        QTest::mouseMove(a, grab + QPoint(50, 0));

        link.sim.vanish();
        QTRY_VERIFY(!panel->LocalConnection);
        QVERIFY(!a->isHeld());
        QTest::mouseRelease(a, Qt::LeftButton, {}, grab + QPoint(50, 0));
        QVERIFY(link.sim.start(link.dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")));
        QVERIFY(link.connectAndSettle());
        QVERIFY(link.reply(kForty));

        wheelNotchUp(a);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K", "A41"}));
        QTest::mouseClick(a, Qt::LeftButton, {}, handleRect(a).center());
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Right);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K", "A41", "A42"}));
    }
};

QTEST_MAIN(TestInput)
#include "tst_input.moc"
