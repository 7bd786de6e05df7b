#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "SessionFile.h"

namespace travin {

// The session recorder: which file is written, whether a recording is on or paused,
// the reference time of the next line's wait, and what the three buttons and the
// status label may show. The window asks the user for the file and sends the "K"
// that starts and ends a recording; everything else happens here.
//
// States: Idle, Recording, Paused. The link being open is held beside them, since
// it decides which buttons can be pressed, never what is written.
//
// | Event                     | From               | Effect                                                  | To        |
// |---------------------------|--------------------|---------------------------------------------------------|-----------|
// | link opens                | any                | Record enabled in Idle; Stop and Pause in the others    | unchanged |
// | link closes               | any                | all three buttons disabled; flags and status kept       | unchanged |
// | Record, dialog cancelled  | Idle               | nothing (the file of the last recording is kept)        | Idle      |
// | Record, link closed while | Idle               | nothing: the file is not touched                        | Idle      |
// | the dialog was open       |                    |                                                         |           |
// | Record, file chosen       | Idle               | file emptied, LastEntry = now, "RECORDING"; the window  | Recording |
// |                           |                    | then sends K, which is written as the first line; a     |           |
// |                           |                    | file that cannot be emptied counts as a failed write    |           |
// | Pause                     | Recording          | "PAUSED"; nothing is written                            | Paused    |
// | Pause                     | Paused             | "RECORDING" (or the not-saving text, see below)         | Recording |
// | Stop                      | Recording, Paused  | (the window has sent K: written unless paused); status  | Idle      |
// |                           |                    | cleared, Record enabled when the link is open           |           |
// | write, line appended      | Recording          | LastEntry = now rounded up to the hundredth; "RECORDING"| Recording |
// |                           |                    | (after failures: recovered, with the count not saved)   |           |
// | write, append fails       | Recording          | LastEntry kept, so the next line's wait keeps the time; | Recording |
// |                           |                    | the file keeps only whole lines; "NOT SAVING"; the      |           |
// |                           |                    | first failure of a recording asks for one message box   |           |
// |                           |                    | (firstFailure), however often the disk fills again      |           |
// | write of "V"              | any                | nothing                                                 | unchanged |
// | write                     | Idle, Paused       | nothing                                                 | unchanged |
//
// Record is enabled only while the link is open and no recording is on, so a
// recording never changes its file; Stop and Pause are enabled while the link is
// open and a recording is on, also after the link has closed and opened again.
class SessionRecorder : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Recording, Paused };

    explicit SessionRecorder(QObject *parent = nullptr);

    // The design's RecordFlag, PauseFlag, SessionFolderItem and LastEntry (microseconds
    // since 1970); references, so the window can show them under those names.
    const bool &recordFlag() const { return m_recordFlag; }
    const bool &pauseFlag() const { return m_pauseFlag; }
    const QString &sessionFolderItem() const { return m_sessionFolderItem; }
    const qint64 &lastEntry() const { return m_lastEntry; }

    State state() const;
    bool linkOpen() const { return m_linkOpen; }
    bool saving() const { return !m_saveFailed; }
    QString statusText() const; // what RecordStatus shows
    static QStringList statusTexts(); // every text it can show but the empty one
    bool recordEnabled() const { return m_linkOpen && !m_recordFlag; }
    bool stopEnabled() const { return m_linkOpen && m_recordFlag; }
    bool pauseEnabled() const { return m_linkOpen && m_recordFlag; }

    void linkOpened();
    void linkClosed();

    // What became of the session file.
    struct FileResult
    {
        bool failed = false;
        bool firstFailure = false; // the first of this recording: tell the user once
        bool recovered = false;    // a line written again after failures
        int unsaved = 0;           // with recovered: the commands the failures cost
        QString error;
    };

    // How the file is written; a test may put a failing device behind them.
    std::function<AppendResult(const QString &path, const QString &line)> appendLine =
        [](const QString &path, const QString &line) { return appendSessionLine(path, line); };
    std::function<AppendResult(const QString &path)> emptyFile = emptySessionFile;

    // Starts a recording into path, emptied first: the user has chosen to replace it.
    // Returns false (and changes nothing) unless Record can be pressed now.
    bool start(const QString &path, qint64 nowMicros, FileResult &file);
    void togglePause();
    void stop();

    // Appends one line for command, sent at nowMicros, while recording and not paused.
    FileResult write(const QString &command, qint64 nowMicros);

signals:
    // The flags, the status text or the buttons' enabled states may have changed.
    void changed();

private:
    FileResult noteFile(bool ok, const QString &error);

    bool m_recordFlag = false;
    bool m_pauseFlag = false;
    QString m_sessionFolderItem;
    qint64 m_lastEntry = 0;
    bool m_linkOpen = false;
    bool m_saveFailed = false;      // the last write of this recording failed
    bool m_failureReported = false; // this recording's failure has been shown
    int m_unsaved = 0;              // commands not written since saving last worked
};

} // namespace travin
