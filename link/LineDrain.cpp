#include "LineDrain.h"

#include <algorithm>
#include <cerrno>

#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

namespace travin {

namespace {

class DriverQueue : public LineQueue
{
public:
    int depth(int descriptor, const QDeadlineTimer &deadline) override
    {
        for (;;) {
            int queued = 0;
            if (::ioctl(descriptor, TIOCOUTQ, &queued) == 0)
                return std::max(queued, 0);
            if (errno == ENOTTY || errno == EINVAL)
                return kNoTerminal;
            if (errno != EINTR || deadline.hasExpired())
                return kFailed;
        }
    }

    void drain(int descriptor, const QDeadlineTimer &deadline) override
    {
        while (::tcdrain(descriptor) != 0 && errno == EINTR && !deadline.hasExpired()) {
        }
    }
};

} // namespace

LineQueue &systemLineQueue()
{
    static DriverQueue queue;
    return queue;
}

Drained waitUntilSent(qintptr descriptor, QDeadlineTimer deadline, LineQueue &queue)
{
    if (descriptor < 0)
        return Drained::Failed;
    const int fd = int(descriptor);
    // tcdrain alone could wait for ever on an adapter that has stopped taking bytes;
    // the driver's queue is watched against the deadline instead.
    for (;;) {
        const int queued = queue.depth(fd, deadline);
        if (queued == LineQueue::kNoTerminal)
            return Drained::Sent; // nothing to watch
        if (queued < 0)
            return Drained::Failed;
        if (queued == 0)
            break;
        const qint64 leftNs = deadline.remainingTimeNSecs();
        if (leftNs <= 0)
            return Drained::Late;
        const qint64 waitNs = std::min(leftNs, std::max<qint64>(queued * kByteNs, 1'000'000));
        const timespec pause{time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
        ::nanosleep(&pause, nullptr);
    }
    // What is left sits in the transmitter's own buffer, a few bytes that the driver
    // waits for with a bound of its own: restoring the line's settings at close can no
    // longer cut them off.
    queue.drain(fd, deadline);
    return Drained::Sent;
}

} // namespace travin
