#include "ActivityWindow.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "TestSeams.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using travin::test::Panel;

namespace {

const QString kMarkup = QStringLiteral("<u>x</u><font size=7>y</font>");

// What a tooltip shows once Qt has rendered it.
QString shownToolTip()
{
    QTextDocument shown;
    if (Qt::mightBeRichText(QToolTip::text()))
        shown.setHtml(QToolTip::text());
    else
        shown.setPlainText(QToolTip::text());
    return shown.toPlainText();
}

} // namespace

// Text from outside the program (the unit's replies, file and port names, the log's lines)
// is shown as the text it is, never taken for markup.
class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void versionFromTheUnit()
    {
        Panel panel;
        panel->receive("5000:0:0:100:100:0:L:0:" + kMarkup.toLatin1() + "\n");
        QCOMPARE(panel->VersionStatus->text(), QLatin1Char('V') + kMarkup);
        QCOMPARE(panel->VersionStatus->textFormat(), Qt::PlainText);
    }

    void logToolTip()
    {
        Panel panel;
        const QString line = kMarkup.repeated(20);
        panel->log(line);
        travin::ActivityWindow *window = panel->Activity();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWidget *rows = window->ActivityTextArea->viewport();
        const qsizetype row = panel.logMessages().indexOf(line);
        QVERIFY(row >= 0);
        window->ActivityTextArea->scrollToRow(row);
        QPoint at;
        for (int y = 0; y < rows->height() && at.isNull(); ++y) {
            if (window->ActivityTextArea->rowAt(y) == row)
                at = QPoint(10, y);
        }
        QVERIFY(!at.isNull());
        QHelpEvent help(QEvent::ToolTip, at, rows->mapToGlobal(at));
        QCoreApplication::sendEvent(rows, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(shownToolTip().endsWith(line), qPrintable(shownToolTip()));
    }

    // Message boxes name files and ports.
    void messageBox()
    {
        QWidget parent;
        travin::WidgetDialogs dialogs;
        dialogs.alert(&parent, QStringLiteral("Error accessing file ") + kMarkup + QLatin1Char('.'));
        auto *box = parent.findChild<QMessageBox *>();
        QVERIFY(box);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("Error accessing file ") + kMarkup + QLatin1Char('.'));
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
