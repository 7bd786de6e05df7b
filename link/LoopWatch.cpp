#include "LoopWatch.h"

#include "GuardianProtocol.h"

#include <algorithm>
#include <ctime>

namespace travin {

namespace {

qint64 clockMs(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

LoopWatch::LoopWatch(QObject *parent)
    : QObject(parent)
    , monotonicMs([] { return clockMs(CLOCK_MONOTONIC); })
    , bootMs([] { return clockMs(CLOCK_BOOTTIME); })
    , m_boundMs(boundMs())
{
    m_turn.setInterval(kTurnMs);
    connect(&m_turn, &QTimer::timeout, this, [this] { check(); });
}

int LoopWatch::boundMs()
{
    // The tests shorten the guardian's bound; the panel's follows it.
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(guardian::kWatchdogVariable, &ok);
    return ok && ms > 0 && ms <= 600000 ? ms : guardian::kWatchdogMs;
}

void LoopWatch::start()
{
    m_running = true;
    m_paused = false;
    turned();
    m_turn.start();
}

void LoopWatch::stop()
{
    m_running = false;
    m_turn.stop();
}

void LoopWatch::pause()
{
    if (!m_running)
        return;
    m_paused = true;
    m_turn.stop();
}

void LoopWatch::resume()
{
    if (!m_running || !m_paused)
        return;
    m_paused = false;
    ended(monotonicMs());
    turned();
    m_turn.start();
}

void LoopWatch::turned()
{
    m_lastMono = monotonicMs();
    m_lastBoot = bootMs();
}

void LoopWatch::ended(qint64 nowMono)
{
    m_resumedAtMs = nowMono;
    ++m_gaps;
}

bool LoopWatch::check()
{
    if (!m_running || m_paused)
        return false;
    const qint64 mono = monotonicMs();
    const qint64 boot = bootMs();
    // The boot clock also counts a machine's sleep, which the monotonic clock leaves out.
    const qint64 stood = std::max(mono - m_lastMono, boot - m_lastBoot);
    m_lastMono = mono;
    m_lastBoot = boot;
    if (stood <= m_boundMs)
        return false;
    ended(mono);
    emit gap(stood);
    return true;
}

bool LoopWatch::noteGap(qint64 startedAtMs)
{
    check();
    if (m_resumedAtMs >= 0 && startedAtMs <= m_resumedAtMs + kTurnMs)
        return false; // the gap this thread saw itself
    ended(monotonicMs());
    return true;
}

} // namespace travin
