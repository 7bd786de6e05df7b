#include "SessionLoader.h"

#include "SessionProfile.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace travin {

namespace {

// Reads have threads of their own, so a read stuck on a hung disk never holds up other
// work on Qt's shared pool. The pool is never destroyed: destroying it would wait for such
// a read, and quitting must not.
QThreadPool *readPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("SessionReads"));
        p->setMaxThreadCount(4);
        return p;
    }();
    return pool;
}

} // namespace

SessionLoader::SessionLoader(QObject *parent)
    : QObject(parent)
{
}

SessionLoader::~SessionLoader()
{
    drop();
}

void SessionLoader::drop()
{
    if (!m_watcher)
        return;
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
    m_path.clear();
}

void SessionLoader::cancel()
{
    if (!busy())
        return;
    drop();
    emit busyChanged(false);
}

QString SessionLoader::load(const QString &path)
{
    const QString dropped = m_path;
    drop();
    m_path = path;
    auto *watcher = new QFutureWatcher<SessionRead>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcher<SessionRead>::finished, this, [this, watcher, path] {
        if (watcher != m_watcher)
            return;
        const SessionRead read = watcher->result();
        drop();
        emit busyChanged(false);
        emit loaded(path, read);
    });
    // The reader is copied: the worker never touches this object. The profile is worked
    // out there too: its cost grows with the file, and this is the window's thread.
    watcher->setFuture(QtConcurrent::run(readPool(), [read = reader, path] {
        SessionRead file = read(path);
        if (file.ok && file.refusal == SessionRead::Refusal::None)
            file.profile = std::make_shared<const SessionProfile>(makeSessionProfile(file.lines, file.lineNumbers));
        return file;
    }));
    emit busyChanged(true);
    return dropped;
}

} // namespace travin
