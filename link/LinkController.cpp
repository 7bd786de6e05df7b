#include "LinkController.h"

#include "Commands.h"
#include "GuardianProtocol.h"

#include <QFileInfo>

#include <algorithm>

namespace travin {

// The longest step this thread takes, the drain of one command, ends before the guardian
// would take it for a stall and switch the unit off under a panel that still runs.
static_assert(LinkController::kSendWaitMs < guardian::kWatchdogMs,
              "the drain's wait stays below the guardian's watchdog");

LinkController::LinkController(PortFacility &ports, QObject *parent)
    : QObject(parent)
    , m_watcher(ports)
{
    m_channel.setObjectName(QStringLiteral("channel"));
    m_lineTimer.setSingleShot(true);
    m_lineTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_lineTimer, &QTimer::timeout, this, &LinkController::lineFree);
    connect(&m_channel, &CommandChannel::failed, this, &LinkController::portFailed);
    connect(&m_channel, &CommandChannel::timedOut, this, &LinkController::timeOut);
    connect(m_channel.pollTimer(), &QTimer::timeout, this, &LinkController::poll);
    connect(&m_channel, &CommandChannel::guardianSwitchedOff, this, &LinkController::guardianSwitchedOff);
    connect(&m_channel, &CommandChannel::guardianLost, this, &LinkController::guardianLost);
    connect(&m_loopWatch, &LoopWatch::gap, this, &LinkController::stalled);
    connect(&m_channel, &CommandChannel::pieceArrived, this, [this](const QByteArray &piece) {
        // One character each, so nothing the unit sends is lost in the log.
        log(QStringLiteral("sRx:[") + QString::fromLatin1(piece) + QLatin1Char(']'));
        emit pieceArrived(piece);
    });
    connect(&m_channel, &CommandChannel::lineArrived, this, [this](const QByteArray &line) {
        log(QLatin1Char('*') + QString::fromLatin1(line) + QLatin1Char('*'));
        emit lineArrived(line);
    });
    connect(&m_channel, &CommandChannel::overflowDropped, this, [this](qsizetype bytes) {
        log(QStringLiteral("Receive buffer dropped - %1 bytes without a line feed").arg(bytes));
        emit bufferDropped();
    });
    // Only the panel on the line: looked for at every poll, off this thread.
    connect(m_channel.pollTimer(), &QTimer::timeout, &m_others, &HolderWatch::look);
    connect(&m_channel, &CommandChannel::closed, &m_others, [this] { m_others.watch({}); });
    connect(&m_others, &HolderWatch::found, this, &LinkController::othersOnPort);
}

LinkController::~LinkController()
{
    // Whoever listens may be going too: the close below is not news.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    QObject::disconnect(&m_channel, nullptr, this, nullptr);
}

QString LinkController::statusText() const
{
    if (!m_note.isEmpty())
        return m_note;
    switch (m_state) {
    case State::Open:
    case State::LettingGo:
        return tr("Q7 Connected");
    case State::Failed:
        return tr("Q7 link lost");
    case State::Closed:
        break;
    }
    return ports().isEmpty() ? tr("No Serial Port Detected") : tr("Q7 not connected");
}

Act LinkController::currentAct() const
{
    return m_actSource ? m_actSource->current() : Act::user(m_epoch);
}

bool LinkController::send(const QString &command, const Act &act)
{
    if (m_state != State::Open || !m_channel.isOpen())
        return false;
    // K and the poll change nothing the user has not already asked for; anything else
    // asked for before the latest OFF or letting go would undo it.
    const bool harmless = command == kOffCommand || command == kPollCommand;
    if (act.source != Act::Source::Program && act.epoch < m_epoch && !harmless) {
        log(QStringLiteral("Refused %1 - asked for before OFF").arg(command));
        return false;
    }
    // K never waits: nothing asked for before it may follow it.
    if (command == kOffCommand)
        return sendOffFirst(QStringLiteral("K"));
    if (!lineBusy())
        return transmit(command);
    // The line carries one command at a time; a newer value for the same control takes
    // the place of the one still waiting, at the back: sending both would end the same.
    const QChar control = controlOf(command);
    const auto same = std::find_if(m_waiting.begin(), m_waiting.end(),
                                   [&](const QString &waiting) { return controlOf(waiting) == control; });
    if (same != m_waiting.end()) {
        m_waiting.erase(same);
        ++m_replaced;
    }
    m_waiting.push_back(command);
    return true;
}

