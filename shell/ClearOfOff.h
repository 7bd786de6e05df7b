#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QEvent;
class QWidget;
class QWindow;

namespace travin {

// Where the panel's own windows open: never over OFF, so that OFF can always be pressed
// with the mouse, whatever else is on the screen.
//
// One rule for the whole application, not a call at each window: an event filter on the
// application sees every top-level window of the panel's own as it is shown (boxes, file
// dialogs, About, Help's boxes, the Activity Log, the Session Player, any window added
// later), and as one is brought forward again, and places it off OFF, its window
// manager's frame counted, with the whole window on the screen. Before a window is first
// mapped its frame is not known: the main window's, from the same window manager, stands
// in for it; once the window is on the screen (its first Expose), the frame it really has
// is checked again. Popups (menus, a list's drop-down, tooltips) are left where Qt puts
// them: they close at the next click.
class ClearOfOff : public QObject
{
    Q_OBJECT

public:
    // Keeps every window of keep's main window (and every window without a parent) off
    // keep, from now on and for as long as keep lives. Owned by keep.
    explicit ClearOfOff(QWidget *keep);

    // The frame rectangle for a window that wants to stand at wanted (its frame, in screen
    // coordinates) without covering keep, on a screen whose free area is screen. Where it
    // wants to stand, when that leaves keep uncovered; otherwise beside keep on a side
    // with room for it, as near as can be to where it wanted; when no side has room, on
    // the side with the most, shrunk to that room (never below minimum) and, if still too
    // large, running past the screen's edge rather than over keep.
    static QRect placeClear(const QRect &screen, const QRect &keep, const QRect &wanted, const QSize &minimum = {});

    // Whether window is one this rule places: a top-level window of keep's panel (or of
    // none), shown, not a popup, not the main window itself.
    bool governs(const QWidget *window) const;
    // Moves window clear of keep and onto the screen, if it is not; its frame counted.
    void place(QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *widgetOf(QWindow *window) const;

    QPointer<QWidget> m_keep;
    // Windows shown whose frame has not yet been seen on the screen.
    QList<QPointer<QWidget>> m_unmapped;
    const QWidget *m_showing = nullptr; // a Show being handed on, not filtered again
    bool m_keepShown = false;           // OFF's window has been on the screen
};

} // namespace travin
