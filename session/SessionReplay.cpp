#include "SessionReplay.h"

#include "Commands.h"
#include "PanelCommand.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <limits>

namespace travin {

namespace {

constexpr qint64 kNsPerMs = 1'000'000;
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

qint64 addSaturating(qint64 a, qint64 b)
{
    qint64 sum = 0;
    return qAddOverflow(a, b, &sum) ? kMax : sum;
}

// A line from a file, as a log line may show it: cut short, so one long line cannot
// bury the log.
QString shortText(const QString &text)
{
    if (text.size() <= SessionReplay::kShownTextLength)
        return text;
    return text.left(SessionReplay::kShownTextLength) + QChar(0x2026);
}

} // namespace

SessionReplay::SessionReplay(Sender send, std::function<quint64()> epoch, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_epoch(std::move(epoch))
{
    m_clock.start();
    clockNs = [this] { return m_clock.nsecsElapsed(); };
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("SessionTimer"));
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SessionReplay::tick);
    connect(&m_loader, &SessionLoader::busyChanged, this, &SessionReplay::changed);
}

SessionReplay::~SessionReplay() = default;

QString SessionReplay::open(const QString &path)
{
    // The user has moved on to another file: the one under way ends now, not when (or
    // whether) the new one has been read.
    endRunning(QStringLiteral("another file chosen"));
    return m_loader.load(path);
}

bool SessionReplay::endRunning(const QString &reason)
{
    if (m_state != State::Running && m_state != State::Paused)
        return false;
    m_timer->stop();
    m_state = State::Stopped;
    if (log)
        log(QStringLiteral("Replay ended - %1").arg(reason));
    QPointer<SessionReplay> self(this);
    // The program's own act: never refused, whatever OFF came since Play.
    m_send(kOffCommand, Act::program());
    if (self)
        emit changed();
    return true;
}

void SessionReplay::eject(const QString &reason)
{
    QPointer<SessionReplay> self(this);
    endRunning(reason);
    if (!self)
        return;
    m_loader.cancel();
    m_timer->stop();
    m_state = State::NoSession;
    m_refusal.clear();
    m_unfinishedLine = 0;
    m_stopKept = false;
    m_lines.clear();
    m_lineNumbers.clear();
    m_startMs.clear();
    m_totalSeconds = 0;
    m_received = -1;
    setDue(0);
    emit changed();
}

bool SessionReplay::load(const SessionRead &file)
{
    QPointer<SessionReplay> self(this);
    endRunning(QStringLiteral("another file loaded"));
    if (!self)
        return false;
    // Nothing plays while the lines change under the position.
    m_timer->stop();
    m_stopKept = canStop();
    m_unfinishedLine = file.unfinishedLine;
    if (m_unfinishedLine > 0 && log)
        log(QStringLiteral("Line %1 is unfinished and was not read").arg(m_unfinishedLine));
    m_lines = file.lines;
    m_lineNumbers = file.lineNumbers;
    m_startMs.clear();
    m_startMs.reserve(m_lines.size());
    qint64 at = 0;
    for (const QString &line : std::as_const(m_lines)) {
        at = addSaturating(at, cappedWaitMs(line));
        m_startMs.append(at);
    }
    m_received = -1;
    const bool valid = isValidSession(m_lines);
    // A file read only in part may end in a cut command ("A25" read as "A2"): none of it
    // is played.
    if (!valid || !file.ok) {
        m_state = State::NoSession;
        m_refusal = valid ? tr("Error accessing file") : tr("Invalid Session File");
        m_totalSeconds = 0;
        m_due = 0;
        m_dueWaitMs = 0;
        emit changed();
        return false;
    }
    m_refusal.clear();
    m_totalSeconds = CountSession(m_lines);
    m_state = State::Ready;
    setDue(0);
    emit changed();
    return true;
}

void SessionReplay::setDue(int index)
{
    m_due = index;
    m_dueWaitMs = index < m_lines.size() ? cappedWaitMs(m_lines.at(index)) : 0;
}

// The interval is whole milliseconds, rounded up: a precise timer never fires before it,
// so a line never goes out before its time.
void SessionReplay::arm(qint64 dueNs)
{
    m_dueAtNs = dueNs;
    const qint64 remainingNs = dueNs - clockNs();
    const qint64 remainingMs = remainingNs <= 0 ? 0 : remainingNs / kNsPerMs + (remainingNs % kNsPerMs ? 1 : 0);
    m_timer->start(int(qMin<qint64>(remainingMs, std::numeric_limits<int>::max())));
}

void SessionReplay::anchor(int index, qint64 atNs)
{
    m_anchorLine = index;
    m_anchorNs = atNs;
}

qint64 SessionReplay::fileDueNs(int index) const
{
    const qint64 fileMs = m_startMs.value(index) - m_startMs.value(m_anchorLine);
    return addSaturating(m_anchorNs, qMin(fileMs, kMax / kNsPerMs) * kNsPerMs);
}

void SessionReplay::play()
{
    if (!canPlay())
        return;
    // The replay is one act of the user's: an OFF or letting go after Play ends it.
    m_playEpoch = m_epoch ? m_epoch() : 0;
    m_state = State::Running;
    m_late = false;
    anchor(m_due, addSaturating(clockNs(), m_dueWaitMs * kNsPerMs));
    arm(m_anchorNs);
    emit changed();
}

void SessionReplay::pause()
{
    if (!canPause())
        return;
    m_timer->stop();
    m_state = State::Paused;
    emit changed();
}

