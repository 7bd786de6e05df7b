#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "SessionFile.h"
#include "SessionWriter.h"

class QTimer;

namespace travin {

// The session recorder: which file is written, whether a recording is on or paused,
// the reference time of the next line's wait, and what the three buttons and the
// status label may show. The window asks the user for the file; the session core
// (SessionCore::startRecording, stopRecording) sends the "K" that starts and ends a
// recording; everything else happens here.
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
// | Record, file chosen       | Idle               | file emptied, LastEntry = now, "RECORDING"; the session | Recording |
// |                           |                    | core then sends K, written as the first line; a         |           |
// |                           |                    | file that cannot be emptied counts as a failed write    |           |
// | Pause                     | Recording          | "PAUSED"; nothing is written                            | Paused    |
// | Pause                     | Paused             | "RECORDING" (or the not-saving text, see below)         | Recording |
// | Stop                      | Recording, Paused  | (the core has sent K: written unless paused); status    | Idle      |
// |                           |                    | cleared, Record enabled when the link is open           |           |
// | write                     | Recording          | the line is handed to the writer thread; LastEntry =    | Recording |
// |                           |                    | now rounded up to the hundredth                         |           |
// | line written (later)      | any                | "RECORDING" again after failures, with the count of     | unchanged |
// |                           |                    | commands not saved (recovered)                          |           |
// | line failed (later)       | any                | the next line's wait keeps the failed one's time; the   | unchanged |
// |                           |                    | failure is logged; for the running recording also:      |           |
// |                           |                    | the file keeps only whole lines; "NOT SAVING"; the first|           |
// |                           |                    | failure of a recording asks for one message box         |           |
// |                           |                    | (firstFailure), however often the disk fills again      |           |
// | lines wait > kStallMs     | any                | "UNSAVED: N" until the disk has taken them              | unchanged |
// | write, kMaxPendingLines   | Recording          | nothing more is taken: the recording ends, and the      | Idle      |
// | already waiting           |                    | message says from which line the file is incomplete     |           |
// | write of "V"              | any                | nothing                                                 | unchanged |
// | write                     | Idle, Paused       | nothing                                                 | unchanged |
//
// Record is enabled only while the link is open and no recording is on, so a
// recording never changes its file; Stop and Pause are enabled while the link is
// open and a recording is on, also after the link has closed and opened again.
//
// The file is written by a thread of its own (SessionWriter): write() only hands the
// line over, so a stalled disk never holds up the window, where OFF runs. What it says
// about the file comes later, by fileResult(), in the order the lines were sent.
class SessionRecorder : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Recording, Paused };
    Q_ENUM(State)
    // Lines that may wait in memory for a stalled disk: about 100 s of a session replayed
    // at its densest (a line every 10 ms), hours of hands on the controls, and well
    // under 2 MiB. A disk that has taken nothing for that long is not coming back soon;
    // the recording then ends, rather than grow without end or drop lines unsaid.
    static constexpr int kMaxPendingLines = 10000;
    // Lines not saved after this long are shown as waiting (the label is not worth
    // changing for the microseconds a healthy disk takes).
    static constexpr int kStallMs = 500;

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
    // Lines handed to the writer and not yet written (or failed), of every recording.
    int pendingLines() const { return m_pending; }
    // Lines have waited longer than kStallMs: the disk is not taking them.
    bool stalled() const { return m_stalled; }
    QString statusText() const; // what RecordStatus shows
    QString statusToolTip() const;
    static QStringList statusTexts(); // every text it can show but the empty one
    bool recordEnabled() const { return m_linkOpen && !m_recordFlag; }
    bool stopEnabled() const { return m_linkOpen && m_recordFlag; }
    bool pauseEnabled() const { return m_linkOpen && m_recordFlag; }

    void linkOpened();
    void linkClosed();

    // What became of the session file.
    struct FileResult
    {
        QString path;
        bool failed = false;
        bool firstFailure = false; // the first of this recording: tell the user once
        bool recovered = false;    // a line written again after failures
        int unsaved = 0;           // with recovered: the commands the failures cost
        QString error;
        bool overflowed = false;   // too many lines waited: the recording was ended
        int firstLost = 0;         // with overflowed: the recording's first line not kept
    };

    // How the file is written, on the writer's thread; a test may put a failing or
    // stalling device behind them. Taken when the first recording starts.
    std::function<AppendResult(const QString &path, const QString &line)> appendLine =
        [](const QString &path, const QString &line) { return appendSessionLine(path, line); };
    std::function<AppendResult(const QString &path)> emptyFile = emptySessionFile;

    ~SessionRecorder() override;

    // Starts a recording into path, emptied first: the user has chosen to replace it.
    // Returns false (and changes nothing) unless Record can be pressed now.
    bool start(const QString &path, qint64 nowMicros);
    void togglePause();
    void stop();

    // Hands one line for command, sent at nowMicros, to the writer while recording and
    // not paused.
    void write(const QString &command, qint64 nowMicros);

    // Waits at most SessionWriter::kCloseWaitMs for the lines still waiting (at the end
    // of the run); returns how many were left unwritten.
    int finish();

signals:
    // The flags, the status text or the buttons' enabled states may have changed.
    void changed();
    // Something to tell about the file (a failure, a recovery, an ended recording).
    void fileResult(const travin::SessionRecorder::FileResult &result);

private:
    void begun(quint64 recording, const QString &path, bool ok, const QString &error);
    void lineDone(quint64 recording, const QString &path, bool ok, const QString &error);
    void noteFile(const QString &path, bool ok, const QString &error, bool line);
    void lineSettled();
    void ensureWriter();

    bool m_recordFlag = false;
    bool m_pauseFlag = false;
    QString m_sessionFolderItem;
    qint64 m_lastEntry = 0;
    bool m_linkOpen = false;
    bool m_saveFailed = false;      // the last write of this recording failed
    bool m_failureReported = false; // this recording's failure has been shown
    int m_unsaved = 0;              // commands not written since saving last worked
    quint64 m_recording = 0;        // counts the recordings, so late results find theirs
    int m_linesHanded = 0;          // lines of this recording handed to the writer
    int m_pending = 0;              // jobs handed over and not yet answered
    bool m_stalled = false;
    QTimer *m_stallTimer = nullptr;
    std::unique_ptr<SessionWriter> m_writer;
};

} // namespace travin
