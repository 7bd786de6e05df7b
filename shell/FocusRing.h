#pragma once

class QWidget;

namespace travin {

// Draws a frame around the slider, button or pop-up menu of the window that has the
// keyboard focus, in the highlight colour, so the control an arrow key or Space would
// act on is plain to see in every style (some styles mark it only faintly).
void showFocusRing(QWidget *window);

} // namespace travin
