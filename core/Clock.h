#pragma once

#include <QDateTime>

#include <chrono>

namespace travin {

// Wall time, behind a seam so that tests can set it.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;     // local date and time
    virtual qint64 epochMicros() const = 0; // microseconds since 1970-01-01 UTC
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 epochMicros() const override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
};

} // namespace travin
