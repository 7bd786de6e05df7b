#include "AboutWindow.h"
#include "ActivityWindow.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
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

private slots:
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
        panel->SessionPlayerMenuFlag = true;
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
        QCOMPARE(read(panel->ChA_Display, QAccessible::Name), QStringLiteral("Channel A"));
        QCOMPARE(read(panel->ChA_Display, QAccessible::Value), QStringLiteral("37%"));
        QCOMPARE(read(panel->ChB_Display, QAccessible::Value), QStringLiteral("???"));
        QCOMPARE(read(panel->ChC_Display, QAccessible::Name), QStringLiteral("Parameter C"));
        QCOMPARE(read(panel->chC_Slider, QAccessible::Name), panel->CLabel->text());
        panel->Update_mode(13);
        QCOMPARE(read(panel->chC_Slider, QAccessible::Name), panel->CLabel->text());
        QCOMPARE(read(panel->chD_Slider, QAccessible::Name), panel->DLabel->text());
        panel->parse_battery(700);
        QCOMPARE(read(panel->Battery, QAccessible::Name), QStringLiteral("Battery"));
        QCOMPARE(read(panel->Battery, QAccessible::Description), QStringLiteral("Battery full"));
        panel->parse_battery(400);
        QCOMPARE(read(panel->Battery, QAccessible::Description), QStringLiteral("Battery low"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