QChar LinkController::controlOf(const QString &command)
{
    const QChar letter = command.isEmpty() ? QChar() : command.front();
    // Low and High are the two values of one control.
    return letter == QLatin1Char('H') ? QLatin1Char('L') : letter;
}

bool LinkController::lineBusy() const
{
    return m_lineTimer.isActive();
}

bool LinkController::transmit(const QString &command, bool freshLine)
{
    log(QStringLiteral("Tx:") + command);
    const qsizetype bytes = m_channel.write(command.toLatin1(), freshLine);
    if (bytes <= 0)
        return false;
    m_lastWritten = command;
    // On the wire, at the line's own pace, some time from now: nothing else is handed to the
    // driver before then, so OFF never waits behind a queue there.
    const int lineMs = int((bytes * kByteNs + 999'999) / 1'000'000);
    m_lineTimer.start(lineMs);
    m_lineDeadline.setRemainingTime(lineMs + kSendWaitMs);
    emit sent(command);
    return true;
}

void LinkController::lineFree()
{
    if (m_state != State::Open)
        return;
    // The driver's own word where it keeps a queue: a slow adapter holds the line longer.
    const int unsent = m_channel.unsent();
    if (unsent < 0)
        return; // the port failed: portFailed() has dealt with it
    if (unsent > 0 && m_lineDeadline.hasExpired()) {
        m_channel.giveUp(kSendWaitMs); // a port that has not sent by then has failed
        return;
    }
    if (unsent > 0) {
        const qint64 leftMs = m_lineDeadline.remainingTime();
        m_lineTimer.start(int(std::clamp<qint64>((unsent * kByteNs) / 1'000'000, 1, std::max<qint64>(leftMs, 1))));
        return;
    }
    if (m_waiting.empty()) {
        if (m_replaced > 0)
            log(QStringLiteral("%1 waiting commands replaced by newer values").arg(m_replaced));
        m_replaced = 0;
        return;
    }
    const QString next = m_waiting.front();
    m_waiting.pop_front();
    transmit(next);
}

int LinkController::dropWaiting()
{
    const int dropped = int(m_waiting.size());
    m_waiting.clear();
    m_replaced = 0;
    m_lineTimer.stop();
    return dropped;
}

bool LinkController::sendOffFirst(const QString &who)
{
    // Nothing asked for before a K may follow it: what waits is dropped, what the driver
    // still holds is thrown away, and the K goes out next, after a carriage return that
    // ends whatever command the flush cut short.
    const bool cut = lineBusy() && m_lastWritten != kOffCommand; // a K on its way may stay
    const int dropped = dropWaiting();
    if (dropped > 0)
        log(QStringLiteral("%1 - %2 waiting commands dropped").arg(who).arg(dropped));
    if (cut)
        m_channel.dropUnsent();
    return transmit(kOffCommand, cut);
}

void LinkController::off()
{
    if (m_state == State::LettingGo)
        return; // its own K is on the way
    ++m_epoch; // whatever was asked for before OFF is refused from here on
    emit haltReplay(); // OFF ends the replay too; the K below is its only K
    emit offStarted();
    if (m_state == State::Open) {
        sendOffFirst(QStringLiteral("OFF"));
    } else {
        log(QStringLiteral("OFF - Nothing sent, Q7 not connected"));
        m_note = tr("OFF: nothing sent, not connected");
        emit statusChanged();
    }
}

void LinkController::withoutSending(const std::function<void()> &change)
{
    const bool outer = m_nosend;
    m_nosend = true;
    change();
    m_nosend = outer;
}

bool LinkController::open(int row)
{
    if (m_state == State::Open || m_state == State::LettingGo)
        return false;
    // What the user sees is what opens: the row as shown, then the machine as it is now.
    if (row >= 0 && row < ports().size())
        choose(PortPick::of(ports(), row, true));
    m_watcher.rescan();
    const int at = m_pick.row(ports());
    if (at < 0) {
        refuseUnlisted(row);
        return false;
    }
    row = at;
    const QString rowText = ports()[row].name;
    const QString path = ports()[row].path;
    if (!m_channel.open(path)) {
        const OpenFailure failure =
            diagnoseOpenFailure(path, m_channel.openError() == QSerialPort::PermissionError,
                                m_channel.openErrorString(), m_channel.openInUse());
        // The user may pick another port and try again; nothing else changes.
        const QString shown = tr("Error %1 could not be opened").arg(rowText);
        // The box gives the reason too: the log is usually closed.
        emit openFailed(shown + QStringLiteral("\n\n") + openFailureReason(failure, Reader::User));
        log(QStringLiteral("Error ") + rowText + QStringLiteral(" could not be opened"));
        log(openFailureReason(failure, Reader::Log));
        return false;
    }
    log(QStringLiteral("Serial Port Opened (%1:%2)").arg(rowText).arg(row));
    if (!m_channel.isGuarded())
        log(QStringLiteral("Not guarded - if Travin 3 dies, nothing switches the Q7 off (%1)")
                .arg(m_channel.unguardedReason()));
    choose(PortPick::of(ports(), row, true));
    m_others.watch(path);
    m_watcher.setWatching(false);
    enter(State::Open);
    // A session started while the link was closed went nowhere; it does not carry on on
    // the new link until the user presses Play.
    emit haltReplay();
    if (m_state != State::Open)
        return false;
    m_channel.startPolling();
    send(kOffCommand, Act::program());
    return m_state == State::Open;
}

void LinkController::letGo()
{
    if (m_state == State::Open)
        release(false);
}

void LinkController::poll()
{
    send(kPollCommand, Act::program());
}

void LinkController::timeOut()
{
    if (m_state != State::Open)
        return;
    log(QStringLiteral("Timeout - No Response from Q7"));
    release(true);
    emit linkLost(lostText(tr("No Response from Q7 - Have you selected the correct serial port? "
                              "Is your Q7 plugged in and switched on? Is Travin enabled?")));
}

void LinkController::portFailed(QSerialPort::SerialPortError error)
{
    const QString code = QString::number(int(error));
    if (m_state == State::LettingGo) {
        log(QStringLiteral("Error from Serial Port%1 - %2").arg(code, m_channel.failureString()));
        m_failedWhileLettingGo = true;
        return;
    }
    if (m_state != State::Open)
        return;
    // The box goes when it is dismissed; the reason, in the system's words, stays in the log.
    log(QStringLiteral("Error from Serial Port%1 - %2").arg(code, m_channel.failureString()));
    release(true);
    emit linkLost(lostText(tr("Error from Serial Port") + code));
}

void LinkController::guardianSwitchedOff(qint64 stallMs)
{
    if (m_state != State::Open)
        return;
    // The panel may have seen the same stall itself, first.
    if (!m_loopWatch.noteGap(m_loopWatch.monotonicMs() - stallMs)) {
        log(QStringLiteral("The guardian switched the Q7 off during that stall too"));
        return;
    }
    stalled(stallMs);
}

void LinkController::stalled(qint64 stallMs)
{
    if (m_state != State::Open)
        return;
    const qint64 seconds = std::max<qint64>(1, (stallMs + 500) / 1000);
    const QString text = tr("Travin 3 did not respond for %1 s, so the Q7 was switched off.").arg(seconds);
    // Whatever was asked for before the stall must not undo the guardian's K; the panel's
    // own K also follows whatever it finished writing after the guardian's.
    offBecause(QStringLiteral("Travin 3 did not respond for %1 s, so the Q7 was switched off.").arg(seconds), text);
}

void LinkController::offBecause(const QString &logLine, const QString &shown)
{
    if (m_state != State::Open)
        return;
    log(logLine);
    off();
    if (m_state != State::Open)
        return;
    m_note = shown;
    emit statusChanged();
    emit stallReported(shown);
}

void LinkController::guardianLost(const QString &how, bool guarded)
{
    if (m_state != State::Open)
        return;
    if (m_channel.guardian().lastExitStatus() == guardian::OffFailed) {
        // It tried to switch the unit off for a stall of this thread and could not: the
        // unit may still be running, and the person must know it plainly. Then OFF, as
        // after any stall: the panel's own K, on the same line.
        const QString text = tr("The guardian could not switch the Q7 off: the line did not take the K "
                                "within %1 s").arg(guardian::kOffGiveUpSeconds);
        log(QStringLiteral("The guardian could not switch the Q7 off: the line did not take the K within %1 s")
                .arg(guardian::kOffGiveUpSeconds));
        m_note = text;
        emit statusChanged();
        emit stallReported(text);
        off();
        return;
    }
    log(QStringLiteral("Not guarded - %1").arg(how));
    if (guarded) {
        log(QStringLiteral("A new guardian watches the port"));
        m_note = tr("Not guarded for a moment: a new guardian was started");
    } else {
        log(QStringLiteral("Not guarded - if Travin 3 dies, nothing switches the Q7 off (%1)")
                .arg(m_channel.unguardedReason().isEmpty() ? how : m_channel.unguardedReason()));
        m_note = tr("Not guarded: if Travin 3 dies, nothing switches the Q7 off");
    }
    emit statusChanged();
}

void LinkController::stopping()
{
    if (m_state != State::Open)
        return;
    log(QStringLiteral("Stopped from the terminal - OFF sent first"));
    off();
    m_loopWatch.pause();
    m_channel.guardian().pause();
}

void LinkController::continued()
{
    if (m_state != State::Open)
        return;
    log(QStringLiteral("Continued"));
    m_loopWatch.resume();
    m_channel.guardian().resume();
}

void LinkController::release(bool lost)
{
    m_state = State::LettingGo;
    m_failedWhileLettingGo = false;
    ++m_epoch; // nothing asked for on this link goes out on the next
    // A session never plays on a closed link, nor resumes by itself on the next one.
    emit haltReplay();
    // Letting go leaves the unit off: K, on the wire before the port closes. A port that
    // has failed is only closed.
    bool unconfirmed = false;
    if (m_channel.isOpen()) {
        const bool cut = lineBusy() && m_lastWritten != kOffCommand;
        const int dropped = dropWaiting();
        if (dropped > 0)
            log(QStringLiteral("Disconnect - %1 waiting commands dropped").arg(dropped));
        if (cut)
            m_channel.dropUnsent();
        log(QStringLiteral("Tx:") + kOffCommand);
        if (m_channel.write(kOffCommand.toLatin1(), cut) > 0 && m_channel.drain(kSendWaitMs)) {
            emit sent(kOffCommand);
        } else {
            // A K that may never have left must not read as gone.
            unconfirmed = true;
            log(QStringLiteral("K not confirmed: the link failed while sending it"));
        }
    }
    dropWaiting();
    // Also stops the poll and a pending time-out, which must not report a lost unit
    // later, and empties the receive buffer, so no old fragment glues onto the next reply.
    m_channel.close();
    log(QStringLiteral("Disconnect - Serial Port Closed"));
    enter(lost || m_failedWhileLettingGo ? State::Failed : State::Closed);
    // The port may have gone with the link (an adapter pulled): show the machine as it is.
    m_watcher.setWatching(true);
    m_watcher.rescan();
    // The person let go, but the unit may not have heard it: it may still be running.
    if (unconfirmed && !lost)
        emit linkLost(lostText(tr("K not confirmed: the link failed while sending it")));
}

void LinkController::enter(State state)
{
    m_state = state;
    m_localConnection = state == State::Open;
    if (state == State::Open)
        m_loopWatch.start();
    else
        m_loopWatch.stop();
    m_note.clear();
    emit stateChanged(state);
    emit statusChanged();
}

QString LinkController::lostText(const QString &designText)
{
    return tr("The link to the Q7 is lost. The Q7 may still be running at its last levels: "
              "switch it off at the unit.")
           + QStringLiteral("\n\n")
           + designText;
}

void LinkController::listPorts()
{
    m_watcher.rescan();
    for (const PortInfo &port : ports())
        log(port.name + QStringLiteral(" found"));
    if (m_pick.isEmpty())
        m_pick = PortPick::first(ports());
    emit portsListed();
    if (ports().isEmpty()) {
        emit noPorts();
        log(QStringLiteral("No serial ports found."));
    }
    emit statusChanged();
    // From here on the list follows the machine while the link is closed.
    connect(&m_watcher, &PortWatcher::changed, this, &LinkController::portsChanged, Qt::UniqueConnection);
    m_watcher.setWatching(m_state != State::Open);
}

void LinkController::portsChanged(const QList<PortInfo> &before)
{
    const QList<PortInfo> &now = ports();
    auto holds = [](const QList<PortInfo> &list, const QString &path) {
        return std::any_of(list.begin(), list.end(), [&](const PortInfo &p) { return p.path == path; });
    };
    for (const PortInfo &port : before) {
        if (!holds(now, port.path))
            log(port.name + QStringLiteral(" removed"));
    }
    for (const PortInfo &port : now) {
        if (!holds(before, port.path))
            log(port.name + QStringLiteral(" found"));
    }
    m_pick = m_pick.follow(before, now);
    if (m_state == State::Closed)
        m_note.clear();
    emit portsListed();
    emit statusChanged();
}

int LinkController::pickedRow() const
{
    if (m_pick.isEmpty())
        return -1;
    const int row = m_pick.row(ports());
    return row >= 0 ? row : int(ports().size());
}

void LinkController::pickRow(int row)
{
    if (row < 0 || row >= ports().size())
        return;
    const bool extraRow = pickedRow() >= ports().size();
    choose(PortPick::of(ports(), row, true));
    // The missing or unsure row has had its day: the list shows the ports alone again,
    // once the list has finished telling of this pick.
    if (extraRow)
        QMetaObject::invokeMethod(this, &LinkController::portsListed, Qt::QueuedConnection);
}

void LinkController::choose(const PortPick &pick)
{
    m_pick = pick;
    emit portChosen(pick.identity(), pick.name());
}

void LinkController::remember(const QString &identity, const QString &name)
{
    if (identity.isEmpty())
        return;
    m_pick = PortPick::wanted(identity, name, false).follow(ports(), ports());
    emit portsListed();
}

bool LinkController::ask(const QString &nameOrPath)
{
    // Held by the name as asked until it means a listed port (a by-id link before its
    // adapter is plugged in), then by that port's identity.
    choose(PortPick::wanted(nameOrPath, {}, true).follow(ports(), ports()));
    emit portsListed();
    return m_pick.row(ports()) >= 0;
}

int LinkController::findPort(const QString &nameOrPath) const
{
    const QList<int> rows = portsNamed(ports(), nameOrPath);
    return rows.size() == 1 ? rows.first() : -1;
}

void LinkController::refuseUnlisted(int row)
{
    const PortPick::Where where = m_pick.where(ports());
    const QString name = m_pick.isEmpty() ? ports().value(row).name : m_pick.name();
    const QString shown = tr("Error %1 could not be opened").arg(name);
    log(QStringLiteral("Error ") + name + QStringLiteral(" could not be opened"));
    if (m_pick.isEmpty()) {
        emit openFailed(shown);
        return;
    }
    if (where.found != PortPick::Found::Unsure) {
        log(QStringLiteral("Reason: %1 is not connected to this computer").arg(name));
        emit openFailed(shown + QStringLiteral("\n\n")
                        + tr("Reason: %1 is not connected to this computer. Plug it in again, or pick "
                             "another port.").arg(name));
        return;
    }
    // Which adapters, where: the place is what the person can see and move.
    QStringList rows;
    for (int at : where.alike) {
        const PortInfo &port = ports()[at];
        rows << (port.place.isEmpty() ? port.name : QStringLiteral("%1 (USB %2)").arg(port.name, port.place));
    }
    const QString list = rows.join(QStringLiteral(", "));
    log(QStringLiteral("Reason: %1 cannot be told apart from another adapter alike: %2. Pick one by hand in the "
                       "list, then connect.").arg(name, list));
    emit openFailed(shown + QStringLiteral("\n\n")
                    + tr("Reason: %1 cannot be told apart from another adapter alike: %2. Their serial numbers "
                         "are the same (or missing), so Travin 3 cannot know which one is the Q7 you picked. "
                         "Pick one by hand in the list (hover over a row to see its USB port), then connect.")
                          .arg(name, list));
}

void LinkController::othersOnPort(const QList<PortHolder> &holders)
{
    if (m_state != State::Open)
        return;
    const QString device = m_others.device();
    const QString names = holderNames(holders);
    log(QStringLiteral("Port shared - %1 is open in %2 too: the Q7 may be receiving its bytes").arg(device, names));
    m_note = tr("Port shared with %1: the Q7 may be receiving its bytes").arg(names);
    emit statusChanged();
    emit portShared(tr("%1 is open in %2 too. The Q7 may be receiving that program's bytes as well as "
                       "Travin 3's. Close it; to keep services such as ModemManager and brltty away from the "
                       "adapter, see the README.")
                        .arg(device, names));
}

} // namespace travin
