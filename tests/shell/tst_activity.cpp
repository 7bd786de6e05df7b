#include "ActivityLog.h"
#include "ActivityWindow.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "TestSeams.h"

#include <QAction>
#include <QClipboard>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace travin;
using namespace travin::test;

class TestActivity : public QObject
{
    Q_OBJECT

    static QString lastLine(Panel &panel)
    {
        const ActivityLog &log = panel->activityLog();
        return log.line(log.size() - 1);
    }
    static void wheel(QWidget *viewport, int notches)
    {
        const QPoint at = viewport->rect().center();
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }
    static ActivityWindow *shownActivity(Panel &panel)
    {
        panel->ViewActivity();
        ActivityWindow *activity = panel->Activity();
        if (!QTest::qWaitForWindowExposed(activity))
            return nullptr;
        activity->activateWindow();
        if (!QTest::qWaitForWindowActive(activity))
            return nullptr;
        activity->ActivityTextArea->setFocus();
        return activity;
    }

private slots:
    void initTestCase()
    {
        // A locale whose short date and long time hold no blanks of their own.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void lineFormat_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Tx:K") << QStringLiteral("Tx:K");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("ends in crlf") << QStringLiteral("abc\r\n") << QStringLiteral("abcx13x10");
        QTest::newRow("30, 31, 127") << (QString(QChar(30)) + QChar(31) + QChar(127)) << QStringLiteral("x30x31x127");
        QTest::newRow("C1 and Latin-1") << (QString(QChar(0x85)) + QChar(0xe9)) << QStringLiteral("x133\u00e9");
    }
    void lineFormat()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Panel panel;
        panel.clock.setSeconds(1765968303.25); // a moment with seconds, read once per line
        panel->log(message);
        const QDateTime now = panel.clock.now();
        QCOMPARE(lastLine(panel), now.toString(QStringLiteral("dd.MM.yy")) + QLatin1Char(' ')
                                      + now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + shown);
        // A later second in the same run gets its own stamp.
        panel.clock.advanceMicros(1'000'000);
        panel->log(message);
        QVERIFY(lastLine(panel).contains(now.addSecs(1).toString(QStringLiteral(" HH:mm:ss "))));
    }

    void linesBeforeShowingAreKept()
    {
        Panel panel;
        panel->log(QStringLiteral("early"));
        QVERIFY(!panel->Activity()->isVisible());
        panel->MenuBar->ViewActivity->trigger();
        QVERIFY(panel->Activity()->isVisible());
        QVERIFY(panel->MenuBar->ViewActivity->isChecked());
        QCOMPARE(panel.logMessages().constLast(), QStringLiteral("early"));
        QCOMPARE(panel.logMessages().constFirst(), QStringLiteral("***************************"));
    }

    void viewTwiceOneWindowThenCloseClearsCheck()
    {
        Panel panel;
        panel->MenuBar->ViewActivity->trigger();
        ActivityWindow *first = panel->Activity();
        panel->MenuBar->ViewActivity->trigger();
        QCOMPARE(panel->Activity(), first);
        QVERIFY(panel->MenuBar->ViewActivity->isChecked());
        QCOMPARE(panel->findChildren<ActivityWindow *>().size(), 1);

        QPointer<ActivityWindow> closed = first;
        first->CloseButton->click();
        QVERIFY(!panel->MenuBar->ViewActivity->isChecked());
        QTRY_VERIFY(closed.isNull());

        // A new window holds only what was logged after the close.
        panel->log(QStringLiteral("after"));
        panel->MenuBar->ViewActivity->trigger();
        QCOMPARE(panel.logMessages(), QStringList{QStringLiteral("after")});
    }

    // The closed window lives on until the event loop deletes it: a line logged in that
    // moment belongs to the next window, not to the one going away.
    void lineLoggedAsTheWindowClosesIsKept()
    {
        Panel panel;
        ActivityWindow *activity = shownActivity(panel);
        QVERIFY(activity);
        QPointer<ActivityWindow> closed = activity;
        QTest::mouseClick(activity->CloseButton, Qt::LeftButton);
        QVERIFY(!closed.isNull()); // not deleted yet
        panel->log(QStringLiteral("in the same moment"));
        QVERIFY(panel->Activity() != closed);
        QTRY_VERIFY(closed.isNull());
        panel->MenuBar->ViewActivity->trigger();
        QCOMPARE(panel.logMessages(), QStringList{QStringLiteral("in the same moment")});
        QCOMPARE(panel->Activity()->ActivityTextArea->verticalScrollBar()->maximum(), 0);
    }

    void copyAndClear()
    {
        Panel panel;
        ActivityWindow *activity = panel->Activity();
        activity->ClearButton->click();
        QVERIFY(activity->isHidden());
        activity->CopyButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());

        panel->log(QStringLiteral("one"));
        panel->log(QStringLiteral("two\n"));
        panel->log(QStringLiteral("three"));
        activity->CopyButton->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(!copied.contains(QLatin1Char('\n')));
        const QStringList lines = copied.split(QLatin1Char('\r'));
        QCOMPARE(lines.size(), 4); // three lines, each ended by a carriage return
        QVERIFY(lines[0].endsWith(QStringLiteral(" one")));
        QVERIFY(lines[1].endsWith(QStringLiteral(" twox10")));
        QVERIFY(lines[2].endsWith(QStringLiteral(" three")));
        QCOMPARE(lines[3], QString());

        activity->ClearButton->click();
        QVERIFY(panel->activityLog().isEmpty());
        panel->log(QStringLiteral("four"));
        QCOMPARE(panel.logMessages(), QStringList{QStringLiteral("four")});
    }

    // Lines chosen with the mouse or the keyboard, copied with Ctrl+C.
    void selectAndCopy()
    {
        Panel panel;
        for (int i = 0; i < 200; ++i)
            panel->log(QStringLiteral("line %1").arg(i));
        ActivityWindow *activity = shownActivity(panel);
        QVERIFY(activity);
        LogView *view = activity->ActivityTextArea;
        QWidget *viewport = view->viewport();
        const int rowHeight = view->fontMetrics().lineSpacing();
        const qsizetype top = view->firstVisibleRow();
        QVERIFY(top > 0); // at the end of a long log

        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, 2 + rowHeight / 2));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 2 + 2 * rowHeight + rowHeight / 2));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        const ActivityLog &log = panel->activityLog();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 log.line(top) + '\r' + log.line(top + 1) + '\r' + log.line(top + 2) + '\r');

        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->firstVisibleRow(), 0);
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), log.line(0) + '\r' + log.line(1) + '\r');
        QVERIFY(log.line(0).endsWith(QStringLiteral(" ***************************")));
    }

    // Scrolled up, the view stays where the reader put it; back at the end, it follows.
    void followsOnlyAtTheEnd()
    {
        Panel panel;
        for (int i = 0; i < 100; ++i)
            panel->log(QStringLiteral("line %1").arg(i));
        ActivityWindow *activity = shownActivity(panel);
        QVERIFY(activity);
        LogView *view = activity->ActivityTextArea;
        QScrollBar *bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 10);
        QCOMPARE(bar->value(), bar->maximum());
        panel->log(QStringLiteral("polled"));
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(view->firstVisibleRow() + view->visibleRows(), panel->activityLog().size());

        wheel(view->viewport(), 2);
        const int readingAt = bar->value();
        QVERIFY(readingAt < bar->maximum());
        for (int i = 0; i < 5; ++i)
            panel->log(QStringLiteral("polled again"));
        QCOMPARE(bar->value(), readingAt);

        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        panel->log(QStringLiteral("and again"));
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(view->firstVisibleRow() + view->visibleRows(), panel->activityLog().size());
    }

    void escapeCopies()
    {
        Panel panel;
        QGuiApplication::clipboard()->clear();
        ActivityWindow *activity = shownActivity(panel);
        QVERIFY(activity);
        QTest::keyClick(activity->ActivityTextArea, Qt::Key_Escape);
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("***************************")));
    }

    void anchoring()
    {
        Panel panel;
        ActivityWindow *activity = panel->Activity();
        activity->show();
        QCOMPARE(activity->size(), QSize(600, 400));
        QCOMPARE(activity->ActivityTextArea->geometry(), QRect(25, 13, 550, 324));
        QCOMPARE(activity->CloseButton->geometry(), QRect(495, 358, 80, 20));
        QCOMPARE(activity->ClearButton->geometry(), QRect(14, 358, 80, 20));
        QCOMPARE(activity->CopyButton->geometry(), QRect(119, 358, 151, 20));
        activity->resize(700, 500);
        QCOMPARE(activity->ActivityTextArea->geometry(), QRect(25, 13, 650, 424));
        QCOMPARE(activity->CloseButton->geometry(), QRect(595, 458, 80, 20));
        QCOMPARE(activity->ClearButton->geometry(), QRect(14, 458, 80, 20));
        QCOMPARE(activity->CopyButton->geometry(), QRect(119, 458, 151, 20));
        QCOMPARE(activity->windowTitle(), QStringLiteral("Activity Log"));
    }
};

QTEST_MAIN(TestActivity)
#include "tst_activity.moc"
