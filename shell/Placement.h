#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace travin {

// Where the panel's own windows open: never over OFF, so that OFF can always be pressed
// with the mouse, whatever else is on the screen.

// The frame rectangle for a window that wants to stand at wanted (its frame, in screen
// coordinates) without covering keep, on a screen whose free area is screen. Where it
// wants to stand, when that leaves keep uncovered; otherwise beside keep on a side with
// room for it, as near as can be to where it wanted; when no side has room, on the side
// with the most, shrunk to that room (never below minimum) and, if still too large,
// running past the screen's edge rather than over keep.
QRect placeClear(const QRect &screen, const QRect &keep, const QRect &wanted, const QSize &minimum = {});

// Moves window (a top-level being shown, or shown) off keep (OFF), if it covers it.
void moveClear(QWidget *window, const QWidget *keep);
// Does so each time window is shown, wherever it was last or Qt would put it.
void moveClearOnShow(QWidget *window, const QWidget *keep);
// Shows window off keep, raised and active.
void showClear(QWidget *window, const QWidget *keep);

} // namespace travin
