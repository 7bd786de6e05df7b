#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace travin {

// Notices that this thread, the one OFF runs on, stood still: stopped (kill -STOP, a frozen
// cgroup, a debugger), waiting on something it should not, or the whole machine asleep.
// While started, a timer turns every kTurnMs; whenever the thread comes round again (that
// timer, or check() from whatever runs first after a pause: an input event, the guardian's
// word) and finds that longer than the watchdog's bound has passed since it last turned,
// on the monotonic clock or on the boot clock (which goes on while the machine sleeps),
// it announces the gap once.
//
// It also keeps the moment the latest gap ended (resumedAtMs, on the monotonic clock):
// whatever the person did before that, while nothing answered, is not theirs to act on any
// more. A stop on purpose (Ctrl+Z: pause(), resume()) is no gap, but it ends the same way.
class LoopWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTurnMs = 250;

    explicit LoopWatch(QObject *parent = nullptr);

    // The bound a gap is measured against: the guardian's, so the panel and the guardian
    // agree on what a stall is.
    static int boundMs();

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // A stop on purpose: no gap until resume(), which ends one.
    void pause();
    void resume();

    // Whether a gap ended just now; announces it first. Cheap: call it often.
    bool check();
    // A gap that someone else saw (the guardian's word), begun at startedAtMs: true when
    // it is news, and then it ends now; false when it is the one this thread saw itself.
    bool noteGap(qint64 startedAtMs);

    // When the latest gap ended, on the monotonic clock in ms; -1 when none has.
    qint64 resumedAtMs() const { return m_resumedAtMs; }
    // Bumped at every gap's end, so that whoever judges input can say once what it dropped.
    quint64 gapCount() const { return m_gaps; }

    // The clocks, in ms; a test may move them.
    std::function<qint64()> monotonicMs;
    std::function<qint64()> bootMs;

signals:
    // This thread stood still for about ms; it runs again now.
    void gap(qint64 ms);

private:
    void turned();
    void ended(qint64 nowMono);

    QTimer m_turn;
    bool m_running = false;
    bool m_paused = false;
    int m_boundMs;
    qint64 m_lastMono = 0;
    qint64 m_lastBoot = 0;
    qint64 m_resumedAtMs = -1;
    quint64 m_gaps = 0;
};

} // namespace travin
