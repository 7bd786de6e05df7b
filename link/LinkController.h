#pragma once

#include "Act.h"
#include "CommandChannel.h"
#include "LoopWatch.h"
#include "PortFacility.h"
#include "PortPick.h"
#include "PortWatcher.h"

#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QDeadlineTimer>
#include <QTimer>

#include <deque>

#include <functional>

namespace travin {

// The link to the unit and every rule that protects the person wearing it: the one way
// to the unit (send), the epoch that OFF and every letting go move on, what OFF does,
// letting go (K on the wire, then the port closed), the open and its failure, the lost
// link, the poll and the list of ports. The window shows what this decides and asks
// for nothing it could decide itself.
//
// States: Closed (also at start), Open, LettingGo (the K of a letting go is on its way;
// only inside letGo()), Failed (closed after a lost link: the unit may still be running
// at its last levels). "Epoch+" below is: a new epoch, then haltReplay().
//
// | From          | Event                         | Sent         | Announced, in order                   | To      |
// |---------------|-------------------------------|--------------|---------------------------------------|---------|
// | Closed,Failed | open(row) succeeds            | K            | log "Serial Port Opened (name:row)",  | Open    |
// |               |                               |              | stateChanged, haltReplay; poll on;    |         |
// |               |                               |              | then the K                            |         |
// | Closed,Failed | open(row) fails               | nothing      | openFailed(text), log text, log the   | same    |
// |               |                               |              | reason from PortFacility              |         |
// | Closed,Failed | open(row), the picked port    | nothing      | openFailed(text), log text, log       | same    |
// |               | missing                       |              | "Reason: NAME is not connected ..."   |         |
// | Closed,Failed | off()                         | nothing      | Epoch+, offStarted, log "OFF - Nothing| same    |
// |               |                               |              | sent, Q7 not connected", status note  |         |
// | Closed,Failed | send, poll, time-out, error,  | nothing      | nothing (send returns false)          | same    |
// |               | letGo()                       |              |                                       |         |
// | Open          | send(command, act): act of    | command, or  | line free: log "Tx:command",          | Open    |
// |               | this epoch, Program, K or V   | later        | sent(command); line busy: waits in    |         |
// |               |                               |              | the link, a newer command for the     |         |
// |               |                               |              | same control replacing it; true       |         |
// | Open          | the line's time for the last  | next waiting | as send; the queue empty: log once    | Open    |
// |               | command has passed            | command      | how many were replaced                |         |
// | Open          | send(command, act): act began | nothing      | log "Refused command - asked for      | Open    |
// |               | before the epoch              |              | before OFF"; false                    |         |
// | Open          | off()                         | K next (CR K | Epoch+, offStarted; the waiting       | Open    |
// |               |                               | CR when the  | commands dropped (logged with their   |         |
// |               |                               | line was     | count), the driver's output flushed;  |         |
// |               |                               | busy)        | then the K. A K sent otherwise goes   |         |
// |               |                               |              | first the same way                    |         |
// | Open          | poll timer                    | V            | as send                               | Open    |
// | Open          | letGo() (Disconnect, Quit,    | K (CR first  | Epoch+; waiting commands dropped;     | Closed  |
// |               | a signal)                     | if busy),    | log "Tx:K"; sent(K) once it is on the |         |
// |               |                               | drained      | wire; log "Disconnect - Serial Port   |         |
// |               |                               |              | Closed"; stateChanged                 |         |
// | Open          | letGo(), the drain fails (the | K, not       | log "Tx:K", "K not confirmed: the link| Failed  |
// |               | queue unreadable or full, the | confirmed    | failed while sending it"; closed;     |         |
// |               | adapter pulled)               |              | linkLost (the unit may still be       |         |
// |               |                               |              | running)                              |         |
// | Open          | time-out                      | K, drained   | log "Timeout - No Response from Q7";  | Failed  |
// |               |                               |              | Epoch+; log "Disconnect - Serial Port |         |
// |               |                               |              | Closed"; stateChanged; linkLost(text) |         |
// | Open          | port error (the channel has   | nothing      | log "Error from Serial Port<code> -   | Failed  |
// |               | closed the port)              |              | <system's words>"; Epoch+; log        |         |
// |               |                               |              | "Disconnect - Serial Port Closed";    |         |
// |               |                               |              | stateChanged; linkLost(text)          |         |
// | LettingGo     | port error while K is written | -            | log "Error from Serial Port<code> -   | Failed  |
// |               |                               |              | <system's words>"; as the failed drain|         |
// | LettingGo     | send, off, open, letGo        | nothing      | nothing                               | same    |
// | Open          | the guardian wrote K: this    | K            | log and note "Travin 3 did not respond| Open    |
// |               | thread stood still N s        |              | for N s, so the Q7 was switched off.";|         |
// |               |                               |              | as off(); then stallReported(text)    |         |
// | Open          | the guardian ended or stopped | nothing      | log "Not guarded - ..." and note; a   | Open    |
// |               | answering                     |              | new guardian runs where it can        |         |
// | Open          | the guardian gave up on its K | K            | log and note "The guardian could not  | Open    |
// |               | (exit status OffFailed): the  |              | switch the Q7 off: ..."; then         |         |
// |               | line did not take it in 5 s   |              | stallReported(text); then as off()    |         |
// | Open          | stopping() (Ctrl+Z)           | K            | log "Stopped - ..."; as off(); the    | Open    |
// |               |                               |              | guardian paused; continued() resumes  |         |
// | Open          | this thread stood still longer| K            | as the guardian's K above (once per   | Open    |
// |               | than the watchdog's bound     |              | stall, whoever noticed it first)      |         |
// | Open          | another program has the device| nothing      | log "Port shared - ...", note,        | Open    |
// |               | open (found within one poll)  |              | portShared(text), once per program    |         |
//
// The line carries one command at a time: the next is handed to the driver only once the
// one before has had its time on the wire (ten bits a byte at 9600 baud, from the write,
// and longer while the driver still reports bytes queued), so nothing ever waits in the
// driver where OFF could not reach it. Commands wait here instead, one per control, in
// order; OFF and every letting go drop them and go first.
//
// linkLost comes last, after the replay has been halted and the port closed: nothing
// can send while its box is open. The port list follows the machine while the link is
// not Open; which port is picked follows PortPick's rules. A picked port that has gone
// is listed as missing, after the ports (row ports().size()): open() refuses it and opens
// nothing else; so is a pick that cannot be told from an adapter alike ("which one?"). open() looks at the machine once more first, and opens only the picked
// port as it is listed now.
class LinkController : public QObject
{
    Q_OBJECT

public:
    enum class State { Closed, Open, LettingGo, Failed };
    Q_ENUM(State)

