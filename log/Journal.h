#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

class QFile;

namespace travin {

// How much of the journal is kept: files older than maxAgeDays go, then the oldest
// until the rest fit in maxTotalBytes.
struct JournalLimits
{
    int maxAgeDays = 30;
    qint64 maxTotalBytes = 50LL * 1024 * 1024;
};

struct JournalFile
{
    QString name;
    qint64 size = 0;
    QDateTime modified;
};

// The files to remove, oldest first. Pure: the caller lists the folder and deletes.
QStringList journalFilesToPrune(QList<JournalFile> files, const QDateTime &now, const JournalLimits &limits);

// $XDG_STATE_HOME/travin3, by default ~/.local/state/travin3.
QString journalFolder();
// One file a run, named by its start: travin3-20240501-142233.log.
QString journalFileName(const QDateTime &start);
bool isJournalFileName(const QString &name);

// Every line of the Activity Log of one run, kept in a file. append() only copies the
// line into memory; what has gathered goes to a writer thread within flushMs of its
// first line, so a crash loses at most that much and the caller never waits on the disk.
// The first failure to write stops the journal (stopped() says why, once); the program
// goes on without it. The file and its folder are the user's alone (0600, 0700); what is
// not a regular file where the journal should be (a named pipe, a device) is refused.
//
// A disk that stops taking writes without failing (a hung network share, a full pipe)
// holds at most kMaxHeldBytes in memory: past that the newest lines are dropped and
// counted, and when the disk has taken all that was held, one line in the file says how
// many are missing there. Closing waits at most kCloseWaitMs for the writer, then leaves
// it behind: the thread owns what it uses, so it touches nothing of this object again.
class Journal : public QObject
{
    Q_OBJECT

public:
    // A line is in the file within a second: flushMs, and time left for a busy event
    // loop and the write itself.
    static constexpr int kFlushMs = 900;
    // About 50 s of the busiest logging (a replay line every 10 ms, some 20 KB/s) and
    // hours of polling; the newest lines go rather than the oldest, so the file stays
    // whole from the start of the run up to the gap.
    static constexpr qint64 kMaxHeldBytes = 1024 * 1024;
    static constexpr int kCloseWaitMs = 1000;
    struct Shared;
    // How the writer thread writes a piece: the file's own write unless a test stands a
    // stalling or failing one in; true when all of it was written.
    using WriteFn = std::function<bool(QFile &file, const QByteArray &data)>;
    Journal(const QString &folder, const QDateTime &start, const JournalLimits &limits = {},
            int flushMs = kFlushMs, QObject *parent = nullptr, WriteFn write = {});
    ~Journal() override; // writes what is left, then ends the writer

    // One line, without its line end.
    void append(QByteArrayView stamp, QStringView message);
    // Hands what has gathered to the writer now.
    void flush();
    // Flushes and waits, at most kCloseWaitMs, until everything handed over is written;
    // the journal is then stopped. False when the writer was left behind unfinished.
    bool close();

    QString filePath() const { return m_path; }
    bool isStopped() const { return m_stopped; }
    // Bytes taken by append() so far, line ends included (dropped lines are not taken;
    // the note about them is).
    qint64 bytesAppended() const { return m_appended; }
    // Lines dropped so far because the disk held too much back.
    qint64 droppedLines() const { return m_droppedTotal; }
    // Bytes handed to the writer and not yet written.
    qint64 heldBytes() const;

signals:
    void stopped(const QString &reason);

private:
    // From the writer thread, queued: the disk failed.
    Q_INVOKABLE void failed(const QString &reason);

    QString m_path;
    QByteArray m_buffer;
    QTimer m_flushTimer;
    qint64 m_appended = 0;
    bool m_stopped = false;
    qint64 m_dropped = 0;      // lines dropped since the file last took everything
    qint64 m_droppedBytes = 0; // and their size
    qint64 m_droppedTotal = 0;

    std::shared_ptr<Shared> m_shared; // the writer thread holds it too
    std::thread m_writer;
};

} // namespace travin
