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
    // Bytes written to descriptor and still held by the driver; kNoTerminal when it cannot
    // tell (not a terminal), kFailed when the look itself failed (the adapter is gone). An
    // interrupted look is tried again while the deadline allows.
    static constexpr int kNoTerminal = -1;
    static constexpr int kFailed = -2;
    virtual int depth(int descriptor, const QDeadlineTimer &deadline) = 0;
    // Waits for the last few bytes in the transmitter itself, once depth() is 0.
    virtual void drain(int descriptor, const QDeadlineTimer &deadline) = 0;
};

// The driver's own queue.
LineQueue &systemLineQueue();

// One byte of 8N1 at 9600 baud: ten bits.
constexpr qint64 kByteNs = 1'041'667;

enum class Drained { Sent, Late, Failed };

// Waits until the bytes written to the serial line at descriptor have left the
// computer, not just the program, or until the deadline. Sent when they have, or when
// the descriptor cannot tell (not a terminal); Late when bytes are still queued at the
// deadline; Failed when the driver's queue could not be read (the line has failed, and
// nothing says the bytes left).
Drained waitUntilSent(qintptr descriptor, QDeadlineTimer deadline, LineQueue &queue = systemLineQueue());

} // namespace travin
