#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
// goes on without it.
class Journal : public QObject
{
    Q_OBJECT

public:
    // A line is in the file within a second: flushMs, and time left for a busy event
    // loop and the write itself.
    static constexpr int kFlushMs = 900;
    Journal(const QString &folder, const QDateTime &start, const JournalLimits &limits = {},
            int flushMs = kFlushMs, QObject *parent = nullptr);
    ~Journal() override; // writes what is left, then ends the writer

    // One line, without its line end.
    void append(QByteArrayView stamp, QStringView message);
    // Hands what has gathered to the writer now.
    void flush();
    // Flushes and waits until everything handed over is written; the journal is then
    // stopped.
    void close();

    QString filePath() const { return m_path; }
    bool isStopped() const { return m_stopped; }
    // Bytes taken by append() so far, line ends included.
    qint64 bytesAppended() const { return m_appended; }

signals:
    void stopped(const QString &reason);

private:
    void run(QString folder, JournalLimits limits);
    void failed(const QString &reason);

    QString m_path;
    QByteArray m_buffer;
    QTimer m_flushTimer;
    qint64 m_appended = 0;
    bool m_stopped = false;

    // Shared with the writer thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    bool m_closing = false;
    std::thread m_writer;
};

} // namespace travin
