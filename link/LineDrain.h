#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

namespace travin {

// Waits until the bytes written to the serial line at descriptor have left the
// computer, not just the program, or until the deadline. True when they have, or when
// the descriptor cannot tell (not a terminal); false when bytes are still queued at
// the deadline.
bool waitUntilSent(qintptr descriptor, QDeadlineTimer deadline);

} // namespace travin