    static constexpr int kSendWaitMs = 1000; // a port that has not sent by then has failed

    explicit LinkController(PortFacility &ports, QObject *parent = nullptr);
    ~LinkController() override;

    State state() const { return m_state; }
    // The design's LocalConnection: true while Open.
    const bool &localConnection() const { return m_localConnection; }
    // The design's nosend: true only while the program itself changes a control, inside
    // withoutSending(), so that no change of the program's own is sent to the unit.
    const bool &nosend() const { return m_nosend; }
    // The one way to change a control from code: change runs with nosend set, and nosend
    // is as it was once it has run, whatever change did (no change handler raised, a
    // value already there). The only place nosend is set or cleared.
    void withoutSending(const std::function<void()> &change);
    // What the status line says about the link.
    QString statusText() const;

    CommandChannel &channel() { return m_channel; }
    PortWatcher &portWatcher() { return m_watcher; }
    // Notices this thread's own stalls while the link is open.
    LoopWatch &loopWatch() { return m_loopWatch; }
    const LoopWatch &loopWatch() const { return m_loopWatch; }

    // The epoch: OFF and every letting go open a new one.
    quint64 epoch() const { return m_epoch; }
    void setActSource(const ActSource *source) { m_actSource = source; }
    // The act being handled now; without a source, one of the current epoch.
    Act currentAct() const;

    // The gate: the one way to the unit. True when the command is on the wire.
    bool send(const QString &command, const Act &act);
    bool send(const QString &command) { return send(command, currentAct()); }

    // OFF: new epoch, the replay halted, the controls settled (offStarted), then K when
    // Open, or a plain note that nothing was sent.
    void off();
    // OFF for a reason of the program's own (the machine woke from sleep): logged, then
    // off(), then the words on the status line and in a box (stallReported). Open only.
    void offBecause(const QString &logLine, const QString &shown);
    void log(const QString &message) { emit logLine(message); }
    // Opens the port listed at row.
    bool open(int row);
    // Disconnect, Quit and the termination signals: K on the wire, then the port closed.
    void letGo();
    void poll();
    void timeOut();
    void portFailed(QSerialPort::SerialPortError error);
    // This process is about to stop itself (Ctrl+Z): the unit is switched off as by OFF
    // and the guardian's watchdog held, the link stays open. continued() after it runs on.
    void stopping();
    void continued();

