#include "ActivityWindow.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "TestSeams.h"

#include <QAction>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace travin;
using namespace travin::test;

class TestActivity : public QObject
{
    Q_OBJECT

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
        QTest::newRow("30 and 31") << (QString(QChar(30)) + QChar(31)) << (QStringLiteral("x30") + QChar(31));
    }
    void lineFormat()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Panel panel;
        panel.clock.setSeconds(1765968303.25); // a moment with seconds, read once per line
        panel->log(message);
        const QDateTime now = panel.clock.now();
        const QString lastLine = panel->Activity()->text().split(QLatin1Char('\n')).constLast();
        QCOMPARE(lastLine, now.toString(QStringLiteral("dd.MM.yy")) + QLatin1Char(' ')
                               + now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + shown);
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

    void copyAndClear()
    {
        Panel panel;
        ActivityWindow *activity = panel->Activity();
        activity->ClearButton->click();
        QVERIFY(activity->isHidden());
        activity->CopyButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());

        panel->log(QStringLiteral("one"));
        panel->log(QStringLiteral("two"));
        // The text area is editable: typed text is part of the log that Copy copies.
        activity->ActivityTextArea->appendPlainText(QStringLiteral("typed"));
        panel->log(QStringLiteral("three"));
        activity->CopyButton->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(!copied.contains(QLatin1Char('\n')));
        const QStringList lines = copied.split(QLatin1Char('\r'));
        QCOMPARE(lines.size(), 5); // four lines, each ended by a carriage return
        QVERIFY(lines[0].endsWith(QStringLiteral(" one")));
        QCOMPARE(lines[2], QStringLiteral("typed"));
        QVERIFY(lines[3].endsWith(QStringLiteral(" three")));
        QCOMPARE(lines[4], QString());

        activity->ClearButton->click();
        QCOMPARE(activity->text(), QString());
        panel->log(QStringLiteral("four"));
        QCOMPARE(panel.logMessages(), QStringList{QStringLiteral("four")});
    }

    void escapeCopies()
    {
        Panel panel;
        QGuiApplication::clipboard()->clear();
        panel->MenuBar->ViewActivity->trigger();
        ActivityWindow *activity = panel->Activity();
        QVERIFY(QTest::qWaitForWindowExposed(activity));
        activity->activateWindow();
        activity->ActivityTextArea->setFocus();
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
