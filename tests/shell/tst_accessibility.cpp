#include "AboutWindow.h"
#include "ActivityWindow.h"
#include "Announcer.h"
#include "HelpBoxes.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include "ActivityLog.h"
#include "LevelSlider.h"
#include "LogView.h"

#include <QAccessible>
#include <QComboBox>
#include <QStyleOptionSlider>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cmath>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

using namespace travin;
using namespace travin::test;

// What a screen reader finds in each window: a name for every control.
class TestAccessibility : public QObject
{
    Q_OBJECT

    // Every interface below the window that is not a plain container, with its role.
    static void walk(QAccessibleInterface *iface, const QString &path, QStringList &unnamed, int &controls)
    {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (!child)
                continue;
            const QObject *object = child->object();
            const QString where = path + QLatin1Char('/')
                + (object && !object->objectName().isEmpty() ? object->objectName()
                                                             : QString::number(int(child->role()), 16));
            const QAccessible::Role role = child->role();
            // A label showing nothing is read when it shows something: its text is its name.
            const auto *label = qobject_cast<const QLabel *>(object);
            const bool blank = label && label->text().isEmpty() && label->pixmap().isNull();
            if (role != QAccessible::Client && role != QAccessible::Window && !child->state().invisible && !blank) {
                ++controls;
                if (child->text(QAccessible::Name).trimmed().isEmpty())
                    unnamed << where + QStringLiteral(" (role 0x") + QString::number(int(role), 16) + QLatin1Char(')');
            }
            walk(child, where, unnamed, controls);
        }
    }
    static QStringList unnamedControls(QWidget *window, int &controls)
    {
        QStringList unnamed;
        controls = 0;
        walk(QAccessible::queryAccessibleInterface(window), window->objectName(), unnamed, controls);
        return unnamed;
    }


    static inline QStringList s_told;
    static inline QList<QPointer<QObject>> s_toldBy;
    static inline QStringList s_inserted;
    static inline QList<int> s_caretMoves;
    // Every notification shown and every text inserted, as the bridge would pass them on.
    static void watch(QAccessibleEvent *event)
    {
        QAccessibleInterface *iface = event->accessibleInterface();
        if (event->type() == QAccessible::ObjectShow && iface && iface->role() == QAccessible::Notification) {
            s_told << iface->text(QAccessible::Name);
            s_toldBy << iface->object();
        }
        if (event->type() == QAccessible::TextCaretMoved)
            s_caretMoves << static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        if (event->type() == QAccessible::TextInserted)
            s_inserted << static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
    }
    // WCAG's contrast ratio of two colours.
    static double contrastRatio(const QColor &a, const QColor &b)
    {
        const auto luminance = [](const QColor &c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

private slots:
    void initTestCase()
    {
        // As when a screen reader runs: Qt tells about changes only while it is active.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        QAccessible::installUpdateHandler(watch);
        platform->setActive(true);
    }

    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("main") << "main";
        QTest::newRow("Activity") << "Activity";
        QTest::newRow("About") << "About";
        QTest::newRow("SessionPlayer") << "SessionPlayer";
    }
    void everyControlHasAName()
    {
        QFETCH(QString, window);
        Panel panel;
        panel->show();
        QWidget *shown = panel.window.get();
        if (window == QLatin1String("Activity")) {
            panel->ViewActivity();
            shown = panel->Activity();
        } else if (window == QLatin1String("About")) {
            panel->HelpABout();
            shown = panel->aboutWindow();
        } else if (window == QLatin1String("SessionPlayer")) {
            panel->FileSessionPlayer();
            shown = panel->sessionPlayer();
        }
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        int controls = 0;
        const QStringList unnamed = unnamedControls(shown, controls);
        QVERIFY(controls >= 4);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
    }

    // The level displays read as their channel or parameter with the value they show;
    // the C and D sliders follow the captions of the mode; the battery says its level.
    void displaysReadTheirValues()
    {
        Panel panel;
        panel->show();
        panel->ChA_Display->setText(QStringLiteral("37%"));
        auto read = [](QWidget *w, QAccessible::Text t) { return QAccessible::queryAccessibleInterface(w)->text(t); };
        QCOMPARE(read(panel->ChA_Display, QAccessible::Name), QStringLiteral("Channel A level"));
        QCOMPARE(read(panel->ChA_Display, QAccessible::Value), QStringLiteral("37%"));
        QCOMPARE(read(panel->ChB_Display, QAccessible::Name), QStringLiteral("Channel B level"));
        QCOMPARE(read(panel->ChB_Display, QAccessible::Value), QStringLiteral("???"));
        // Not the cue of an empty display ("OFF").
        QVERIFY(read(panel->ChB_Display, QAccessible::Description) != QStringLiteral("OFF"));
        QVERIFY(read(panel->ChD_Display, QAccessible::Description) != QStringLiteral("OFF"));
        QCOMPARE(read(panel->ChC_Display, QAccessible::Name), panel->CLabel->text());
        QCOMPARE(read(panel->CHC_Groupbox, QAccessible::Name), panel->CLabel->text());
        QCOMPARE(read(panel->chC_Slider, QAccessible::Name), panel->CLabel->text());
        panel->Update_mode(13);
        QCOMPARE(read(panel->chC_Slider, QAccessible::Name), panel->CLabel->text());
        QCOMPARE(read(panel->chD_Slider, QAccessible::Name), panel->DLabel->text());
        QCOMPARE(read(panel->ChD_groupbox, QAccessible::Name), panel->DLabel->text());
        panel->parse_battery(700);
        QCOMPARE(read(panel->Battery, QAccessible::Name), QStringLiteral("Battery"));
        QCOMPARE(read(panel->Battery, QAccessible::Description), QStringLiteral("Battery full"));
        panel->parse_battery(400);
        QCOMPARE(read(panel->Battery, QAccessible::Description), QStringLiteral("Battery low"));
    }

    // A combo box's caption is the label it is the buddy of, or its group box's title:
    // exactly one, the caption a sighted user reads, which is also its name.
    void comboBoxesReadTheirCaptions_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("caption");
        QTest::newRow("power") << "power" << "Power";
        QTest::newRow("map") << "map" << "Map";
        QTest::newRow("mode") << "mode" << "Program Mode";
        QTest::newRow("serialportlist") << "serialportlist" << "Serial port";
    }
    void comboBoxesReadTheirCaptions()
    {
        QFETCH(QString, combo);
        QFETCH(QString, caption);
        Panel panel;
        panel->show();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(panel->findChild<QWidget *>(combo));
        QVERIFY(iface);
        const auto labels = iface->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), caption);
        // Named by the caption too, not by the row it shows; the row is its value.
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->text(QAccessible::Name), caption);
        QCOMPARE(iface->text(QAccessible::Value), static_cast<QComboBox *>(iface->object())->currentText());
    }

    // The windows read as windows, the player's values with what they are, and A before B.
    void windowsAndOrder()
    {
        Panel panel;
        panel->show();
        panel->ViewActivity();
        panel->FileSessionPlayer();
        for (QWidget *window : {static_cast<QWidget *>(panel->Activity()), static_cast<QWidget *>(panel->sessionPlayer())})
            QCOMPARE(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window);
        auto *position = panel->sessionPlayer()->findChild<QLabel *>(QStringLiteral("PositionLabel"));
        QVERIFY(position);
        QVERIFY2(QAccessible::queryAccessibleInterface(position)->text(QAccessible::Name).startsWith(QStringLiteral("Position")),
                 qPrintable(QAccessible::queryAccessibleInterface(position)->text(QAccessible::Name)));

        QAccessibleInterface *area = QAccessible::queryAccessibleInterface(panel->centralWidget());
        const int a = area->indexOfChild(QAccessible::queryAccessibleInterface(panel->ChannelAGroup));
        const int b = area->indexOfChild(QAccessible::queryAccessibleInterface(panel->ChannelBGroup));
        QVERIFY(a >= 0 && b >= 0);
        QVERIFY2(a < b, "Channel A is read before Channel B");
        // The displays follow their sliders within their groups.
        QAccessibleInterface *groupA = QAccessible::queryAccessibleInterface(panel->ChannelAGroup);
        QVERIFY(groupA->indexOfChild(QAccessible::queryAccessibleInterface(panel->ChA_Slider))
                < groupA->indexOfChild(QAccessible::queryAccessibleInterface(panel->ChA_Display)));
    }

    // What OFF did, what became of the link, the recorder and a level the unit changed
    // reach a screen reader as notifications shown, each once and none lost.
    void announcements()
    {
        Panel panel;
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.window.get()));
        auto *announcer = panel->findChild<Announcer *>();
        QVERIFY(announcer);
        // What the panel said as it opened has been said.
        QTRY_VERIFY_WITH_TIMEOUT(!announcer->speaking(), 10000);
        s_told.clear();
        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        QTRY_COMPARE(s_told, QStringList{QStringLiteral("OFF: nothing sent, not connected")});
        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        // Every OFF says what it did: the second once the first has been said.
        QTRY_COMPARE_WITH_TIMEOUT(s_told.size(), 2, 10000);

        // A reply the user did not cause: both levels told, in order, and not again with
        // the next poll.
        QTRY_VERIFY_WITH_TIMEOUT(!announcer->speaking(), 10000);
        s_told.clear();
        const QByteArray reply = "700:80:120:100:100:0:L:0:1.04\n";
        panel->receive(reply);
        panel->receive(reply);
        QSignalSpy presented(announcer, &Announcer::presented);
        QVERIFY(presented.wait(10000));
        QVERIFY(!presented.wait(Announcer::speakingMs(s_told.join(QLatin1Char(' '))) + 500));
        QCOMPARE(s_told, QStringList{QStringLiteral("Channel A level 40%. Channel B level 60%")});
    }

    // Texts of one moment go out together, in order, each once; what comes while they are
    // being said waits and goes out together after them; a text a box says is not said
    // again. Every presentation is an object of its own that still reads its own text
    // when a reader asks late.
    void announcementsQueued()
    {
        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Announcer announcer(&window);
        QSignalSpy presented(&announcer, &Announcer::presented);
        s_told.clear();
        s_toldBy.clear();
        announcer.announce(QStringLiteral("Q7 Connected"));
        announcer.announce(QStringLiteral("Channel A level 15%"));
        announcer.announce(QStringLiteral("Channel B level 2%"));
        announcer.announce(QStringLiteral("Channel B level 2%"));
        QVERIFY(presented.wait(10000));
        QCOMPARE(s_told, QStringList{QStringLiteral("Q7 Connected. Channel A level 15%. Channel B level 2%")});
        QVERIFY(announcer.speaking());
        announcer.announce(QStringLiteral("Recording stopped."));
        announcer.announce(QStringLiteral("Travin 3 did not respond for 3 s, so the Q7 was switched off."));
        announcer.withdraw(QStringLiteral("Travin 3 did not respond for 3 s, so the Q7 was switched off."));
        announcer.announce(QStringLiteral("OFF sent to the Q7"));
        QCOMPARE(s_told.size(), 1);
        QVERIFY(presented.wait(10000));
        QCOMPARE(s_told.constLast(), QStringLiteral("Recording stopped. OFF sent to the Q7"));
        QCOMPARE(s_toldBy.size(), s_told.size());
        for (qsizetype i = 0; i < s_told.size(); ++i) {
            QVERIFY(s_toldBy.at(i));
            QCOMPARE(QAccessible::queryAccessibleInterface(s_toldBy.at(i))->text(QAccessible::Name), s_told.at(i));
        }
        QVERIFY(!presented.wait(Announcer::speakingMs(s_told.constLast()) + 500));
        QCOMPARE(s_told.size(), 2);
    }

    // The link's state is the window's status bar; the levels' sliders say what the unit
    // reports; a row stepped to in a closed menu is said.
    void statusAndReportedLevels()
    {
        Panel panel;
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.window.get()));
        QAccessibleInterface *status = QAccessible::queryAccessibleInterface(panel->status);
        QCOMPARE(status->role(), QAccessible::StatusBar);
        QCOMPARE(status->text(QAccessible::Name), panel->status->text());
        QVERIFY(!status->text(QAccessible::Name).isEmpty());

        QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(panel->ChA_Slider);
        QCOMPARE(slider->text(QAccessible::Description), QStringLiteral("The unit has not reported a level"));
        panel->receive("700:74:120:100:100:0:L:0:1.04\n");
        QCOMPARE(slider->text(QAccessible::Description), QStringLiteral("The unit reports 37%"));
        QCOMPARE(QAccessible::queryAccessibleInterface(panel->ChB_Slider)->text(QAccessible::Description),
                 QStringLiteral("The unit reports 60%"));
    }

    void pickedRowIsSaid()
    {
        Panel panel({{QStringLiteral("ttyTEST0"), QStringLiteral("/dev/null-test0"), {}},
                     {QStringLiteral("ttyTEST1"), QStringLiteral("/dev/null-test1"), {}}});
        panel->show();
        QVERIFY(QTest::qWaitForWindowActive(panel.window.get()));
        QComboBox *ports = panel->serialportlist;
        ports->setFocus(Qt::TabFocusReason);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ports);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Serial port"));
        QCOMPARE(iface->text(QAccessible::Value), ports->currentText());
        QVERIFY(iface->textInterface());
        QCOMPARE(iface->textInterface()->text(0, -1), ports->currentText());
        s_told.clear();
        const int from = ports->currentIndex();
        QTest::keyClick(ports, from == 0 ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(ports->currentIndex() != from);
        QCOMPARE(s_told, QStringList{ports->currentText()});
        QCOMPARE(iface->textInterface()->text(0, -1), ports->currentText());
    }

    // The Activity Log's lines as text a screen reader reads and reviews; new lines told.
    void logIsText()
    {
        Panel panel;
        panel->show();
        panel->ViewActivity();
        ActivityWindow *activity = panel->Activity();
        QVERIFY(QTest::qWaitForWindowExposed(activity));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(activity->ActivityTextArea);
        QVERIFY(iface);
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        ActivityLog &log = panel->activityLog();
        QString all;
        for (qsizetype row = 0; row < log.size(); ++row)
            all += log.line(row) + QLatin1Char('\n');
        QCOMPARE(text->characterCount(), int(all.size()));
        QCOMPARE(text->text(0, text->characterCount()), all);
        int start = 0, end = 0;
        const int second = int(log.line(0).size()) + 1;
        QCOMPARE(text->textAtOffset(second + 1, QAccessible::LineBoundary, &start, &end), log.line(1) + QLatin1Char('\n'));
        QCOMPARE(start, second);

        // An arrow moves the caret a row: no selection for a reader to say as well.
        activity->ActivityTextArea->setFocus(Qt::TabFocusReason);
        s_caretMoves.clear();
        QTest::keyClick(activity->ActivityTextArea, Qt::Key_Home);
        QTest::keyClick(activity->ActivityTextArea, Qt::Key_Down);
        QCOMPARE(text->selectionCount(), 0);
        QCOMPARE(text->cursorPosition(), second);
        QCOMPARE(s_caretMoves.constLast(), second);
        QTest::keyClick(activity->ActivityTextArea, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(text->selectionCount(), 1);

        s_inserted.clear();
        panel->log(QStringLiteral("a new line"));
        QCOMPARE(s_inserted.size(), 1);
        QVERIFY(s_inserted.first().endsWith(QStringLiteral("a new line\n")));
        QVERIFY(text->text(0, text->characterCount()).endsWith(QStringLiteral("a new line\n")));
    }

    // Escape is OFF, and the program says so: on OFF's tooltip and in Help's list of keys.
    void keysTold()
    {
        Panel panel;
        QVERIFY(panel->BevelButton1->toolTip().contains(QStringLiteral("Escape")));
        QVERIFY(HelpBoxes::keysText().contains(QStringLiteral("Escape")));
        QVERIFY(HelpBoxes::keysText().contains(QStringLiteral("Page Up")));
        QVERIFY(panel->MenuBar->HelpKeys);
    }

    // The ticks and the thumb's edge against the window behind them, in a dark palette and
    // a light one: the contrast of the colours drawn, as WCAG reckons it, at least 3:1.
    void sliderContrast_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("button");
        QTest::newRow("dark") << QColor(0x20, 0x20, 0x20) << QColor(0xe0, 0xe0, 0xe0) << QColor(0x35, 0x35, 0x35);
        QTest::newRow("light") << QColor(0xef, 0xef, 0xef) << QColor(0x10, 0x10, 0x10) << QColor(0xe0, 0xe0, 0xe0);
    }
    void sliderContrast()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(QColor, button);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Base, window.darker(120));
        palette.setColor(QPalette::Text, text);
        LevelSlider slider(LevelSlider::Kind::Level);
        slider.setPalette(palette);
        slider.setAutoFillBackground(true);
        slider.resize(272, 23);
        slider.setRange(0, 100);
        slider.setValue(40);
        slider.setTickPosition(QSlider::TicksBelow);
        slider.setTickInterval(5);
        const QImage image = slider.grab().toImage();
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = Qt::Horizontal;
        option.minimum = 0;
        option.maximum = 100;
        option.sliderPosition = option.sliderValue = 40;
        option.tickPosition = QSlider::TicksBelow;
        option.tickInterval = 5;
        const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
        // The strongest contrast to the window among the pixels of a region.
        const auto contrast = [&](const QRect &region) {
            double best = 1;
            for (int y = region.top(); y <= region.bottom(); ++y)
                for (int x = region.left(); x <= region.right(); ++x)
                    best = std::max(best, contrastRatio(image.pixelColor(x, y), window));
            return best;
        };
        const double ticks = contrast(QRect(0, handle.bottom() + 1, handle.left() - 1, image.height() - handle.bottom() - 1));
        const double edge = contrast(QRect(handle.left(), handle.top(), 1, handle.height()));
        QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("ticks %1:1").arg(ticks)));
        QVERIFY2(edge >= 3, qPrintable(QStringLiteral("thumb %1:1").arg(edge)));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
