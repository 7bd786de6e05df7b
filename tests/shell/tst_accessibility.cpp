#include "AboutWindow.h"
#include "ActivityWindow.h"
#include "HelpBoxes.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include "ActivityLog.h"
#include "LevelSlider.h"
#include "LogView.h"

#include <QAccessible>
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
    static inline QStringList s_inserted;
    // Every notification shown and every text inserted, as the bridge would pass them on.
    static void watch(QAccessibleEvent *event)
    {
        QAccessibleInterface *iface = event->accessibleInterface();
        if (event->type() == QAccessible::ObjectShow && iface && iface->role() == QAccessible::Notification)
            s_told << iface->text(QAccessible::Name);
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

    // On Linux Qt names a combo box by the item it shows; its caption is the label it is
    // the buddy of, or its group box's title: exactly one, the caption a sighted user reads.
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
    // reach a screen reader as notifications shown, each once.
    void announcements()
    {
        Panel panel;
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.window.get()));
        s_told.clear();
        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        QCOMPARE(s_told, QStringList{QStringLiteral("OFF: nothing sent, not connected")});
        QTest::mouseClick(panel->BevelButton1, Qt::LeftButton);
        QCOMPARE(s_told.size(), 2); // every OFF says what it did

        // A reply the user did not cause: told once, not again with the next poll.
        s_told.clear();
        const QByteArray reply = "700:80:120:100:100:0:L:0:1.04\n";
        panel->receive(reply);
        panel->receive(reply);
        QCOMPARE(s_told.filter(QStringLiteral("Channel A level")).size(), 1);
        QCOMPARE(s_told.filter(QStringLiteral("Channel B level")).size(), 1);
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