void SessionReplay::stop()
{
    if (!canStop())
        return;
    m_timer->stop();
    m_state = State::Stopped;
    m_stopKept = false;
    QPointer<SessionReplay> self(this);
    // Sent every time, also when already stopped: Stop is how the user makes sure.
    m_send(kOffCommand, Act::user(m_epoch ? m_epoch() : 0));
    if (self)
        emit changed();
}

void SessionReplay::forward()
{
    if (!canForward() || !m_timer->isActive())
        return;
    m_dueWaitMs = kForwardMs;
    anchor(m_due, addSaturating(clockNs(), m_dueWaitMs * kNsPerMs));
    arm(m_anchorNs);
    emit changed();
}

void SessionReplay::restart()
{
    if (!canRestart())
        return;
    QPointer<SessionReplay> self(this);
    endRunning(QStringLiteral("Restart"));
    if (!self)
        return;
    m_timer->stop();
    m_stopKept = false;
    if (log)
        log(QStringLiteral("RESTART"));
    m_state = State::Ready;
    m_received = -1;
    setDue(0);
    emit changed();
}

void SessionReplay::halt()
{
    m_timer->stop();
    if (m_state != State::Running && m_state != State::Paused)
        return;
    m_state = State::Stopped;
    emit changed();
}

void SessionReplay::setLinkOpen(bool open)
{
    if (m_linkOpen == open)
        return;
    m_linkOpen = open;
    if (!open)
        halt();
    emit changed();
}

QString SessionReplay::lineNumber(int index) const
{
    return QString::number(m_lineNumbers.value(index, index + 1));
}

void SessionReplay::tick()
{
    if (m_state != State::Running)
        return;
    const qint64 now = clockNs();
    if (now < m_dueAtNs) {
        arm(m_dueAtNs); // the rest of a wait longer than one timer run
        return;
    }
    const qint64 lateNs = now - m_dueAtNs;
    const bool late = lateNs >= kLateMs * kNsPerMs;
    if (late && !m_late && log)
        log(QStringLiteral("Replay ran %1 ms late").arg(lateNs / kNsPerMs));
    m_late = late;
    const int line = m_due;
    // A stall moves the file's clock on to this line, so the lines after it keep their
    // gaps instead of going out together; a smaller lateness is absorbed.
    if (lateNs > kStallMs * kNsPerMs)
        anchor(line, now);
    const QString command = commandAt(m_lines, line);
    // A session makes the unit do only what the panel's own controls can.
    if (!isPanelCommand(command)) {
        if (log) {
            log(QStringLiteral("Skipped line %1: not a command the unit accepts (%2)")
                    .arg(lineNumber(line), shortText(m_lines.value(line))));
        }
    } else {
        QPointer<SessionReplay> self(this);
        const bool reached = m_send(command, Act::sessionLine(m_playEpoch));
        if (!self)
            return;
        if (!reached) {
            // Halted at this line, which Play sends again.
            halt();
            return;
        }
        m_received = line;
    }
    setDue(line + 1);
    if (m_due >= m_lines.size()) {
        finish();
        return;
    }
    // Halted while the line went out (it reached the unit all the same): stays halted.
    if (m_state == State::Running)
        arm(fileDueNs(m_due));
    emit changed();
}

void SessionReplay::finish()
{
    m_timer->stop();
    m_state = State::Ended;
    emit changed();
}

QString SessionReplay::statusText() const
{
    if (loading())
        return tr("Loading %1…").arg(QFileInfo(m_loader.path()).fileName());
    const QString state = stateText();
    if (m_unfinishedLine > 0)
        return tr("%1 - line %2 unfinished, not read").arg(state).arg(m_unfinishedLine);
    return state;
}

QString SessionReplay::stateText() const
{
    switch (m_state) {
    case State::NoSession:
        return m_refusal.isEmpty() ? tr("no session loaded") : m_refusal;
    case State::Ready:
        return tr("Ready");
    case State::Running:
        return tr("Running");
    case State::Paused:
        return tr("Pause");
    case State::Stopped:
        return tr("Stopped");
    case State::Ended:
        return tr("End");
    }
    return QString();
}

bool SessionReplay::canRestart() const
{
    return m_state != State::NoSession;
}

bool SessionReplay::canStop() const
{
    return m_state == State::Running || m_state == State::Paused || m_state == State::Stopped
           || (m_state == State::Ready && m_stopKept);
}

bool SessionReplay::canPlay() const
{
    return m_linkOpen && !loading()
           && (m_state == State::Ready || m_state == State::Paused || m_state == State::Stopped);
}

bool SessionReplay::canPause() const
{
    return m_state == State::Running || m_state == State::Paused;
}

bool SessionReplay::canForward() const
{
    return m_state == State::Running;
}

qint64 SessionReplay::untilDueMs() const
{
    if (m_state == State::NoSession || m_due >= m_lines.size())
        return 0;
    if (m_state != State::Running)
        return m_dueWaitMs;
    const qint64 leftNs = m_dueAtNs - clockNs();
    if (leftNs <= 0)
        return 0;
    return qMin(m_dueWaitMs, leftNs / kNsPerMs + (leftNs % kNsPerMs ? 1 : 0));
}

qint64 SessionReplay::elapsedMs() const
{
    if (m_state == State::NoSession || m_startMs.isEmpty())
        return 0;
    if (m_due >= m_lines.size())
        return durationMs();
    const qint64 done = m_due > 0 ? m_startMs.at(m_due - 1) : 0;
    // Forward moves the session on to just before the due line.
    return qMax(done, m_startMs.at(m_due) - untilDueMs());
}

qint64 SessionReplay::remainingMs() const
{
    if (m_state == State::NoSession)
        return 0;
    return qMax<qint64>(0, durationMs() - elapsedMs());
}

} // namespace travin
