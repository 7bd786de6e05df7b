#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

#include "SessionFile.h"

namespace travin {

// Writes a recording's lines on a thread of its own, in the order they were handed over,
// so that a slow or stalled disk never holds up the window (where OFF runs). Each line is
// appended with its own open and close, as the recorder always has; the open never waits
// on what the name leads to (a named pipe, a device and a folder are refused). A line
// that cannot be written is reported, and the next line's wait then counts from where
// the failed one's did, so the file's times stay true.
//
// The window's side counts what it has handed over and not yet heard back about; the
// recorder bounds that count (SessionRecorder::kMaxPendingLines).
class SessionWriter : public QObject
{
    Q_OBJECT

public:
    // Closing waits this long for the lines still waiting, then leaves the thread to the
    // end of the process (it owns what it uses).
    static constexpr int kCloseWaitMs = 1000;

    using AppendFn = std::function<AppendResult(const QString &path, const QString &line)>;
    using EmptyFn = std::function<AppendResult(const QString &path)>;
    struct Shared;

    // append and empty run on the writer's thread.
    SessionWriter(AppendFn append, EmptyFn empty, QObject *parent = nullptr);
    ~SessionWriter() override; // close()

    // A new file for recording number `recording`: emptied before any of its lines.
    void begin(quint64 recording, const QString &path);
    // One command sent at nowMicros, its wait counted from referenceMicros (the
    // recorder's LastEntry when it was sent).
    void append(quint64 recording, const QString &path, qint64 referenceMicros, qint64 nowMicros,
                const QString &command);
    // Waits at most kCloseWaitMs for what is handed over to be written; false when the
    // thread was left behind with lines unwritten.
    bool close();

signals:
    // Queued from the writer's thread, one for each begin and each line, in order.
    void begun(quint64 recording, const QString &path, bool ok, const QString &error);
    void lineDone(quint64 recording, const QString &path, bool ok, const QString &error);

private:
    std::shared_ptr<Shared> m_shared; // the thread holds it too
    std::thread m_thread;
};

} // namespace travin
