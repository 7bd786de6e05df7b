#include "ControlTouch.h"

#include <algorithm>
#include <utility>

namespace travin {

ControlTouch::ControlTouch(std::function<qint64()> nowMs)
    : m_now(std::move(nowMs))
{
    m_clock.start();
}

void ControlTouch::hold(QChar control, bool held)
{
    // A release after OFF ended every touch (the hand let go by the program) is no change.
    if (!held && !m_held.value(control))
        return;
    m_held[control] = held;
    // Let go: the value set by the release (if any) is a change of its own; a hold that
    // changed nothing keeps the touch briefly all the same, for a reply already on its way.
    if (!held)
        m_until[control] = std::max(m_until.value(control), now() + kTouchMs);
}

void ControlTouch::changed(QChar control)
{
    m_pending[control] = true;
    m_until[control] = std::max(m_until.value(control), now() + kTouchMs);
}

void ControlTouch::wentOut(QChar control)
{
    // Only a control the person is working: the program's and the replay's commands leave
    // a control at rest to follow the unit.
    if (m_pending.take(control) || m_held.value(control) || m_until.value(control) > now())
        m_until[control] = std::max(m_until.value(control), now() + kTouchMs);
}

void ControlTouch::release()
{
    m_until.clear();
    m_held.clear();
    m_pending.clear();
}

bool ControlTouch::follows(QChar control) const
{
    return !m_held.value(control) && !m_pending.value(control) && m_until.value(control, -1) <= now();
}

} // namespace travin
