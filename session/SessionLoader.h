#pragma once

#include "SessionFile.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace travin {

// Reads session files off the window's thread, which runs OFF and so never waits on a
// disk. The answer comes back as a signal on the thread that asked. Only the latest
// file counts: a read still under way when another file is asked for is left to finish
// on its own, and its result is dropped.
class SessionLoader : public QObject
{
    Q_OBJECT

public:
    using Reader = std::function<SessionRead(const QString &path)>;

    explicit SessionLoader(QObject *parent = nullptr);
    ~SessionLoader() override;

    // How a file is read on the worker: readSessionFile, or a test's (one that waits
    // until the test lets it go stands for a stalled disk).
    Reader reader = readSessionFile;

    // Starts reading path; gives the path of the read it dropped, empty when none was
    // under way.
    QString load(const QString &path);
    bool busy() const { return m_watcher != nullptr; }
    // Drops a read under way: its result is never announced.
    void cancel();
    // The file being read; empty when none is.
    const QString &path() const { return m_path; }

signals:
    void loaded(const QString &path, const travin::SessionRead &read);
    // Also when another file replaces the one being read.
    void busyChanged(bool busy);

private:
    void drop();

    QPointer<QFutureWatcher<SessionRead>> m_watcher;
    QString m_path;
};

} // namespace travin
