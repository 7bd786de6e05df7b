// The program from the keyboard alone: Tab through the panel, the menus by their letters
// and F10, F1 for the guide, Ctrl+W for the other windows, Select All in the log. Every
// key goes to the widget that really has the focus.
#include "AboutWindow.h"
#include "ActivityWindow.h"
#include "HelpBoxes.h"
#include "LinkedPanel.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusFrame>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <qpa/qwindowsysteminterface.h>
#include <QSlider>
#include <QtTest>

using namespace travin;
using namespace travin::test;

namespace {

QWidget *focus()
{
    return QApplication::focusWidget();
}

QString focusName()
{
    return focus() ? focus()->objectName() : QStringLiteral("(none)");
}

// One key as the user presses it, to an open menu or else to whatever has the focus,
// and what follows from it.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : focus();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    // Each row starts a panel, brings it to the state by keys, then presses Tab (or
    // Shift+Tab, a negative count) from where the focus is and looks where it lands.
    void tabChain_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("lands");
        QTest::newRow("start-up focus") << "closed" << 0 << "serialportlist";
        QTest::newRow("closed 1") << "closed" << 1 << "OpenSerial";
        QTest::newRow("closed 2, around") << "closed" << 2 << "serialportlist";
        const char *connected[] = {"ChA_Slider", "ChB_Slider", "RecordButton", "chC_Slider",
                                   "chD_Slider", "power", "mode", "OpenSerial", "ChA_Slider"};
        for (int i = 0; i < int(std::size(connected)); ++i)
            QTest::addRow("connected %d", i + 1) << "connected" << i + 1 << connected[i];
        QTest::newRow("connected, Shift+Tab") << "connected" << -1 << "mode";
        QTest::newRow("connected, Shift+Tab twice") << "connected" << -2 << "power";
        const char *recording[] = {"StopButton", "PauseButton", "chC_Slider"};
        for (int i = 0; i < int(std::size(recording)); ++i)
            QTest::addRow("recording %d", i) << "recording" << i << recording[i];
        QTest::newRow("stopped") << "stopped" << 0 << "RecordButton";
    }
    void tabChain()
    {
        QFETCH(QString, state);
        QFETCH(int, tabs);
        QFETCH(QString, lands);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        MainWindow &panel = *link.panel;
        QVERIFY(showActive(&panel));
        QTRY_COMPARE(focusName(), QStringLiteral("serialportlist"));
        QTemporaryDir dir;
        if (state != QStringLiteral("closed")) {
            press(Qt::Key_Tab);
            QCOMPARE(focus(), panel.OpenSerial);
            const int before = link.handled();
            press(Qt::Key_Space);
            QVERIFY(panel.LocalConnection);
            panel.AutoPoll->stop();
            QVERIFY(QTest::qWaitFor([&] { return link.handled() > before; }, 5000));
            QCOMPARE(focus(), panel.OpenSerial);
        }
        if (state == QStringLiteral("recording") || state == QStringLiteral("stopped")) {
            for (int i = 0; i < 3; ++i)
                press(Qt::Key_Tab);
            QCOMPARE(focus(), panel.RecordButton);
            link.panel.dialogs.answers << dir.filePath(QStringLiteral("s.tsf"));
            press(Qt::Key_Space);
            QVERIFY(panel.RecordFlag);
            // Record is disabled while recording; the focus moves on to Stop.
        }
        if (state == QStringLiteral("stopped")) {
            QCOMPARE(focus(), panel.StopButton);
            press(Qt::Key_Space);
            QVERIFY(!panel.RecordFlag);
        }
        for (int i = 0; i < qAbs(tabs); ++i)
            press(tabs > 0 ? Qt::Key_Tab : Qt::Key_Backtab, tabs > 0 ? Qt::NoModifier : Qt::ShiftModifier);
        QCOMPARE(focusName(), lands);
        // Nothing gives the keyboard focus away behind the user's back.
        QCoreApplication::processEvents();
        QCOMPARE(focusName(), lands);
        QVERIFY(!panel.BevelButton1->hasFocus());
        // And the control is framed, whatever the style draws.
        auto *ring = panel.findChild<QFocusFrame *>(QStringLiteral("FocusRing"));
        QVERIFY(ring);
        QCOMPARE(ring->widget(), focus());
        QVERIFY(ring->isVisible());
    }

    // A parameter slider reached by Tab takes its keys: Pulse Rate can be set.
    void tabbedParameterSliderSends()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        MainWindow &panel = *link.panel;
        QVERIFY(showActive(&panel));
        QVERIFY(link.connectAndSettle());
        QTRY_VERIFY(panel.ChA_Slider->isEnabled());
        panel.ChA_Slider->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Tab);
        QCOMPARE(focus(), panel.chC_Slider);
        const int value = panel.chC_Slider->value();
        press(Qt::Key_Right);
        QTRY_VERIFY(link.commands().contains(QByteArray("C") + QByteArray::number(value + 1)));
        QCOMPARE(focus(), panel.chC_Slider);
    }

    void menuLetters_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << int(Qt::Key_F) << "FileMenu";
        QTest::newRow("Alt+V") << int(Qt::Key_V) << "ViewMenu";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << "HelpMenu";
        QTest::newRow("F10") << int(Qt::Key_F10) << "FileMenu";
    }
    void menuLetters()
    {
        QFETCH(int, key);
        QFETCH(QString, menu);
        Panel panel;
        QVERIFY(showActive(panel.window.get()));
        press(Qt::Key(key), key == Qt::Key_F10 ? Qt::NoModifier : Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
        QApplication::activePopupWidget()->close();
    }

    void closeKey_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("Activity Log") << "Activity";
        QTest::newRow("About") << "About";
        QTest::newRow("Session Player") << "SessionPlayer";
    }
    void closeKey()
    {
        QFETCH(QString, window);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        MainWindow &panel = *link.panel;
        QVERIFY(showActive(&panel));
        QVERIFY(link.connectAndSettle());
        const Qt::Key opens = window == QStringLiteral("Activity") ? Qt::Key_A
                              : window == QStringLiteral("About") ? Qt::Key_H
                                                                  : Qt::Key_S;
        press(opens, Qt::ControlModifier);
        QPointer<QWidget> shown = panel.findChild<QWidget *>(window);
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowActive(shown));
        press(Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(shown.isNull());
        QVERIFY(panel.isVisible());
        // Ctrl+W leaves the panel itself open.
        QVERIFY(showActive(&panel));
        press(Qt::Key_W, Qt::ControlModifier);
        QVERIFY(panel.isVisible());
    }

    // F1 opens the program's own guide, whatever the machine has to open a README with;
    // its Open README asks for the README, and says so in a box and the log when that
    // fails.
    void helpKey_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("README opened") << true;
        QTest::newRow("nothing to open it with") << false;
    }
    void helpKey()
    {
        QFETCH(bool, opens);
        Panel panel;
        QList<QUrl> opened;
        panel->setUrlOpener([&opened, opens](const QUrl &url) {
            opened << url;
            return opens;
        });
        QVERIFY(showActive(panel.window.get()));
        press(Qt::Key_F1);
        HelpGuide *guide = panel->helpGuide();
        QVERIFY(guide);
        QVERIFY(QTest::qWaitForWindowActive(guide));
        QVERIFY(opened.isEmpty());
        const QString text = guide->Text->toPlainText();
        for (const char *part : {"Connect", "OFF", "Shift+Tab", "Session Player", "README"})
            QVERIFY2(text.contains(QLatin1String(part)), part);
        QCOMPARE(focus(), guide->Text);
        // Tab to Open README, and Return presses it.
        for (int i = 0; i < 4 && focus() != guide->ReadmeButton; ++i)
            press(Qt::Key_Tab);
        QCOMPARE(focus(), guide->ReadmeButton);
        press(Qt::Key_Return);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral(TRAVIN_SOURCE_README))});
        QVERIFY(QFileInfo::exists(opened.value(0).toLocalFile()));
        if (opens) {
            QVERIFY(panel.dialogs.boxes.isEmpty());
        } else {
            QCOMPARE(panel.dialogs.boxes.size(), 1);
            QVERIFY(panel.dialogs.boxes.first().text.contains(QStringLiteral("README.md")));
            QVERIFY(!panel.logMessages().filter(QStringLiteral("Could not open")).isEmpty());
        }
    }

    // Tab and Shift+Tab walk every window's controls round, both ways, again and again:
    // the chain back is the chain forth reversed. Shift+Tab is pressed as a keyboard
    // sends it: Backtab with Shift, and let go of as Tab once Shift is up first.
    void focusWalksBothWays_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("main") << "main";
        QTest::newRow("SessionPlayer") << "SessionPlayer";
        QTest::newRow("Activity") << "Activity";
        QTest::newRow("About") << "About";
        QTest::newRow("HelpGuide") << "HelpGuide";
    }
    void focusWalksBothWays()
    {
        QFETCH(QString, window);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        MainWindow &panel = *link.panel;
        QVERIFY(showActive(&panel));
        QVERIFY(link.connectAndSettle());
        QWidget *shown = &panel;
        if (window != QStringLiteral("main")) {
            press(window == QStringLiteral("Activity") ? Qt::Key_A
                  : window == QStringLiteral("About")  ? Qt::Key_H
                  : window == QStringLiteral("HelpGuide") ? Qt::Key_F1
                                                          : Qt::Key_S,
                  window == QStringLiteral("HelpGuide") ? Qt::NoModifier : Qt::ControlModifier);
            shown = panel.findChild<QWidget *>(window);
            QVERIFY(shown);
            QVERIFY(QTest::qWaitForWindowActive(shown));
        }
        if (window == QStringLiteral("SessionPlayer")) {
            // A session loaded, so that the deck has more than Load to walk.
            auto *player = static_cast<SessionPlayer *>(shown);
            const QString path = QDir(link.dir.path()).filePath(QStringLiteral("walk.tsf"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0 K\n0.5 A10\n");
            file.close();
            player->loadFile(path);
            QVERIFY(sessionRead(*player));
            QVERIFY(player->PlayButton->isEnabled());
        }
        if (!focus() || focus()->window() != shown) {
            const auto widgets = shown->findChildren<QWidget *>();
            for (QWidget *w : widgets) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
        QVERIFY(focus() && focus()->window() == shown);

        QWidgetList forth;
        for (int i = 0; i < 40; ++i) {
            forth << focus();
            press(Qt::Key_Tab);
            if (focus() == forth.first())
                break;
        }
        QCOMPARE(focus(), forth.first());
        QVERIFY2(forth.size() >= 2, qPrintable(window));
        const auto shiftTab = [] {
            static ulong time = 1000;
            QWindow *handle = focus()->window()->windowHandle();
            const auto key = [handle](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                                      quint32 keySym) {
                time += 10;
                QWindowSystemInterface::handleExtendedKeyEvent(handle, time, type, key, modifiers, scanCode, keySym,
                                                               0);
                QWindowSystemInterface::flushWindowSystemEvents();
            };
            // The codes of a PC keyboard under X: Shift is 50, Tab 23.
            key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 50, 0xffe1);
            key(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, 23, 0xfe20);
            key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, 50, 0xffe1);
            key(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, 23, 0xff09);
            QCoreApplication::processEvents();
        };
        // Twice round backwards: each step lands on the control before.
        for (int round = 0; round < 2; ++round) {
            for (qsizetype i = forth.size() - 1; i >= 0; --i) {
                shiftTab();
                QVERIFY2(focus() == forth.at(i),
                         qPrintable(QStringLiteral("Shift+Tab from %1 landed on %2, not %3")
                                        .arg(forth.value((i + 1) % forth.size())->objectName(), focusName(),
                                             forth.at(i)->objectName())));
            }
        }
        // And forth again.
        for (qsizetype i = 1; i <= forth.size(); ++i) {
            press(Qt::Key_Tab);
            QCOMPARE(focus(), forth.at(i % forth.size()));
        }
    }

    // Return presses the focused button of every window, as Space does: the Session
    // Player's Stop during a replay ends it with K.
    void returnPressesTheDeck_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
        QTest::newRow("Space") << Qt::Key_Space;
    }
    void returnPressesTheDeck()
    {
        QFETCH(Qt::Key, key);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        MainWindow &panel = *link.panel;
        QVERIFY(showActive(&panel));
        QVERIFY(link.connectAndSettle());
        press(Qt::Key_S, Qt::ControlModifier);
        SessionPlayer *player = panel.sessionPlayer();
        QVERIFY(player);
        QVERIFY(QTest::qWaitForWindowActive(player));
        const QString path = QDir(link.dir.path()).filePath(QStringLiteral("deck.tsf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0 K\n0 A11\n60 A12\n");
        file.close();
        player->loadFile(path);
        QVERIFY(sessionRead(*player));
        player->PlayButton->setFocus(Qt::TabFocusReason);
        press(key);
        QCOMPARE(player->state(), SessionPlayer::State::Running);
        QTRY_VERIFY(link.commands().contains("A11"));
        player->StopButton->setFocus(Qt::TabFocusReason);
        press(key);
        QCOMPARE(player->state(), SessionPlayer::State::Stopped);
        QTRY_COMPARE(link.commands().constLast(), QByteArray("K"));
        QVERIFY(!link.commands().contains("A12"));
    }

    void aboutQtLeavesThePanelFree()
    {
        Panel panel;
        QVERIFY(showActive(panel.window.get()));
        press(Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        press(Qt::Key_Q); // the item's letter in the open menu
        auto *box = panel->findChild<QWidget *>(QStringLiteral("AboutQt"));
        QTRY_VERIFY(box && box->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        box->close();
    }

    void selectAllInTheLog()
    {
        Panel panel;
        QVERIFY(showActive(panel.window.get()));
        press(Qt::Key_A, Qt::ControlModifier);
        ActivityWindow *activity = panel->existingActivity();
        QVERIFY(activity);
        QVERIFY(QTest::qWaitForWindowActive(activity));
        LogView *view = activity->ActivityTextArea;
        QCOMPARE(view->selectionLast(), qsizetype(-1));
        QVERIFY(activity->log().size() > 3);

        press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->selectionFirst(), qsizetype(0));
        QCOMPARE(view->selectionLast(), activity->log().size() - 1);
        view->setFocus(Qt::TabFocusReason);
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), view->selectedText());
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(activity->log().line(0)));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
