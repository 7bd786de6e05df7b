#pragma once

#include "Act.h"
#include "SessionFile.h"
#include "SessionLoader.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace travin {

// Replays a session's kept lines to the unit through a sender, keeping the file's clock.
// Play starts it: the due line goes out its whole wait after Play, and every line after it
// at the file's own time from there (due_i = due_first + startMs[i] - startMs[first]),
// on a monotonic clock. Each due time comes from that start, not from the line before, so
// the few milliseconds a timer fires late are absorbed, never added up: a line after a
// late one may follow it sooner, but never goes out before its own time.
//
// A real stall (a tick more than kStallMs late: a stopped or swamped machine) moves the
// rest of the schedule on by the lateness, so a replay never bursts: after it each line
// still keeps its own wait after the stalled one, as in the file. The log says once per
// late stretch (kLateMs) how late the replay ran. The timer runs at most about 24 days at
// a time; a tick that comes before its line is due only arms the rest of the wait.
//
// A line counts as received only when the sender says it reached the unit. A line that
// did not halts the replay at that line, so Play (on a link that works again) sends it
// first. Lines that are not commands the unit accepts are logged and skipped.
//
// Play needs an open link: a replay to nobody would look like one that worked.
//
// Every end of a replay under way (Running or Paused) that the user or the program asks
// for sends K first (endRunning): Stop, Restart, another file, the window closing, the
// watchdog. halt() alone sends nothing: it is for the link's own ends, where the link has
// already sent the only K (OFF, Disconnect, a reconnect) or can send nothing (a lost port).
//
// Files are read off this thread (open); while one is read nothing can be played, and a
// later file asked for replaces it.
//
// | Event                    | From                     | Timer                    | To      | Sends       |
// |--------------------------|--------------------------|--------------------------|---------|-------------|
// | open (a file to read)    | Running, Paused          | off                      | Stopped | K           |
// |                          | other states             | unchanged                | same    | nothing     |
// | load, playable file      | Running, Paused (ended   | off                      | Ready   | K           |
// |                          | first, as open)          |                          |         |             |
// |                          | other states             | off                      | Ready   | nothing     |
// | load, invalid or unread  | any (Running, Paused: K) | off                      | NoSession | K or nothing |
// | play (link open, no read)| Ready, Paused, Stopped   | due line's whole wait    | Running | nothing     |
// | tick, early              | Running                  | the rest of the wait     | Running | nothing     |
// | tick, reached, lines left| Running                  | next line at its file    | Running | due line    |
// |                          |                          | time from Play; after a  |         |             |
// |                          |                          | stall, from this line    |         |             |
// | tick, skipped line       | Running                  | as above                 | Running | nothing     |
// | tick, last line          | Running                  | off                      | Ended   | due line    |
// | tick, not reached        | Running                  | off, due line kept       | Stopped | (failed)    |
// | pause                    | Running, Paused          | off                      | Paused  | nothing     |
// | stop                     | Running, Paused, Stopped,| off                      | Stopped | K           |
// |                          | Ready after a file that  |                          |         |             |
// |                          | replaced one Stop served |                          |         |             |
// | forward                  | Running                  | 10 ms                    | Running | nothing     |
// | restart                  | Running, Paused          | off, back to line 0      | Ready   | K           |
// |                          | other states but NoSession| off, back to line 0     | Ready   | nothing     |
// | endRunning               | Running, Paused          | off                      | Stopped | K           |
// | eject                    | Running, Paused          | off, lines dropped       | NoSession | K         |
// |                          | other states             | off, lines dropped       | NoSession | nothing   |
// | halt, link closed        | Running, Paused          | off                      | Stopped | nothing     |
// | (OFF, link lost)         | other states             | unchanged                | same    | nothing     |
//
// Play after Pause or Stop runs the due line's whole wait again, then the file's clock from
// there; forward brings the due line to 10 ms from now, and the file's clock runs from it.
// Stop stays enabled after a new file replaced a session whose Stop was enabled, as the
// design keeps it across Load; Restart disables it.
class SessionReplay : public QObject
{
    Q_OBJECT

public:
    enum class State { NoSession, Ready, Running, Paused, Stopped, Ended };
    Q_ENUM(State)
    // Sends one command for an act; true when it reached the unit.
    using Sender = std::function<bool(const QString &command, const Act &act)>;

    static constexpr qint64 kForwardMs = 10;
    // A tick this much after its line was due counts as the loop running late, and is
    // logged once per late stretch.
    static constexpr qint64 kLateMs = 50;
    // A tick more than this late is a stall: the rest of the schedule moves on by the
    // lateness, so the lines after it keep their gaps. Below it the lateness is absorbed:
    // a loaded machine delays a timer by milliseconds, tens at worst; a tenth of a second
    // is a stopped process, and catching that up at once would burst.
    static constexpr qint64 kStallMs = 100;
    // The longest text of a skipped line the log shows.
    static constexpr int kShownTextLength = 40;

    SessionReplay(Sender send, std::function<quint64()> epoch, QObject *parent = nullptr);
    ~SessionReplay() override;

    // The monotonic clock the schedule is kept on, in nanoseconds; a test may move it.
    std::function<qint64()> clockNs;
    // Where RESTART and skipped lines are reported; may stay empty.
    std::function<void(const QString &message)> log;

    // Reads path off this thread and announces it by loader().loaded; a replay under way
    // ends first, with K. Gives the path of a read it dropped, empty when none was under way.
    QString open(const QString &path);
    SessionLoader &loader() { return m_loader; }
    bool loading() const { return m_loader.busy(); }
    // Takes a file's kept lines; true when they can be played (read whole, and valid). A
    // replay under way ends first, with K, so the new file is shown only after it.
    bool load(const SessionRead &file);
    void play();
    void pause();
    void stop();
    void forward();
    void restart();
    // Stops the replay where it stands; sends nothing (the link closed, or OFF has just
    // sent the only K).
    void halt();
    // Ends a replay under way (Running or Paused) where it stands and sends K, as an act
    // of the program's own, whatever the epoch; reason goes to the log. True when a
    // replay was under way. Every end but the link's own comes through here.
    bool endRunning(const QString &reason);
    // Puts the session away (the window that showed it has closed): a replay under way
    // ends as endRunning does, with K; a read under way is dropped; no session is left.
    void eject(const QString &reason);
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
    // The file's clock: the line at index is due at atNs, every later one at its file time
    // from there.
    void anchor(int index, qint64 atNs);
    qint64 fileDueNs(int index) const;
    void setDue(int index);
    void finish();
    QString lineNumber(int index) const;
    QString stateText() const;

    Sender m_send;
    std::function<quint64()> m_epoch;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    SessionLoader m_loader;
    State m_state = State::NoSession;
    QString m_refusal; // why the loaded file cannot be played
    int m_unfinishedLine = 0; // the loaded file's last line, unread for want of a line end
    bool m_stopKept = false; // Stop stays enabled in Ready after a file replaced a session
    bool m_late = false; // the last tick came late: a late stretch is logged once
    bool m_linkOpen = false;
    QStringList m_lines;
    QList<int> m_lineNumbers;
    QList<qint64> m_startMs; // when each line is due after Play
    qint64 m_totalSeconds = 0;
    int m_due = 0;
    int m_received = -1;
    quint64 m_playEpoch = 0; // the epoch in force at the latest Play
    qint64 m_dueAtNs = 0;
    qint64 m_anchorNs = 0; // when the line m_anchorLine is (or was) due
    int m_anchorLine = 0;
    qint64 m_dueWaitMs = 0; // the due line's wait, run again in full by Play
};

} // namespace travin
