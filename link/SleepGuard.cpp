#include "SleepGuard.h"

#include "LinkController.h"

namespace travin {

SleepGuard::SleepGuard(LinkController &link, SleepLock &lock, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_lock(&lock)
{
    connect(&link, &LinkController::stateChanged, this, &SleepGuard::linkChanged);
    connect(&lock, &SleepLock::preparing, this, &SleepGuard::preparing);
    linkChanged();
}

void SleepGuard::linkChanged()
{
    if (!m_lock)
        return;
    const bool open = m_link.state() == LinkController::State::Open;
    if (open && !m_lock->isHeld())
        m_lock->take();
    else if (!open && m_lock->isHeld())
        m_lock->release();
}

void SleepGuard::preparing(bool sleeping)
{
    if (!m_lock)
        return;
    const bool open = m_link.state() == LinkController::State::Open;
    if (sleeping) {
        m_asleep = true;
        if (open) {
            m_link.log(QStringLiteral("The computer is going to sleep - OFF sent first"));
            m_link.off();
            // A sleep is no stall of the panel's; the wake below says what happened.
            m_link.loopWatch().pause();
        }
        // The K is on the wire: the machine may sleep now.
        m_lock->release();
        return;
    }
    if (!m_asleep)
        return;
    m_asleep = false;
    if (m_link.state() != LinkController::State::Open)
        return;
    m_link.loopWatch().resume();
    m_link.offBecause(QStringLiteral("The computer woke from sleep - OFF sent"),
                      LinkController::tr("The computer slept while the Q7 was connected. The Q7 was switched "
                                         "off before it slept, and again now."));
    m_lock->take();
}

} // namespace travin
