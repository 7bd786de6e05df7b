// Where the desktop ignores a window's place (Wayland), the panel's other windows open
// inside the main window, in a column beside its controls: none is a window of its own,
// none lies over OFF, and each keeps its own keys.
#include "Dialogs.h"
#include "MainWindow.h"
#include "SessionPlayer.h"
#include "SideColumn.h"
#include "TestSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QtTest>

#include <functional>

using namespace travin;
using namespace travin::test;

namespace {

// The windows of the program's own that are shown, but for the main window.
QList<QWidget *> shownWindows(const QWidget *main)
{
    QList<QWidget *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != main && window->isVisible() && window->windowType() != Qt::ToolTip)
            shown << window;
    }
    return shown;
}

QRect inMain(const QWidget *widget, const QWidget *main)
{
    return QRect(widget->mapTo(main, QPoint(0, 0)), widget->size());
}

} // namespace

class TestSideColumn : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
    }

    void everyWindowInside()
    {
        Panel panel;
        MainWindow &main = *panel;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto *column = new SideColumn(&main);
        const int controlsWidth = main.width();
        const QRect off = inMain(main.BevelButton1, &main);
        const QRect controls = inMain(main.centralWidget(), &main);

        WidgetDialogs dialogs;
        const FileDialogRequest request = sessionFileRequest(QStringLiteral("Name:"), QStringLiteral("A session"));
        const QList<std::pair<const char *, std::function<void()>>> openings{
            {"About", [&] { main.HelpABout(); }},
            {"About Qt", [&] { main.HelpAboutQt(); }},
            {"Keys", [&] { main.HelpKeys(); }},
            {"Activity Log", [&] { main.ViewActivity(); }},
            {"Session Player", [&] { main.FileSessionPlayer(); }},
            {"box", [&] { dialogs.alert(&main, QStringLiteral("A box with a line of text")); }},
            {"stop box", [&] { dialogs.stopAlert(&main, QStringLiteral("A stop box")); }},
            {"save dialog", [&] { dialogs.saveFileName(&main, request, [](const QString &) {}); }},
            {"load dialog from the Session Player",
             [&] { dialogs.openFileName(main.sessionPlayer(), request, [](const QString &) {}); }},
            {"box from the Session Player",
             [&] { dialogs.alert(main.sessionPlayer(), QStringLiteral("Invalid Session File")); }},
        };
        QList<QPointer<QWidget>> opened;
        for (const auto &[name, open] : openings) {
            const auto shownInColumn = [column] {
                QList<QWidget *> shown;
                for (QWidget *widget : column->column()->findChildren<QWidget *>()) {
                    if (column->holds(widget) && widget->isVisible())
                        shown << widget;
                }
                return shown;
            };
            const QList<QWidget *> before = shownInColumn();
            open();
            QVERIFY2(shownWindows(&main).isEmpty(), name);
            QWidget *window = nullptr;
            // A file dialog comes once its folder has answered, looked at off the thread.
            const auto newcomer = [&] {
                for (QWidget *widget : shownInColumn()) {
                    if (!before.contains(widget))
                        window = widget;
                }
                return window != nullptr;
            };
            QTRY_VERIFY2(newcomer(), name);
            QVERIFY2(main.width() > controlsWidth, name);
            const QRect placed = inMain(window, &main);
            QVERIFY2(!placed.intersects(off) && !placed.intersects(controls), name);
            opened << window;
        }

        // The keyboard went into the last one: its default button.
        QTRY_VERIFY(opened.last() && opened.last()->isAncestorOf(QApplication::focusWidget()));

        // Closed, each leaves the column; the last one gives the window its width back.
        for (const QPointer<QWidget> &window : std::as_const(opened)) {
            if (window)
                window->close();
        }
        QTRY_VERIFY(!column->column()->isVisible());
        QTRY_COMPARE(main.width(), controlsWidth);
        // Opened again, a window comes back into the column.
        main.ViewActivity();
        QTRY_VERIFY(main.existingActivity() && main.existingActivity()->isVisible());
        QVERIFY(column->holds(main.existingActivity()));
        QVERIFY(shownWindows(&main).isEmpty());
    }

    // Record pressed again while its dialog is open in the column: that one comes forward.
    void askedTwiceOneDialog()
    {
        Panel panel;
        MainWindow &main = *panel;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto *column = new SideColumn(&main);
        WidgetDialogs dialogs;
        const FileDialogRequest request = sessionFileRequest(QStringLiteral("Name:"), QStringLiteral("A session"));
        dialogs.saveFileName(&main, request, [](const QString &) {});
        dialogs.saveFileName(&main, request, [](const QString &) {});
        const auto shown = [&] {
            int count = 0;
            for (QFileDialog *dialog : main.findChildren<QFileDialog *>())
                count += dialog->isVisible() && column->holds(dialog) ? 1 : 0;
            return count;
        };
        QTRY_COMPARE(shown(), 1);
        // The second ask comes forward to the first once its look has answered too.
        dialogs.saveFileName(&main, request, [](const QString &) {});
        QCOMPARE(shown(), 1);
    }

    // Inside the main window each window's keys stay its own: Ctrl+W closes the one the
    // focus is in, and Escape in the controls does not copy the Activity Log.
    void keysStayTheirs()
    {
        Panel panel;
        MainWindow &main = *panel;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto *column = new SideColumn(&main);
        main.ViewActivity();
        main.FileSessionPlayer();
        ActivityWindow *activity = main.existingActivity();
        SessionPlayer *player = main.sessionPlayer();
        QTRY_VERIFY(activity->isVisible() && player->isVisible());
        QVERIFY(column->holds(activity) && column->holds(player));

        QApplication::clipboard()->clear();
        main.serialportlist->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(main.serialportlist));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(QApplication::clipboard()->text().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(activity->isVisible() && player->isVisible() && main.isVisible());

        player->setFocus();
        QWidget *inPlayer = player->nextInFocusChain();
        inPlayer->setFocus();
        QTRY_VERIFY(player->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!player->isVisible());
        QVERIFY(activity->isVisible());
    }
};

QTEST_MAIN(TestSideColumn)
#include "tst_sidecolumn.moc"
