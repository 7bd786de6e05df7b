#include "Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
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

Journal::Journal(const QString &folder, const QDateTime &start, const JournalLimits &limits, int flushMs,
                 QObject *parent)
    : QObject(parent)
    , m_path(QDir(folder).filePath(journalFileName(start)))
{
    m_buffer.reserve(kBufferReserve);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setTimerType(Qt::PreciseTimer); // a coarse one may fire 5 % late
    m_flushTimer.setInterval(flushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &Journal::flush);
    m_writer = std::thread([this, folder, limits] { run(folder, limits); });
}

Journal::~Journal()
{
    close();
}

void Journal::append(QByteArrayView stamp, QStringView message)
{
    if (m_stopped)
        return;
    const qsizetype before = m_buffer.size();
    m_buffer.append(stamp);
    m_buffer.append(message.toUtf8());
    m_buffer.append('\n');
    m_appended += m_buffer.size() - before;
    if (before == 0)
        m_flushTimer.start();
}

void Journal::flush()
{
    m_flushTimer.stop();
    if (m_buffer.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::exchange(m_buffer, QByteArray()));
    }
    m_wake.notify_one();
    m_buffer.reserve(kBufferReserve);
}

void Journal::close()
{
    if (!m_writer.joinable())
        return;
    flush();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    m_writer.join();
    m_stopped = true;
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

// The writer thread: prunes, opens the file, then writes whatever is handed to it until
// the journal closes or the disk fails.
void Journal::run(QString folder, JournalLimits limits)
{
    QString error;
    bool told = false;
    QFile file(m_path);
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder %1").arg(folder);
    } else {
        pruneFolder(folder, QDateTime::currentDateTime(), limits);
        // A second run started in the same second carries on in the same file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            error = QStringLiteral("cannot open %1: %2").arg(m_path, file.errorString());
    }
    for (;;) {
        std::deque<QByteArray> batch;
        bool closing = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            batch.swap(m_queue);
            closing = m_closing;
        }
        for (const QByteArray &data : batch) {
            if (!error.isEmpty())
                break;
            if (file.write(data) != data.size())
                error = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        }
        if (!error.isEmpty() && !told) {
            told = true;
            file.close();
            // Told on the panel's own thread; dropped if the journal is gone by then.
            QMetaObject::invokeMethod(this, [this, error] { failed(error); }, Qt::QueuedConnection);
        }
        if (closing)
            break;
    }
}

} // namespace travin
