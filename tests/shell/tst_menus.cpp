#include "AboutWindow.h"
#include "ActivityWindow.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "TestSeams.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace travin;
using namespace travin::test;

class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    void menuBar()
    {
        Panel panel;
        const QList<QAction *> bar = panel->MenuBar->actions();
        QCOMPARE(bar.size(), 3);
        QStringList items;
        for (QAction *menuAction : bar) {
            items << menuAction->menu()->objectName() + QLatin1Char('=') + menuAction->text();
            const auto entries = menuAction->menu()->actions();
            for (QAction *a : entries)
                items << (a->isSeparator() ? QStringLiteral("-") : a->text() + QLatin1Char('|')
                                                                      + a->shortcut().toString());
        }
        QCOMPARE(items, QStringList({"FileMenu=&File", "&Session Player|Ctrl+S", "-", "&Quit|Ctrl+Q",
                                     "ViewMenu=&View", "&Activity Window|Ctrl+A",
                                     "HelpMenu=&Help", "-", "&About Travin 3|Ctrl+H", "Travin 3 &Help|F1",
                                     "&Keys|", "About &Qt|"}));
    }

    void helpMenuStartsWithASeparatorLine()
    {
        Panel panel;
        panel->show();
        QMenu *help = panel->MenuBar->findChild<QMenu *>(QStringLiteral("HelpMenu"));
        QVERIFY(help);
        help->popup(panel->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(help));
        const QList<QAction *> entries = help->actions();
        QVERIFY(entries.value(0)->isSeparator());
        QCOMPARE(entries.value(0)->objectName(), QStringLiteral("UntitledSeparator"));
        QVERIFY(help->actionGeometry(entries[0]).height() > 0);
        QVERIFY(help->actionGeometry(entries[1]).top() >= help->actionGeometry(entries[0]).bottom());
        help->close();
    }

    // The menus' keys from the first moment, with the focus where the window puts it (the
    // port list), or in one of the read-only level displays after a click.
    void shortcutsFromTheStart_data()
    {
        QTest::addColumn<QString>("focusOn");
        QTest::addColumn<int>("key");
        for (const char *focus : {"", "ChB_Display", "ChD_Display"}) {
            QTest::addRow("Ctrl+A, %s", *focus ? focus : "start-up focus") << QString::fromLatin1(focus) << int(Qt::Key_A);
            QTest::addRow("Ctrl+H, %s", *focus ? focus : "start-up focus") << QString::fromLatin1(focus) << int(Qt::Key_H);
        }
    }
    void shortcutsFromTheStart()
    {
        QFETCH(QString, focusOn);
        QFETCH(int, key);
        Panel panel;
        panel->show();
        QVERIFY(QTest::qWaitForWindowActive(panel.window.get()));
        if (!focusOn.isEmpty()) {
            auto *display = panel->findChild<QLineEdit *>(focusOn);
            display->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), display);
        } else {
            QTRY_COMPARE(QApplication::focusWidget(), panel->serialportlist);
        }
        QWidget *focus = QApplication::focusWidget();
        auto *display = qobject_cast<QLineEdit *>(focus);
        const QString before = display ? display->text() : QString();
        QTest::keyClick(focus, Qt::Key(key), Qt::ControlModifier);
        if (key == Qt::Key_A) {
            QVERIFY(panel->existingActivity() && panel->existingActivity()->isVisible());
            QVERIFY(panel->MenuBar->ViewActivity->isChecked());
        } else {
            QVERIFY(panel->aboutWindow() && panel->aboutWindow()->isVisible());
        }
        // The display took nothing for itself.
        if (display) {
            QVERIFY(!display->hasSelectedText());
            QCOMPARE(display->text(), before);
        }
    }

    void sessionPlayerOpensBeforeAnyConnection()
    {
        Panel panel;
        panel->show();
        QVERIFY(QTest::qWaitForWindowActive(panel.window.get()));
        QAction *item = panel->MenuBar->FileSessionPlayer;
        panel->EnableMenuItems();
        QVERIFY(item->isEnabled());
        QTest::keyClick(panel.window.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(panel->sessionPlayer());
        QVERIFY(panel->HelpABout() && panel->ViewActivity());
        QVERIFY(!panel->FileQuit());
    }

    void about()
    {
        Panel panel;
        panel.clock.micros = QDateTime(QDate(2031, 3, 1), QTime(12, 0)).toMSecsSinceEpoch() * 1000;
        panel->show();
        panel->MenuBar->HelpABout->trigger();
        AboutWindow *about = panel->aboutWindow();
        QVERIFY(about);
        panel->MenuBar->HelpABout->trigger();
        QCOMPARE(panel->aboutWindow(), about);
        QCOMPARE(panel->findChildren<AboutWindow *>().size(), 1);
        QCOMPARE(about->windowTitle(), QStringLiteral("About Travin 3"));
        QCOMPARE(about->size(), QSize(476, 168));
        QCOMPARE(about->AboutLabelVersion->text(),
                 QStringLiteral("Travin 2018 Version %1").arg(QStringLiteral(TRAVIN_VERSION)));
        QVERIFY(about->AboutLabelCopyright->text().endsWith(QStringLiteral("2031 The Travin Developers")));
        const QString build = about->AboutLabelBuild->text();
        QVERIFY(build.startsWith(QStringLiteral("Built on ")));
        QVERIFY(build.endsWith(QStringLiteral("( Build %1)").arg(QStringLiteral(TRAVIN_VERSION).section('.', 2))));
        QVERIFY(build.contains(QRegularExpression(QStringLiteral("\\d\\( Build"))));

        QVERIFY(QTest::qWaitForWindowExposed(about));
        // The menu's shortcuts work from the program's other windows too.
        about->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(about));
        QTest::keyClick(about, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(panel->existingActivity() && panel->existingActivity()->isVisible());

        about->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(about));
        QPointer<AboutWindow> guard = about;
        QTest::keyClick(about, Qt::Key_Return);
        QTRY_VERIFY(guard.isNull());
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
