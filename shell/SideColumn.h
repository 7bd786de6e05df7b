#pragma once

#include <QObject>
#include <QPointer>

class QDockWidget;
class QMainWindow;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace travin {

// Where the desktop places every window itself and a program's own moves are ignored
// (Wayland), no window can be kept off OFF by moving it. There the panel's other windows
// (the Activity Log, the Session Player, About, the boxes and the file dialogs) open
// inside the main window instead: in a column beside its controls, which the window grows
// by while something is in it. One surface, and nothing in it is laid over the controls,
// so no window of the panel's own can cover OFF, wherever the desktop puts the window.
//
// One rule for the whole application: an event filter on the application takes in every
// window of the main window's (its own, or one of a window taken in) as it is first made
// ready to show, before the desktop has seen it. Popups (menus, a list's drop-down,
// tooltips) stay popups: the desktop places them by the window, and they close at the
// next click.
class SideColumn : public QObject
{
    Q_OBJECT

public:
    // Whether this platform ignores where a program puts its windows.
    static bool positionsIgnored();

    // Takes in main's windows from now on, for as long as main lives. Owned by main.
    explicit SideColumn(QMainWindow *main);

    // The column's scroll area (hidden while the column holds nothing shown).
    QWidget *column() const;
    // Whether window is one taken into the column.
    bool holds(const QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongs(const QWidget *window) const;
    void takeIn(QWidget *window);
    void fit();

    QMainWindow *m_main;
    QDockWidget *m_dock = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_sheets = nullptr;
    QList<QPointer<QWidget>> m_held;
};

} // namespace travin
