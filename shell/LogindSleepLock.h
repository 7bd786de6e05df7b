#pragma once

#include "SleepGuard.h"

namespace travin {

// logind's delay inhibitor against sleep ("sleep", mode "delay") and its PrepareForSleep
// signal, on the system bus. Every call is asynchronous: the window's thread never waits
// on the bus. Without a system bus or logind it holds nothing and says nothing.
class LogindSleepLock : public SleepLock
{
    Q_OBJECT

public:
    explicit LogindSleepLock(QObject *parent = nullptr);
    ~LogindSleepLock() override;

    void take() override;
    void release() override;
    bool isHeld() const override { return m_fd >= 0; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    int m_fd = -1;
    bool m_wanted = false;
    bool m_listening = false;
};

} // namespace travin
