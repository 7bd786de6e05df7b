#include "SessionCore.h"

#include "Clock.h"
#include "Commands.h"
#include "HexShow.h"
#include "Journal.h"

#include <QDir>
#include <QTimer>

namespace travin {

SessionCore::SessionCore(PortFacility &ports, const Clock &clock, Journal *journal, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_journal(journal)
    , m_link(ports)
    , m_replay([this](const QString &command, const Act &act) { return m_link.send(command, act); },
               [this] { return m_link.epoch(); })
{
    m_replay.log = [this](const QString &message) { log(message); };
    connect(&m_link, &LinkController::logLine, this, &SessionCore::log);
    // Before any window hears of it: what can be pressed follows the link.
    connect(&m_link, &LinkController::stateChanged, this, &SessionCore::linkStateChanged);
    connect(&m_link, &LinkController::haltReplay, &m_replay, &SessionReplay::halt);
    connect(&m_link, &LinkController::sent, this, &SessionCore::write);
    connect(&m_recorder, &SessionRecorder::fileResult, this, &SessionCore::reportSessionFile);
    if (m_journal)
        connect(m_journal, &Journal::stopped, this, &SessionCore::journalStopped);
}

SessionCore::~SessionCore()
{
    // The link has been let go by now; lines of a recording still waiting for a stalled
    // disk get a second at most, and the journal says what was lost.
    if (const int left = m_recorder.finish(); left > 0 && m_journal) {
        m_journal->append(m_stamper.stampAndBlank(m_clock.epochMicros()),
                          QStringLiteral("Session file %1: %2 lines were not saved, the disk did not take them")
                              .arg(QDir::toNativeSeparators(m_recorder.sessionFolderItem()))
                              .arg(left));
    }
}

void SessionCore::log(const QString &message)
{
    const QByteArray &stamp = m_stamper.stampAndBlank(m_clock.epochMicros());
    const QString shown = HexShow(message);
    emit logging();
    if (m_journal)
        m_journal->append(stamp, shown);
    m_log.append(stamp, shown);
}

void SessionCore::controlChanged(const QString &command)
{
    if (!m_link.nosend())
        send(command);
}

bool SessionCore::startRecording(const QString &path)
{
    if (!m_recorder.start(path, m_clock.epochMicros()))
        return false;
    send(kOffCommand);
    return true;
}

void SessionCore::stopRecording()
{
    if (!m_recorder.stopEnabled())
        return;
    // Still recording: this K is the file's last line.
    send(kOffCommand);
    m_recorder.stop();
}

void SessionCore::write(const QString &command)
{
    m_recorder.write(command, m_clock.epochMicros());
}

void SessionCore::closeSession()
{
    m_replay.eject(QStringLiteral("Session Player closed"));
}

void SessionCore::linkStateChanged()
{
    const bool open = m_link.state() == LinkController::State::Open;
    if (open)
        m_recorder.linkOpened();
    else
        m_recorder.linkClosed();
    m_replay.setLinkOpen(open);
}

void SessionCore::reportSessionFile(const SessionRecorder::FileResult &file)
{
    const QString path = QDir::toNativeSeparators(file.path);
    // Shown from the event loop: a box never opens in the middle of other work.
    const auto alertLater = [this](const QString &text) {
        QTimer::singleShot(0, this, [this, text] { emit sessionFileAlert(text); });
    };
    if (file.overflowed) {
        log(QStringLiteral("Session file %1: %2 lines wait for the disk; recording stopped, the file is incomplete "
                           "from line %3")
                .arg(path)
                .arg(SessionRecorder::kMaxPendingLines)
                .arg(file.firstLost));
        alertLater(tr("The disk has not taken the session file %1 for too long (%2 lines are waiting), so "
                      "the recording was stopped. The recording is incomplete from line %3; the lines "
                      "before it are written when the disk takes them.")
                       .arg(path)
                       .arg(SessionRecorder::kMaxPendingLines)
                       .arg(file.firstLost));
        return;
    }
    if (file.recovered) {
        // The status shows RECORDING again; the log says what the file is missing.
        log(QStringLiteral("Session file %1 is written again; %2 commands before this one are not in it")
                .arg(path)
                .arg(file.unsaved));
    }
    if (!file.failed)
        return;
    log(QStringLiteral("Session file %1 could not be written: %2").arg(path, file.error));
    if (file.firstFailure)
        alertLater(tr("Session file %1 could not be written: %2. The commands sent are not being saved.")
                       .arg(path, file.error));
}

void SessionCore::journalStopped(const QString &reason)
{
    log(QStringLiteral("Journal stopped: ") + reason);
}

} // namespace travin
