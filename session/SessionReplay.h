#pragma once

#include "Act.h"
#include "SessionFile.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace travin {

// Replays a session's kept lines to the unit through a sender, with the recorded spacing.
// Each line is due its wait after the line before it was due (the first line its own wait
// after Play), measured on a monotonic clock, so a late tick never delays the lines after
// it. The timer runs at most about 24 days at a time; a tick that comes before its line is
// due only arms the rest of the wait.
//
// A line counts as received only when the sender says it reached the unit. A line that
// did not halts the replay at that line, so Play (on a link that works again) sends it
// first. Lines that are not commands the unit accepts are logged and skipped.
//
// Play needs an open link: a replay to nobody would look like one that worked.
//
// | Event                    | From                     | Timer                    | To      | Sends       |
// |--------------------------|--------------------------|--------------------------|---------|-------------|
// | load, playable file      | any                      | off                      | Ready   | nothing     |
// | load, invalid or unread  | any                      | off                      | NoSession | nothing   |
// | play (link open)         | Ready, Paused, Stopped   | due line's whole wait    | Running | nothing     |
// | tick, early              | Running                  | the rest of the wait     | Running | nothing     |
// | tick, reached, lines left| Running                  | next line's wait, from   | Running | due line    |
// |                          |                          | when this one was due    |         |             |
// | tick, skipped line       | Running                  | as above                 | Running | nothing     |
// | tick, last line          | Running                  | off                      | Ended   | due line    |
// | tick, not reached        | Running                  | off, due line kept       | Stopped | (failed)    |
// | pause                    | Running, Paused          | off                      | Paused  | nothing     |
// | stop                     | Running, Paused, Stopped | off                      | Stopped | K           |
// | forward                  | Running                  | 10 ms                    | Running | nothing     |
// | restart                  | any but NoSession        | off, back to line 0      | Ready   | nothing     |
// | halt, link closed        | Running, Paused          | off                      | Stopped | nothing     |
// | (OFF, link lost)         | other states             | unchanged                | same    | nothing     |
//
// Play after Pause or Stop runs the due line's whole wait again (or the 10 ms of forward).
class SessionReplay : public QObject
{
    Q_OBJECT

public:
    enum class State { NoSession, Ready, Running, Paused, Stopped, Ended };
    // Sends one command for an act; true when it reached the unit.
    using Sender = std::function<bool(const QString &command, const Act &act)>;

    static constexpr qint64 kForwardMs = 10;
    // The longest text of a skipped line the log shows.
    static constexpr int kShownTextLength = 40;

    SessionReplay(Sender send, std::function<quint64()> epoch, QObject *parent = nullptr);
    ~SessionReplay() override;

    // The monotonic clock the schedule is kept on, in nanoseconds; a test may move it.
    std::function<qint64()> clockNs;
    // Where RESTART and skipped lines are reported; may stay empty.
    std::function<void(const QString &message)> log;

    // Takes a file's kept lines; true when they can be played (read whole, and valid).
    bool load(const SessionRead &file);
    void play();
    void pause();
    void stop();
    void forward();
    void restart();
    // Stops the replay where it stands; sends nothing (the link closed, or OFF has just
    // sent the only K).
    void halt();
    // The timer's action: sends the due line when its time has come.
    void tick();
    // While the link is closed nothing plays; closing it halts a replay.
    void setLinkOpen(bool open);
    bool linkOpen() const { return m_linkOpen; }

    State state() const { return m_state; }
    QString statusText() const;
    bool canRestart() const;
    bool canStop() const;
    bool canPlay() const;
    bool canPause() const;
    bool canForward() const;

    const QStringList &lines() const { return m_lines; }
    // Index of the line that goes out next; lines().size() once all are done.
    int dueLine() const { return m_due; }
    // Index of the last line the unit received; -1 when none has been.
    int receivedLine() const { return m_received; }
    // The session's duration in whole seconds (CountSession).
    qint64 totalSeconds() const { return m_totalSeconds; }
    // When the due line goes out, in nanoseconds of clockNs.
    qint64 dueAtNs() const { return m_dueAtNs; }

    // Session times in milliseconds: when the last line is due after Play, how far the
    // replay has come (the last line done, plus the part of the due line's wait that has
    // run), what is left of it, and how long until the due line goes out.
    qint64 durationMs() const { return m_startMs.isEmpty() ? 0 : m_startMs.constLast(); }
    qint64 elapsedMs() const;
    qint64 remainingMs() const;
    qint64 untilDueMs() const;

    QTimer *timer() const { return m_timer; }

signals:
    void changed();

private:
    void arm(qint64 dueNs);
    void setDue(int index);
    void finish();
    QString lineNumber(int index) const;

    Sender m_send;
    std::function<quint64()> m_epoch;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    State m_state = State::NoSession;
    QString m_refusal; // why the loaded file cannot be played
    bool m_linkOpen = false;
    QStringList m_lines;
    QList<int> m_lineNumbers;
    QList<qint64> m_startMs; // when each line is due after Play
    qint64 m_totalSeconds = 0;
    int m_due = 0;
    int m_received = -1;
    quint64 m_playEpoch = 0; // the epoch in force at the latest Play
    qint64 m_dueAtNs = 0;
    qint64 m_dueWaitMs = 0; // the due line's wait, run again in full by Play
};

} // namespace travin
