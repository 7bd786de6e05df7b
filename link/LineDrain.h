#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

namespace travin {

// What the drain asks of the line. The system's answer comes from the driver (TIOCOUTQ,
// tcdrain); a test stands in for a line that empties slowly, or never.
class LineQueue
{
public:
    virtual ~LineQueue() = default;
    // Bytes written to descriptor and still held by the driver; -1 when it cannot tell
    // (not a terminal). An interrupted look is tried again while the deadline allows.
    virtual int depth(int descriptor, const QDeadlineTimer &deadline) = 0;
    // Waits for the last few bytes in the transmitter itself, once depth() is 0.
    virtual void drain(int descriptor, const QDeadlineTimer &deadline) = 0;
};

// The driver's own queue.
LineQueue &systemLineQueue();

// Waits until the bytes written to the serial line at descriptor have left the
// computer, not just the program, or until the deadline. True when they have, or when
// the descriptor cannot tell (not a terminal); false when bytes are still queued at
// the deadline.
bool waitUntilSent(qintptr descriptor, QDeadlineTimer deadline, LineQueue &queue = systemLineQueue());

} // namespace travin
