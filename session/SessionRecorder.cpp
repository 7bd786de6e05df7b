#include "SessionRecorder.h"

#include "SessionFile.h"

#include <QTimer>

namespace travin {

SessionRecorder::SessionRecorder(QObject *parent)
    : QObject(parent)
    , m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(kStallMs);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        m_stalled = m_pending > 0;
        emit changed();
    });
}

SessionRecorder::~SessionRecorder()
{
    finish();
}

SessionRecorder::State SessionRecorder::state() const
{
    if (!m_recordFlag)
        return State::Idle;
    return m_pauseFlag ? State::Paused : State::Recording;
}

QString SessionRecorder::statusText() const
{
    if (m_stalled && m_pending > 0)
        return tr("UNSAVED: %1").arg(m_pending);
    switch (state()) {
    case State::Idle:
        return QString();
    case State::Paused:
        return tr("PAUSED");
    case State::Recording:
        break;
    }
    return m_saveFailed ? tr("NOT SAVING") : tr("RECORDING");
}

QString SessionRecorder::statusToolTip() const
{
    if (m_stalled && m_pending > 0)
        return tr("Recording: %1 lines not yet saved. The disk has not taken them yet; they are kept in order "
                  "and written when it does (at most %2).")
            .arg(m_pending)
            .arg(kMaxPendingLines);
    return QString();
}

QStringList SessionRecorder::statusTexts()
{
    return {tr("RECORDING"), tr("PAUSED"), tr("NOT SAVING"), tr("UNSAVED: %1").arg(kMaxPendingLines)};
}

void SessionRecorder::linkOpened()
{
    m_linkOpen = true;
    emit changed();
}

void SessionRecorder::linkClosed()
{
    m_linkOpen = false;
    emit changed();
}

void SessionRecorder::ensureWriter()
{
    if (m_writer)
        return;
    m_writer = std::make_unique<SessionWriter>(appendLine, emptyFile);
    connect(m_writer.get(), &SessionWriter::begun, this, &SessionRecorder::begun);
    connect(m_writer.get(), &SessionWriter::lineDone, this, &SessionRecorder::lineDone);
}

bool SessionRecorder::start(const QString &path, qint64 nowMicros)
{
    // The link may have closed while the save dialog was open.
    if (!recordEnabled() || path.isEmpty())
        return false;
    ensureWriter();
    ++m_recording;
    m_sessionFolderItem = path;
    m_recordFlag = true;
    m_pauseFlag = false;
    m_saveFailed = false;
    m_failureReported = false;
    m_unsaved = 0;
    m_linesHanded = 0;
    m_lastEntry = nowMicros;
    m_writer->begin(m_recording, path);
    emit changed();
    return true;
}

void SessionRecorder::togglePause()
{
    if (!m_recordFlag)
        return;
    m_pauseFlag = !m_pauseFlag;
    emit changed();
}

void SessionRecorder::stop()
{
    if (!m_recordFlag)
        return;
    m_recordFlag = false;
    m_pauseFlag = false;
    m_saveFailed = false;
    emit changed();
}

void SessionRecorder::write(const QString &command, qint64 nowMicros)
{
    if (state() != State::Recording || isPollCommand(command) || m_sessionFolderItem.isEmpty())
        return;
    if (m_pending >= kMaxPendingLines) {
        // Nothing is dropped unsaid: the recording ends here, and the user is told from
        // which of its lines the file is incomplete.
        FileResult result;
        result.path = m_sessionFolderItem;
        result.overflowed = true;
        result.firstLost = m_linesHanded + 1;
        stop();
        emit fileResult(result);
        return;
    }
    m_writer->append(m_recording, m_sessionFolderItem, m_lastEntry, nowMicros, command);
    ++m_linesHanded;
    m_lastEntry = nextLastEntry(nowMicros);
    if (m_pending++ == 0)
        m_stallTimer->start();
    if (m_stalled)
        emit changed(); // the count shown grows
}

int SessionRecorder::finish()
{
    if (!m_writer)
        return 0;
    const int left = m_writer->close() ? 0 : m_pending;
    m_writer.reset();
    return left;
}

void SessionRecorder::begun(quint64 recording, const QString &path, bool ok, const QString &error)
{
    if (recording == m_recording && m_recordFlag)
        noteFile(path, ok, error, false);
    else if (!ok)
        emit fileResult({path, true, false, false, 0, error});
}

void SessionRecorder::lineDone(quint64 recording, const QString &path, bool ok, const QString &error)
{
    if (recording == m_recording && m_recordFlag) {
        noteFile(path, ok, error, true);
    } else if (!ok) {
        // A line of a recording that has ended: said in the log, nothing shown.
        emit fileResult({path, true, false, false, 0, error});
    }
    lineSettled();
}

void SessionRecorder::lineSettled()
{
    --m_pending;
    if (m_pending > 0) {
        m_stallTimer->start(); // the disk moves: time the next line from now
        if (m_stalled)
            emit changed();
        return;
    }
    m_stallTimer->stop();
    if (m_stalled) {
        m_stalled = false;
        emit changed();
    }
}

void SessionRecorder::noteFile(const QString &path, bool ok, const QString &error, bool line)
{
    const bool wasFailing = m_saveFailed;
    m_saveFailed = !ok;
    FileResult result;
    result.path = path;
    if (ok) {
        if (wasFailing) {
            result.recovered = true;
            result.unsaved = m_unsaved;
            m_unsaved = 0;
        }
    } else {
        result.failed = true;
        result.firstFailure = !m_failureReported;
        result.error = error;
        m_failureReported = true;
        if (line)
            ++m_unsaved;
    }
    if (wasFailing != m_saveFailed)
        emit changed();
    if (result.failed || result.recovered)
        emit fileResult(result);
}

} // namespace travin
