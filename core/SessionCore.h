#pragma once

#include "Act.h"
#include "ActivityLog.h"
#include "LinkController.h"
#include "LogStamp.h"
#include "SessionRecorder.h"
#include "SessionReplay.h"

#include <QObject>
#include <QString>

#include <functional>

namespace travin {

class Clock;
class Journal;
class PortFacility;

// One session with the unit, below every window: the link, the recorder, the replay and
// the log they all write to, and the rules that tie them together. The windows show what
// it holds and call in; none of these rules depends on a window being open.
//
// - Every command leaves through the link's gate (send); each one that reached the unit
//   is handed to the recorder, which writes it while a recording runs and is not paused.
// - Record, then K: a recording starts into its file, then K is sent, so the file begins
//   with K. K, then Stop: K is sent (and written, unless paused), then the recording ends.
// - The link's state reaches the recorder (which buttons can be pressed) and the replay
//   (Play only on an open link; closing halts it) before any window hears of it; the
//   link's own ends (OFF, letting go, a reconnect) halt the replay without a K of its own.
// - The replay lives as long as the session: its window closing puts the session away
//   (a replay under way ends with K), and the next window starts with no session.
// - One log: the link's, the replay's, the recorder's and the windows' lines go through
//   log(), stamped, into the Activity Log's lines and the journal.
//
// Link Closed, Open, Failed (LinkController); recorder Idle, Recording, Paused
// (SessionRecorder); replay as SessionReplay has it. In order, left to right:
//
// | Link, recorder, replay | Event               | Wire         | Session file        | Then                          |
// |------------------------|---------------------|--------------|---------------------|-------------------------------|
// | Closed, any, any       | open                | \rK\r        | K when Recording    | Open; recorder: Record (or    |
// |                        |                     |              |                     | Stop, Pause) can be pressed;  |
// |                        |                     |              |                     | replay can play, halted       |
// | Closed, Idle           | record(file)        | nothing      | untouched           | Idle: Record cannot be pressed|
// | Open, Idle             | record(file)        | K            | emptied, then K     | Recording                     |
// | Open, Recording        | a control, a line   | the command  | the command         | Recording                     |
// | Open, Recording        | poll                | V            | nothing             | Recording                     |
// | Open, Recording        | pause               | nothing      | nothing             | Paused                        |
// | Open, Paused           | a control           | the command  | nothing             | Paused                        |
// | Open, Recording        | stop                | K            | K                   | Idle                          |
// | Open, Paused           | stop                | K            | nothing             | Idle                          |
// | Open, Recording        | OFF                 | K            | K                   | Recording                     |
// | Open, Recording,       | letting go          | K            | K                   | Closed; recording kept, no    |
// |   Running              |                     |              |                     | button; replay Stopped        |
// | Open, any, Running     | time-out            | K            | K when Recording    | Failed; replay Stopped        |
// | Open, any, Running     | OFF                 | K (the link's| K when Recording    | replay Stopped; Play resumes  |
// |                        |                     | only)        |                     | at the due line               |
// | Open, Recording,       | a tick              | the due line | the due line        | Running                       |
// |   Running              |                     |              |                     |                               |
// | Open, any, Running     | window closed       | K            | K when Recording    | replay NoSession, "Replay     |
// |                        | (closeSession)      |              |                     | ended - Session Player closed"|
// | Closed, any, Ready     | play                | nothing      | nothing             | Ready: Play needs the link    |
//
// Log lines go out in the order the parts say them ("Tx:K" before the K is on the wire,
// "Replay ended - ..." before its K).
class SessionCore : public QObject
{
    Q_OBJECT

public:
    // ports, clock (and journal, when given) are kept for the core's life.
    SessionCore(PortFacility &ports, const Clock &clock, Journal *journal = nullptr, QObject *parent = nullptr);
    // Gives lines of a recording still waiting for a stalled disk a second at most; the
    // journal says what was lost.
    ~SessionCore() override;

    LinkController &link() { return m_link; }
    const LinkController &link() const { return m_link; }
    SessionRecorder &recorder() { return m_recorder; }
    const SessionRecorder &recorder() const { return m_recorder; }
    SessionReplay &replay() { return m_replay; }
    // The lines the Activity window shows.
    ActivityLog &activityLog() { return m_log; }
    const Clock &clock() const { return m_clock; }

    // The one log: stamped, control characters made visible, into the Activity Log's
    // lines and the journal. In English whatever the language: support and the tests
    // compare it word for word.
    void log(const QString &message);

    // The gate, for the act being handled now or for a given one; true when the command
    // reached the unit.
    bool send(const QString &command) { return m_link.send(command); }
    bool send(const QString &command, const Act &act) { return m_link.send(command, act); }
    // OFF and every letting go open a new epoch.
    quint64 epoch() const { return m_link.epoch(); }
    void setActSource(const ActSource *source) { m_link.setActSource(source); }
    void off() { m_link.off(); }
    void letGo() { m_link.letGo(); }

    // The change handler of a control: the program's own change (made inside
    // withoutSending) is not sent back to the unit.
    void controlChanged(const QString &command);
    // The one way to change a control from code: LinkController::withoutSending.
    void withoutSending(const std::function<void()> &change) { m_link.withoutSending(change); }

    // Record: starts recording into path, then sends K. False (nothing changes) when
    // Record cannot be pressed now, as after the link closed while the file was chosen.
    bool startRecording(const QString &path);
    void togglePause() { m_recorder.togglePause(); }
    // Stop: sends K, then ends the recording. Nothing while Stop cannot be pressed.
    void stopRecording();
    // Hands a command that has reached the unit to the recorder.
    void write(const QString &command);

    // The Session Player window has closed: the session is put away.
    void closeSession();

signals:
    // A line is about to be logged.
    void logging();
    // A box about the session file, from the event loop (never in the middle of a send).
    void sessionFileAlert(const QString &text);

private:
    void linkStateChanged();
    void reportSessionFile(const SessionRecorder::FileResult &file);
    void journalStopped(const QString &reason);

    const Clock &m_clock;
    Journal *m_journal;
    ActivityLog m_log;
    LogStamper m_stamper;
    LinkController m_link;
    SessionRecorder m_recorder;
    SessionReplay m_replay;
};

} // namespace travin
