#pragma once

#include "Act.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QMenuBar;
class QMouseEvent;
class QPushButton;

namespace travin {

class SessionCore;

// Which act of the user's the program is handling, for the link's gate, and
// OFF within reach whatever is open. One filter on the application sees every input event
// before any window or widget does:
// - a mouse press begins an act (the epoch then in force); its moves and its release
//   belong to it, and so does whatever they click or pick;
// - a key press begins an act; its auto-repeats and its release belong to it. A repeat of
//   a key held across an OFF, a letting go or a move of the keyboard to another window is
//   swallowed: the held key ends there, as a held mouse button does, and has to be let go
//   and pressed again. A repeat that comes unmarked (a press of a key already down) is
//   passed on marked as a repeat. A repeat acts only on the control the key was pressed
//   on: an arrow that moved the focus on (from a button, say) does not go on to change
//   the control it landed on;
// - a key event held back and delivered again later by the accessibility bridge (an AT-SPI
//   listener such as a screen reader running) is the same event, not a new press or a
//   repeat: the copy (time stamp 0, posted to the window, passed through the shortcuts
//   again) keeps the judgement and the act of the event it copies. The tracker keeps its
//   filter ahead of the bridge's, so it sees every key as the window system gave it;
// - each wheel event is an act of its own;
// - between input events (a timer, a reply) the act is the one of the latest input event,
//   so a widget's timer cannot send after an OFF either;
// - a release after an OFF clicks no button pressed before it;
// - an act belongs to the moment the person made it, its event's own time stamp (the window
//   system's clock, in ms): a press, key or wheel notch made before an OFF took effect, or
//   while the program stood still (LoopWatch), is dropped whenever it is delivered, and the
//   log says so once. The window system's clock is related to this thread's by the events
//   themselves: each one is handled at most a little after it was made, so the smallest
//   difference seen is the clocks' offset. An OFF is placed at the newest time stamp seen
//   before it; a stall ends where the watch says. Escape and the OFF button are never dropped:
//   OFF is harmless at any moment. Events without a time (0) are judged as they come;
// - Escape, pressed anywhere in the program, is OFF first; then it does its usual
//   closing, except that open pop-ups and menus close all at once and leave the menu bar
//   inactive;
// - a press on the OFF button while a pop-up or menu is open is OFF, and closes them
//   (without this the first click would only close the pop-up).
class ActTracker : public QObject, public ActSource
{
    Q_OBJECT

public:
    // Installs itself on the application for its lifetime. off is what pressing the OFF
    // button does; menuBar is let go of when Escape closes the menus.
    ActTracker(SessionCore &core, QPushButton &offButton, std::function<void()> off, QMenuBar *menuBar);
    ~ActTracker() override;

    Act current() const override { return Act::user(m_latest); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mouseEvent(QObject *watched, QMouseEvent *event);
    bool keyEvent(QObject *watched, QKeyEvent *event);
    bool judgeKey(QObject *watched, QKeyEvent *event);
    bool copiedKey(QObject *watched, QKeyEvent *event);
    bool offThroughPopup(const QMouseEvent &event);
    bool onOffButton(const QObject *watched, const QMouseEvent &event) const;
    bool escape();
    void closePopupsAndMenus();
    void disarm(QObject *watched) const;
    bool stale(quint64 act) const;
    // Whether an input event stamped so was made before the latest OFF took effect or
    // before the latest stall ended.
    // Keyboard and pointer are judged each on its own: one window system stamps both on
    // one clock, but a stand-in (a test's) may not.
    enum class Device { Keyboard, Pointer };
    bool madeBefore(quint64 stamp, Device device);
    // Drops what madeBefore() judged; the log says so once per OFF or stall. Always true.
    bool dropped();

    SessionCore &m_core;
    QPushButton &m_offButton;
    std::function<void()> m_off;
    QPointer<QMenuBar> m_menuBar;
    quint64 m_latest;             // the act of the latest input event
    quint64 m_mouseAct = 0;       // the act of the press the buttons belong to
    bool m_pressSeen = false;     // a press is on its way through windows and parents
    quint64 m_pressTime = 0;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QHash<int, quint64> m_heldKeys; // physical key -> the act of its first press
    QHash<int, QPointer<QObject>> m_keyTargets; // physical key -> what had the focus at its first press
    struct InFlight
    {
        int key = 0;         // the key whose event is on its way through windows and parents
        QEvent::Type phase = QEvent::None;
        bool repeat = false; // that event repeats a held key
        bool swallow = false;
        bool copy = false;   // a copy delivered again by the accessibility bridge
        quint64 act = 0;     // the copy's act
    } m_inFlight;
    // Key events passed on to a window, which the accessibility bridge may hold back and
    // deliver again as copies, oldest first, with what they were judged to be.
    struct Passed
    {
        QEvent::Type type = QEvent::None;
        int key = 0;
        quint64 act = 0;
        bool repeat = false;
    };
    QList<Passed> m_passed;
    struct Released
    {
        int key = 0;
        quint64 time = 0;
        quint64 act = 0;
    } m_released; // the latest key let go of
    bool m_redirecting = false;   // a key of ours on its way to the menu bar
    bool m_pressDropped = false;  // the mouse press under way was made before an OFF
    quint64 m_wheelTime = 0;      // the wheel event under way, and whether it was dropped
    bool m_wheelDropped = false;
    // The window system's clock against this thread's monotonic one, in ms (both wrap
    // at 32 bits the same way).
    struct Stamps
    {
        bool any = false;
        quint32 newest = 0;      // the newest time stamp seen
        quint32 offset = 0;      // monotonic ms minus time stamp, the smallest seen
        qint64 offsetAtMs = 0;   // when the offset was last set
        quint64 epoch = 0;       // the epoch the horizon belongs to
        bool horizonSet = false;
        quint32 horizon = 0;     // the newest time stamp seen before that epoch began
    } m_stamps[2];
    quint64 m_toldEpoch = 0; // the log has said that input was dropped for this OFF ...
    quint64 m_toldGap = 0;   // ... and for this stall
    Stamps *m_judged = &m_stamps[0];
    static void noteStamp(Stamps &s, quint32 stamp, qint64 nowMs);
    enum class Verdict { Now, BeforeOff, InStall } m_verdict = Verdict::Now;
};

} // namespace travin
