#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QObject;

namespace travin {

// What a writer thread and its owner share to end it; each writer's shared state starts
// with it.
struct WorkerSync
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finishedCv;
    bool closing = false;
    bool finished = false;
    QObject *receiver = nullptr; // told of results while set; cleared under the mutex

    // The thread's last act.
    void markFinished()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        finishedCv.notify_all();
    }
};

// Ends a writer thread that may be stuck on a hung disk, waiting at most waitMs: asks it
// to close, stops it telling anyone of results, and joins it when it has finished, else
// leaves it to the end of the process (it holds its own share of what it uses, so it
// never touches memory of ours). True when it finished.
inline bool closeWorker(std::thread &thread, WorkerSync &shared, int waitMs)
{
    if (!thread.joinable())
        return true;
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.closing = true;
        shared.receiver = nullptr;
        shared.wake.notify_one();
        finished = shared.finishedCv.wait_for(lock, std::chrono::milliseconds(waitMs),
                                              [&shared] { return shared.finished; });
    }
    if (finished)
        thread.join();
    else
        thread.detach();
    return finished;
}

} // namespace travin