    // Ports: the listing at start (announces noPorts() when there is none), then kept
    // current while the link is not Open.
    void listPorts();
    const QList<PortInfo> &ports() const { return m_watcher.ports(); }
    // The row picked: a port's, ports().size() for the missing row, -1 for none.
    int pickedRow() const;
    const PortPick &pick() const { return m_pick; }
    // The name of the picked port while it is missing; empty otherwise.
    QString missingPort() const { return m_pick.isMissing(ports()) ? m_pick.name() : QString(); }
    // The name of the picked port while it cannot be told from an adapter alike; empty
    // otherwise.
    QString unsurePort() const { return m_pick.isUnsure(ports()) ? m_pick.name() : QString(); }
    // The user picked a row by hand.
    void pickRow(int row);
    // The port of an earlier run, by its identity: picked, not firm.
    void remember(const QString &identity, const QString &name);
    // A port asked for by name or path (--port): picked by hand, shown as missing until
    // it is there. True when it is listed now.
    bool ask(const QString &nameOrPath);
    // The row of the one port named nameOrPath (portsNamed: an identity, a path or link, a
    // bare name); -1 when no listed port, or more than one, is that one.
    int findPort(const QString &nameOrPath) const;

    static QChar controlOf(const QString &command);
    // The last command written may still be on its way: the next waits.
    bool lineBusy() const;

    // The plain words shown when the link is lost, ahead of the design's text.
    static QString lostText(const QString &designText);

signals:
    // Every line for the activity log.
    void logLine(const QString &message);
    void stateChanged(State state);
    void statusChanged();
    // The Session Player must stop where it is, sending nothing: the link sends (or has
    // sent) the only K, or has no port left to send it. Every other end of a replay goes
    // through SessionReplay::endRunning, which sends K itself.
    void haltReplay();
    // OFF has opened a new epoch: the window brings its controls to rest, unsent.
    void offStarted();
    // A command has reached the unit (for the recorder).
    void sent(const QString &command);
    void openFailed(const QString &message);
    void noPorts();
    // After letting go: the box text.
    void linkLost(const QString &message);
    // After the guardian switched the unit off for a stall of this thread, and everything
    // else of it is done, or after it could not: the box text.
    void stallReported(const QString &message);
    void portsListed();
    // A port picked by hand or connected to: the one to pick next time.
    void portChosen(const QString &identity, const QString &name);
    // While Open: another program has the unit's device open too (the box text).
    void portShared(const QString &message);
    void pieceArrived(const QByteArray &piece);
    void lineArrived(const QByteArray &line);
    void bufferDropped();

private:
    // Past the gate: logs and hands the command to the driver; the line is busy until
    // its bytes have had the time to leave.
    bool transmit(const QString &command, bool freshLine = false);
    // The line's time for the last command has passed: the next waiting command goes.
    void lineFree();
    int dropWaiting();
    // K next, whatever waits; who names the K in the log.
    bool sendOffFirst(const QString &who);
    // Letting go, whatever the cause; the K only while the port is still open.
    void release(bool lost);
    void enter(State state);
    void portsChanged(const QList<PortInfo> &before);
    void guardianSwitchedOff(qint64 stallMs);
    // This thread stood still for stallMs: the unit is switched off as by OFF, and said so.
    void stalled(qint64 stallMs);
    void guardianLost(const QString &how, bool guarded);
    // Picks by hand or by connecting: remembered for the next run.
    void choose(const PortPick &pick);
    // Connect on a picked port that is missing, or cannot be told from an adapter alike.
    void refuseUnlisted(int row);
    void othersOnPort(const QList<PortHolder> &holders);

    CommandChannel m_channel;
    PortWatcher m_watcher;
    // Commands the line has no time for yet, oldest first; one per control.
    std::deque<QString> m_waiting;
    QString m_lastWritten; // the command the line carries, or carried last
    int m_replaced = 0; // waiting commands replaced by newer values since the queue was empty
    QTimer m_lineTimer; // runs while the last command written may still be on its way
    QDeadlineTimer m_lineDeadline; // by then the last command must have left
    LoopWatch m_loopWatch;
    HolderWatch m_others;
    State m_state = State::Closed;
    bool m_localConnection = false;
    bool m_nosend = false;
    bool m_failedWhileLettingGo = false;
    quint64 m_epoch = 1;
    const ActSource *m_actSource = nullptr;
    PortPick m_pick;
    QString m_note; // shown on the status line until the state or the ports change
};

} // namespace travin
