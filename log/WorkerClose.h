#pragma once

#include <chrono>
#include <mutex>
#include <thread>

namespace travin {

// Ends a writer thread that may be stuck on a hung disk, waiting at most waitMs: asks it
// to close, stops it telling anyone of results, and joins it when it has finished, else
// leaves it to the end of the process (it holds its own share of what it uses, so it
// never touches memory of ours). True when it finished. Shared has the members mutex,
// wake, finishedCv, closing, receiver and finished.
template<typename Shared>
bool closeWorker(std::thread &thread, Shared &shared, int waitMs)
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
