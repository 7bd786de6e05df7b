#pragma once

#include <QSlider>

namespace travin {

// A slider of the panel. It reports a new value only for one deliberate act of the user
// and never runs on by itself:
// - a press in the track moves it one page step, once; holding the button does not
//   repeat, and the thumb never jumps to the pointer;
// - one wheel notch (120 eighths of a degree, however the wheel delivers them) is one
//   single step, whatever the desktop's scroll setting;
// - a drag reports its value on release only (tracking is off);
// - while the thumb is held, the wheel and the keys change nothing, and a value set from
//   code (the unit's report) leaves the thumb with the hand;
// - letGo() ends a press or drag at once without reporting anything; so does disabling or
//   hiding the slider, which would otherwise never see the release. The wheel and the keys
//   work again as soon as the hand is off the button, or at once when the slider, hidden
//   or disabled, could not see that press end.
// The ticks and the thumb's edge are drawn in the palette's text colour, so that they
// stand out in dark palettes as in light ones (styles draw them a shade off the window's
// own colour, which fades to nothing on a dark window).
// A level slider also ignores End (the output never goes to its maximum from one key) and
// a held key's auto-repeat: one key press is one step, however long the key stays down.
class LevelSlider : public QSlider
{
    Q_OBJECT

public:
    enum class Kind { Level, Parameter };

    LevelSlider(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

    // Shows the value the unit reports. Outside a drag this is setValue(); during a drag
    // the value changes (raising valueChanged as usual) while the thumb stays where the
    // hand holds it, so the release reports the held position if it differs.
    void setUnitValue(int value);

    // Ends whatever the mouse is doing with the slider, as if the button had been let go
    // where the drag began: no auto-repeat, no value reported, and the rest of that press
    // (moves and the release) is ignored.
    void letGo();

    // True from a press until its release, unless letGo() ended it.
    bool isHeld() const { return m_held; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // ignoreRest: the rest of the press (moves, the release) may still come here.
    void endPress(bool ignoreRest);
    // True while a press that was let go still holds the button.
    bool ignoringPress();

    const Kind m_kind;
    bool m_held = false;        // a press of ours is in progress
    bool m_ignoring = false;    // the press was let go; its remaining events are dropped
    int m_wheelEighths = 0;     // wheel turn not yet worth a whole notch
};

} // namespace travin
