#pragma once

#include <QObject>
#include <QPointer>

namespace travin {

class LinkController;

// The system's word before it sleeps, and a lock that makes it wait for us: logind's delay
// inhibitor, behind a seam so that a test stands in where no logind runs.
class SleepLock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks for the delay lock; it may come later, or not at all (no logind). Never waits.
    virtual void take() = 0;
    // Lets go of it: the system sleeps without waiting for us any longer.
    virtual void release() = 0;
    virtual bool isHeld() const = 0;

signals:
    // The system is about to sleep (true), or has woken up (false).
    void preparing(bool sleeping);
};

// While the link is open the panel holds the delay lock; before the machine sleeps it
// switches the unit off as OFF does, then lets the machine go. On waking it goes through
// OFF again (the unit ran on its own for as long as the machine slept, if the K did not
// reach it) and says why. A machine that slept without the system's word first (no
// logind) is the loop watch's to notice: its boot clock counts the sleep.
class SleepGuard : public QObject
{
    Q_OBJECT

public:
    SleepGuard(LinkController &link, SleepLock &lock, QObject *parent = nullptr);

private:
    void linkChanged();
    void preparing(bool sleeping);

    LinkController &m_link;
    QPointer<SleepLock> m_lock;
    bool m_asleep = false;
};

} // namespace travin
