#pragma once

#include <QByteArray>
#include <QList>

namespace travin::fuzz {

// What the command channel makes of the bytes the unit sends, piece by piece, stated
// plainly: every line (up to and including its line feed) on its own and in order; the
// bytes after the last line feed wait for the rest of their line; when more than 4 KiB
// (4,096 bytes) of them have piled up without a line feed, they are all dropped, after
// the piece's lines, so a line that never ends cannot grow without bound.
class ReceiveModel
{
public:
    static constexpr qsizetype kMaxPending = 4096;

    struct Event
    {
        bool dropped = false; // a drop of bytes.size() bytes, else one line
        QByteArray bytes;
        bool operator==(const Event &other) const { return dropped == other.dropped && bytes == other.bytes; }
    };

    // The events one piece brings.
    QList<Event> receive(const QByteArray &piece)
    {
        QList<Event> events;
        pending += piece;
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
            events.append({false, pending.mid(start, end + 1 - start)});
        pending.remove(0, start);
        if (pending.size() > kMaxPending) {
            events.append({true, pending});
            pending.clear();
        }
        return events;
    }

    QByteArray pending;
};

} // namespace travin::fuzz
