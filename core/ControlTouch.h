#pragma once

#include <QChar>
#include <QElapsedTimer>
#include <QHash>

#include <functional>

namespace travin {

// A control the person is working keeps the person's value: the unit's replies describe
// it as it was before the person's latest step, and moving the control to them would make
// the level bounce and the next step count from the past. Like a motorised fader under a
// finger, a touched control ignores the unit's reports; its display beside it still shows
// them. When the person stops, it follows the unit again, so a change the unit refused or
// limited shows by the next poll at the latest.
//
// A control is touched while held (a thumb under the mouse), and from each change the person
// makes until kTouchMs after its command has gone out on the wire, however long it waited
// for the line. Controls are named by their command's letter (L for the power list).
class ControlTouch
{
public:
    // A command is about 5 ms on the wire, the unit thinks a few ms and its reply takes
    // 26 ms back; a reply or two to earlier commands or polls may be on the line before
    // it. 250 ms covers that several times over and is far below the 2 s poll, so a
    // change the unit did not take shows within one poll.
    static constexpr qint64 kTouchMs = 250;

    // nowMs: a monotonic clock in milliseconds; by default the process's own.
    explicit ControlTouch(std::function<qint64()> nowMs = {});

    void hold(QChar control, bool held);
    // The person changed the control now.
    void changed(QChar control);
    // The change was not sent (the gate refused it): nothing of it is on its way.
    void refused(QChar control) { m_pending.remove(control); }
    // A command for the control has gone out on the wire: a touch runs from now.
    void wentOut(QChar control);
    // Every touch ends (OFF, the link closed: what waited is dropped, and the controls
    // follow the unit).
    void release();
    // Whether the unit's report may move the control now.
    bool follows(QChar control) const;

private:
    qint64 now() const { return m_now ? m_now() : m_clock.elapsed(); }

    std::function<qint64()> m_now;
    QElapsedTimer m_clock;
    QHash<QChar, qint64> m_until; // touched until then, by control
    QHash<QChar, bool> m_held;
    QHash<QChar, bool> m_pending; // the person's change has not gone out yet
};

} // namespace travin
