// Where the panel's own windows open: never over OFF, at any font and wherever the panel
// stands on the screen.
#include "Dialogs.h"
#include "MainWindow.h"
#include "ClearOfOff.h"
#include "MenuBar1.h"
#include "SessionPlayer.h"
#include "Settings.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <iterator>

using namespace travin;
using namespace travin::test;

namespace {

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The windows of the program's own that are shown, but for the main window and the
// popups (menus, tooltips), which close at the next click.
QList<QWidget *> shownWindows(const QWidget *main)
{
    QList<QWidget *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window != main && window->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
            shown << window;
    }
    return shown;
}

} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_font = QApplication::font(); }
    void cleanup()
    {
        QApplication::setFont(m_font);
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
    }

    void rule_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("keep");
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");

        const QRect screen(0, 0, 1280, 1024);
        const QRect off(100, 300, 200, 60);
        QTest::newRow("clear where it wants to be: stays")
            << screen << off << QRect(600, 300, 400, 300) << QSize() << QRect(600, 300, 400, 300);
        QTest::newRow("partly off the screen: pulled on, clear")
            << screen << off << QRect(1100, 900, 400, 300) << QSize() << QRect(880, 724, 400, 300);
        // Below is nearer than the right: the window moves least.
        QTest::newRow("over OFF: the nearest side with room")
            << screen << off << QRect(50, 250, 400, 300) << QSize() << QRect(50, 368, 400, 300);
        QTest::newRow("a tall window over OFF: beside it")
            << screen << off << QRect(50, 100, 400, 900) << QSize() << QRect(308, 100, 400, 900);
        QTest::newRow("OFF at the right edge: to its left")
            << screen << QRect(1180, 300, 100, 60) << QRect(1000, 250, 400, 300) << QSize()
            << QRect(772, 250, 400, 300);
        QTest::newRow("OFF at the bottom edge: above it")
            << screen << QRect(500, 964, 200, 60) << QRect(400, 800, 600, 900) << QSize()
            << QRect(400, 56, 600, 900);
        QTest::newRow("OFF in the top left corner")
            << screen << QRect(0, 0, 200, 60) << QRect(0, 0, 500, 400) << QSize() << QRect(0, 68, 500, 400);
        QTest::newRow("a second screen to the right")
            << QRect(1280, 0, 1920, 1080) << QRect(1300, 500, 200, 60) << QRect(1290, 400, 600, 400) << QSize()
            << QRect(1290, 568, 600, 400);
        // No side holds the whole window: the roomiest side (below) takes it, shrunk.
        QTest::newRow("small screen: shrunk below")
            << QRect(0, 0, 640, 480) << QRect(200, 180, 200, 60) << QRect(70, 40, 500, 400) << QSize(200, 150)
            << QRect(70, 248, 500, 232);
        // It cannot shrink enough: past the screen's bottom edge, not over OFF.
        QTest::newRow("small screen, large minimum: past the edge")
            << QRect(0, 0, 640, 480) << QRect(200, 180, 200, 60) << QRect(70, 40, 500, 400) << QSize(500, 300)
            << QRect(70, 248, 500, 300);
        QTest::newRow("OFF low on a small screen: past the top edge")
            << QRect(0, 0, 640, 480) << QRect(200, 400, 200, 60) << QRect(70, 40, 500, 450) << QSize(500, 450)
            << QRect(70, -58, 500, 450);
    }

    void rule()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, keep);
        QFETCH(QRect, wanted);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        const QRect place = ClearOfOff::placeClear(screen, keep, wanted, minimum);
        QCOMPARE(place, expected);
        QVERIFY(!place.intersects(keep));
    }

    // Every window the panel opens, with the panel in a corner, in the middle, and in the
    // other corner, at three desktop fonts: OFF stays uncovered, frame and all, and each
    // window is whole on the screen. The windows are opened as a person opens them (every
    // item of every menu, Record, Load, a lost link's box) and then found by walking the
    // application's windows, so a window added later is checked without a new row. Under
    // a window manager (placement_x runs this under openbox) every window has its frame.
    void windows_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("where");
        for (int points : {9, 12, 15}) {
            for (const char *where : {"top left", "middle", "bottom right"})
                QTest::addRow("%d pt, %s", points, where) << points << QString::fromLatin1(where);
        }
    }

    void windows()
    {
        QFETCH(int, points);
        QFETCH(QString, where);
        QFont font = m_font;
        font.setPointSize(points);
        QApplication::setFont(font);

        QTemporaryDir dir;
        VirtualQ7 sim;
        QVERIFY2(sim.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")), qPrintable(sim.errorString()));
        FakeClock clock;
        FakePorts ports;
        ports.ports = {{QStringLiteral("q7sim"), sim.linkPath(), {}}};
        WidgetDialogs dialogs;
        MainWindow main(Seams{&ports, &clock, &dialogs});
        int helpOpened = 0;
        main.setUrlOpener([&helpOpened](const QUrl &) { return ++helpOpened > 0; });
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QRect screen = main.screen()->availableGeometry();
        const bool framed = QGuiApplication::platformName() == QLatin1String("xcb");
        if (framed)
            QTRY_VERIFY(main.frameGeometry() != main.geometry());
        const QSize frame = main.frameGeometry().size();
        QPoint corner = screen.topLeft();
        if (where == QLatin1String("middle"))
            corner = screen.center() - QPoint(frame.width() / 2, frame.height() / 2);
        else if (where == QLatin1String("bottom right"))
            corner = screen.bottomRight() - QPoint(frame.width() - 1, frame.height() - 1);
        main.move(corner);
        QTRY_COMPARE(main.frameGeometry().topLeft(), corner);
        const QRect off = globalRect(main.BevelButton1);
        const QRect besideOff[] = {
            QRect(QPoint(off.right() + 1, screen.top()), screen.bottomRight()),
            QRect(screen.topLeft(), QPoint(off.left() - 1, screen.bottom())),
            QRect(QPoint(screen.left(), off.bottom() + 1), screen.bottomRight()),
            QRect(screen.topLeft(), QPoint(screen.right(), off.top() - 1)),
        };

        QTest::mouseClick(main.OpenSerial, Qt::LeftButton);
        QTRY_VERIFY(main.RecordButton->isEnabled());
        int expected = 0;
        // Every item of every menu, picked with the mouse; Quit aside.
        for (QAction *menuAction : main.MenuBar->actions()) {
            QMenu *menu = menuAction->menu();
            if (!menu)
                continue;
            for (QAction *item : menu->actions()) {
                if (item->isSeparator() || item->menu() || item->menuRole() == QAction::QuitRole)
                    continue;
                QTest::mouseClick(main.MenuBar, Qt::LeftButton, {}, main.MenuBar->actionGeometry(menuAction).center());
                QTRY_VERIFY(menu->isVisible());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                QTRY_VERIFY(!menu->isVisible());
                ++expected;
            }
        }
        expected -= helpOpened; // an item that opens the browser opens no window of ours
        SessionPlayer *player = main.sessionPlayer();
        QVERIFY(player);
        QTRY_VERIFY(player->isVisible());
        QTest::mouseClick(player->LoadButton, Qt::LeftButton);
        QTest::mouseClick(main.RecordButton, Qt::LeftButton);
        expected += 2;
        // The unit gone from its port: the lost link's box.
        sim.vanish();
        QTRY_VERIFY_WITH_TIMEOUT(!main.LocalConnection, 10000);
        ++expected;

        QList<QWidget *> windows;
        QTRY_COMPARE_WITH_TIMEOUT((windows = shownWindows(&main)).size(), expected, 10000);
        for (QWidget *window : windows) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The frame as the window manager reports it for the native window.
            const auto frameOf = [window] { return window->windowHandle()->frameGeometry(); };
            const auto describe = [&] {
                const QRect placed = frameOf();
                return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 (inside %7,%8 %9x%10), OFF at %11,%12 %13x%14")
                    .arg(QLatin1String(window->metaObject()->className()), window->windowTitle())
                    .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                    .arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())
                    .arg(off.x()).arg(off.y()).arg(off.width()).arg(off.height());
            };
            if (framed)
                QTRY_VERIFY2(frameOf() != window->geometry(), qPrintable(describe()));
            QTRY_VERIFY2(!frameOf().intersects(off), qPrintable(describe()));
            // Whole on the screen wherever a side of OFF has room for it; past an edge
            // only when none has (a small screen): never over OFF.
            const QSize size = frameOf().size();
            const bool room = std::any_of(std::begin(besideOff), std::end(besideOff), [&size](const QRect &side) {
                return side.width() >= size.width() && side.height() >= size.height();
            });
            if (room)
                QTRY_VERIFY2(screen.contains(frameOf()), qPrintable(describe()));
        }
    }

    // A window remembered over OFF, or over it after the panel moved, moves aside when it
    // is opened again or brought forward.
    void windowOverOffMovesAside()
    {
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("travin3.conf")));
        Panel panel({}, &settings);
        MainWindow &main = *panel;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.move(main.screen()->availableGeometry().topLeft());
        QTRY_COMPARE(main.pos(), main.screen()->availableGeometry().topLeft());
        const QRect off = globalRect(main.BevelButton1);

        QVERIFY(main.ViewActivity());
        ActivityWindow *activity = main.existingActivity();
        QVERIFY(QTest::qWaitForWindowExposed(activity));
        activity->setGeometry(QRect(off.topLeft() - QPoint(10, 10), QSize(300, 200)));
        QTRY_VERIFY(activity->frameGeometry().intersects(off));
        activity->hide(); // remembered there
        QVERIFY(main.ViewActivity());
        QVERIFY(QTest::qWaitForWindowExposed(activity));
        QVERIFY(!activity->frameGeometry().intersects(off));

        // The panel moves under the open window; View > Activity Log brings it forward.
        const QPoint shift = activity->frameGeometry().center() - off.center();
        main.move(main.pos() + shift);
        QTRY_COMPARE(main.pos(), main.screen()->availableGeometry().topLeft() + shift);
        const QRect moved = globalRect(main.BevelButton1);
        QVERIFY(activity->frameGeometry().intersects(moved));
        QVERIFY(main.ViewActivity());
        QTRY_VERIFY(!activity->frameGeometry().intersects(moved));
    }

    // Record pressed again while its dialog is open: the one dialog comes forward.
    void recordTwiceOneDialog()
    {
        QTemporaryDir dir;
        VirtualQ7 sim;
        QVERIFY(sim.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")));
        FakeClock clock;
        FakePorts ports;
        ports.ports = {{QStringLiteral("q7sim"), sim.linkPath(), {}}};
        WidgetDialogs dialogs;
        MainWindow main(Seams{&ports, &clock, &dialogs});
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.move(main.screen()->availableGeometry().topLeft());
        QTest::mouseClick(main.OpenSerial, Qt::LeftButton);
        QTRY_VERIFY(main.RecordButton->isEnabled());

        const auto saveDialogs = [&main] {
            QList<QFileDialog *> shown;
            for (QFileDialog *dialog : main.findChildren<QFileDialog *>()) {
                if (dialog->isVisible())
                    shown << dialog;
            }
            return shown;
        };
        QTest::mouseClick(main.RecordButton, Qt::LeftButton);
        // It opens once its folder has answered, looked at off the window's thread.
        QTRY_COMPARE(saveDialogs().size(), 1);
        QFileDialog *dialog = saveDialogs().first();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);

        QTest::mouseClick(main.RecordButton, Qt::LeftButton);
        QCOMPARE(saveDialogs(), QList<QFileDialog *>{dialog});
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        QVERIFY(!dialog->frameGeometry().intersects(globalRect(main.BevelButton1)));
        dialog->reject();
        QVERIFY(!main.RecordFlag);
        main.disconnect();
    }

private:
    QFont m_font;
};

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
