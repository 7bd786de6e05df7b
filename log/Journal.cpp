#include "Journal.h"
#include "WorkerClose.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include "PrivateFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace travin {

namespace {

constexpr qsizetype kBufferReserve = 64 * 1024;

void pruneFolder(const QString &folder, const QDateTime &now, const JournalLimits &limits)
{
    QList<JournalFile> files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (isJournalFileName(entry.fileName()))
            files.append({entry.fileName(), entry.size(), entry.lastModified()});
    }
    for (const QString &name : journalFilesToPrune(files, now, limits))
        QFile::remove(QDir(folder).filePath(name));
}

} // namespace

QStringList journalFilesToPrune(QList<JournalFile> files, const QDateTime &now, const JournalLimits &limits)
{
    std::stable_sort(files.begin(), files.end(), [](const JournalFile &a, const JournalFile &b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });
    const QDateTime oldestKept = now.addDays(-limits.maxAgeDays);
    qint64 total = 0;
    for (const JournalFile &file : files)
        total += file.size;
    QStringList prune;
    for (const JournalFile &file : files) {
        if (file.modified < oldestKept || total > limits.maxTotalBytes) {
            prune << file.name;
            total -= file.size;
        }
    }
    return prune;
}

QString journalFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rules take only an absolute path; anything else means the default.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/travin3");
}

QString journalFileName(const QDateTime &start)
{
    return QStringLiteral("travin3-%1.log").arg(start.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool isJournalFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^travin3-\\d{8}-\\d{6}\\.log$"));
    return pattern.match(name).hasMatch();
}

// What the panel and its writer thread share. The thread keeps it alive through its own
// shared_ptr, so a writer left behind at close (a hung disk) never touches freed memory.
struct Journal::Shared : WorkerSync
{
    std::deque<QByteArray> queue;
    std::atomic<qint64> held{0};  // bytes queued or being written
    QString path;
    Journal::WriteFn write;
};

namespace {

// The writer thread: prunes, opens the file, then writes whatever is handed to it until
// the journal closes or the disk fails.
void runWriter(std::shared_ptr<Journal::Shared> shared, QString folder, JournalLimits limits)
{
    QString error;
    bool told = false;
    QFile file;
    if (makePrivateFolder(folder, &error)) {
        pruneFolder(folder, QDateTime::currentDateTime(), limits);
        // A second run started in the same second carries on in the same file.
        const OpenedFile opened = openForAppend(shared->path, 0600, true);
        if (!opened.ok())
            error = QStringLiteral("cannot open %1: %2").arg(shared->path, opened.error);
        else if (!file.open(opened.fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                            QFileDevice::AutoCloseHandle))
            error = QStringLiteral("cannot open %1: %2").arg(shared->path, file.errorString());
    }
    for (;;) {
        std::deque<QByteArray> batch;
        bool closing = false;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->closing || !shared->queue.empty(); });
            batch.swap(shared->queue);
            closing = shared->closing;
        }
        for (const QByteArray &data : batch) {
            if (error.isEmpty() && !(shared->write ? shared->write(file, data) : file.write(data) == data.size()))
                error = QStringLiteral("cannot write %1: %2").arg(shared->path, file.errorString());
            shared->held -= data.size();
        }
        if (!error.isEmpty() && !told) {
            told = true;
            file.close();
            // Told on the panel's own thread, while the journal is there to hear it.
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (QObject *receiver = shared->receiver) {
                QMetaObject::invokeMethod(receiver, "failed", Qt::QueuedConnection, Q_ARG(QString, error));
            }
        }
        if (closing)
            break;
    }
    file.close();
    shared->markFinished();
}

} // namespace

Journal::Journal(const QString &folder, const QDateTime &start, const JournalLimits &limits, int flushMs,
                 QObject *parent, WriteFn write)
    : QObject(parent)
    , m_path(QDir(folder).filePath(journalFileName(start)))
    , m_shared(std::make_shared<Shared>())
{
    m_buffer.reserve(kBufferReserve);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setTimerType(Qt::PreciseTimer); // a coarse one may fire 5 % late
    m_flushTimer.setInterval(flushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &Journal::flush);
    m_shared->path = m_path;
    m_shared->write = std::move(write);
    m_shared->receiver = this;
    m_writer = std::thread(runWriter, m_shared, folder, limits);
}

Journal::~Journal()
{
    close();
}

qint64 Journal::heldBytes() const
{
    return m_shared->held.load();
}

void Journal::append(QByteArrayView stamp, QStringView message)
{
    if (m_stopped)
        return;
    const QByteArray text = message.toUtf8();
    const qint64 size = stamp.size() + text.size() + 1;
    const qint64 held = m_shared->held.load();
    if (m_dropped > 0 && held == 0 && m_buffer.isEmpty()) {
        // The disk has taken all it was given: say what is missing here, once.
        const QByteArray note = QByteArrayLiteral("Journal: ") + QByteArray::number(m_dropped)
                                + QByteArrayLiteral(" lines (") + QByteArray::number(m_droppedBytes)
                                + QByteArrayLiteral(" bytes) are missing here: the disk did not take them in time");
        m_buffer.append(stamp);
        m_buffer.append(note);
        m_buffer.append('\n');
        m_appended += stamp.size() + note.size() + 1;
        m_dropped = 0;
        m_droppedBytes = 0;
        m_flushTimer.start();
    }
    if (m_dropped > 0 || held + m_buffer.size() + size > kMaxHeldBytes) {
        ++m_dropped;
        ++m_droppedTotal;
        m_droppedBytes += size;
        return;
    }
    const qsizetype before = m_buffer.size();
    m_buffer.append(stamp);
    m_buffer.append(text);
    m_buffer.append('\n');
    m_appended += size;
    if (before == 0)
        m_flushTimer.start();
}

void Journal::flush()
{
    m_flushTimer.stop();
    if (m_buffer.isEmpty())
        return;
    m_shared->held += m_buffer.size();
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->queue.push_back(std::exchange(m_buffer, QByteArray()));
    }
    m_shared->wake.notify_one();
    m_buffer.reserve(kBufferReserve);
}

bool Journal::close()
{
    if (!m_writer.joinable())
        return true;
    flush();
    const bool finished = closeWorker(m_writer, *m_shared, kCloseWaitMs);
    m_stopped = true;
    m_flushTimer.stop();
    return finished;
}

void Journal::failed(const QString &reason)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_flushTimer.stop();
    m_buffer.clear();
    emit stopped(reason);
}

} // namespace travin
