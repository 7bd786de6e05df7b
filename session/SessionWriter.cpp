#include "SessionWriter.h"
#include "WorkerClose.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace travin {

struct SessionWriter::Shared : WorkerSync
{
    struct Job
    {
        bool begin = false;
        quint64 recording = 0;
        QString path;
        qint64 reference = 0;
        qint64 now = 0;
        QString command;
    };

    AppendFn append;
    EmptyFn empty;
    std::deque<Job> jobs;
};

namespace {

void runWriter(std::shared_ptr<SessionWriter::Shared> shared)
{
    // The reference of the first line that failed since the last one written: the next
    // line's wait counts from there, as if the failed lines had never been sent.
    std::optional<qint64> keptReference;
    for (;;) {
        SessionWriter::Shared::Job job;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->closing || !shared->jobs.empty(); });
            if (shared->jobs.empty())
                break;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        AppendResult result;
        if (job.begin) {
            keptReference.reset();
            result = shared->empty(job.path);
        } else {
            const qint64 reference = keptReference.value_or(job.reference);
            result = shared->append(job.path, sessionLine(waitHundredths(reference, job.now), job.command));
            if (result.ok)
                keptReference.reset();
            else
                keptReference = reference;
        }
        const std::lock_guard<std::mutex> lock(shared->mutex);
        if (QObject *receiver = shared->receiver) {
            QMetaObject::invokeMethod(receiver, job.begin ? "begun" : "lineDone", Qt::QueuedConnection,
                                      Q_ARG(quint64, job.recording), Q_ARG(QString, job.path),
                                      Q_ARG(bool, result.ok), Q_ARG(QString, result.error));
        }
    }
    shared->markFinished();
}

} // namespace

SessionWriter::SessionWriter(AppendFn append, EmptyFn empty, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->append = std::move(append);
    m_shared->empty = std::move(empty);
    m_shared->receiver = this;
    m_thread = std::thread(runWriter, m_shared);
}

SessionWriter::~SessionWriter()
{
    close();
}

void SessionWriter::begin(quint64 recording, const QString &path)
{
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->closing)
            return;
        Shared::Job job;
        job.begin = true;
        job.recording = recording;
        job.path = path;
        m_shared->jobs.push_back(std::move(job));
    }
    m_shared->wake.notify_one();
}

void SessionWriter::append(quint64 recording, const QString &path, qint64 referenceMicros, qint64 nowMicros,
                           const QString &command)
{
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->closing)
            return;
        m_shared->jobs.push_back({false, recording, path, referenceMicros, nowMicros, command});
    }
    m_shared->wake.notify_one();
}

bool SessionWriter::close()
{
    return closeWorker(m_thread, *m_shared, kCloseWaitMs);
}

} // namespace travin
