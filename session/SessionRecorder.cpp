#include "SessionRecorder.h"

#include "SessionFile.h"

namespace travin {

SessionRecorder::SessionRecorder(QObject *parent)
    : QObject(parent)
{
}

SessionRecorder::State SessionRecorder::state() const
{
    if (!m_recordFlag)
        return State::Idle;
    return m_pauseFlag ? State::Paused : State::Recording;
}

QString SessionRecorder::statusText() const
{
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

QStringList SessionRecorder::statusTexts()
{
    return {tr("RECORDING"), tr("PAUSED"), tr("NOT SAVING")};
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

bool SessionRecorder::start(const QString &path, qint64 nowMicros, FileResult &file)
{
    // The link may have closed while the save dialog was open.
    if (!recordEnabled() || path.isEmpty())
        return false;
    m_sessionFolderItem = path;
    m_recordFlag = true;
    m_pauseFlag = false;
    m_saveFailed = false;
    m_failureReported = false;
    m_unsaved = 0;
    m_lastEntry = nowMicros;
    const AppendResult emptied = emptyFile(path);
    file = noteFile(emptied.ok, emptied.error);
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

SessionRecorder::FileResult SessionRecorder::write(const QString &command, qint64 nowMicros)
{
    if (state() != State::Recording || isPollCommand(command) || m_sessionFolderItem.isEmpty())
        return {};
    const qint64 wait = waitHundredths(m_lastEntry, nowMicros);
    const AppendResult appended = appendLine(m_sessionFolderItem, sessionLine(wait, command));
    if (appended.ok)
        m_lastEntry = nextLastEntry(nowMicros);
    const bool wasFailing = m_saveFailed;
    FileResult result = noteFile(appended.ok, appended.error);
    if (!appended.ok)
        ++m_unsaved;
    if (appended.ok && wasFailing) {
        result.recovered = true;
        result.unsaved = m_unsaved;
        m_unsaved = 0;
    }
    if (wasFailing != m_saveFailed)
        emit changed();
    return result;
}

SessionRecorder::FileResult SessionRecorder::noteFile(bool ok, const QString &error)
{
    m_saveFailed = !ok;
    if (ok)
        return {};
    FileResult result;
    result.failed = true;
    result.firstFailure = !m_failureReported;
    result.error = error;
    m_failureReported = true;
    return result;
}

} // namespace travin
