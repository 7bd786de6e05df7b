#include "Q7Unit.h"

#include <algorithm>

namespace {

// A decimal number of one or more digits and nothing else; saturates instead of
// overflowing, since every value is clamped afterwards anyway.
bool readNumber(const QByteArray &text, int *value)
{
    if (text.isEmpty())
        return false;
    int n = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        n = std::min(n * 10 + (ch - '0'), 1000000);
    }
    *value = n;
    return true;
}

} // namespace

Q7Unit::Q7Unit()
{
    m_pending.reserve(MaxLineLength);
}

QByteArray Q7Unit::feed(const QByteArray &bytes)
{
    QByteArray replies;
    for (const char ch : bytes) {
        if (ch == '\n')
            continue;
        if (ch != '\r') {
            if (m_pending.size() < MaxLineLength)
                m_pending.append(ch);
            else
                m_overlong = true;
            continue;
        }
        if (m_pending.isEmpty())
            continue;
        if (m_lines.size() >= MaxRecordedLines)
            m_lines.removeFirst();
        m_lines.append(m_pending);
        if (!m_overlong)
            obey(m_pending);
        m_pending.clear();
        m_overlong = false;
        replies += statusReply();
    }
    return replies;
}

void Q7Unit::obey(const QByteArray &line)
{
    const char command = line.at(0);
    const QByteArray argument = line.mid(1);

    if (argument.isEmpty()) {
        switch (command) {
        case 'L': m_highPower = false; break;
        case 'H': m_highPower = true; break;
        case 'K': m_levelA = 0; m_levelB = 0; break;
        default: break; // "V" only asks for the status; anything else is unknown
        }
        return;
    }

    int n = 0;
    if (!readNumber(argument, &n))
        return;
    switch (command) {
    case 'A': m_levelA = std::clamp(n, 0, 100); break;
    case 'B': m_levelB = std::clamp(n, 0, 100); break;
    case 'C': m_c = std::clamp(n, 2, 98); break;
    case 'D': m_d = std::clamp(n, 2, 98); break;
    case 'M': m_mode = std::clamp(n, 0, 13); break;
    default: break;
    }
}

QByteArray Q7Unit::statusReply() const
{
    QByteArray reply;
    reply += QByteArray::number(m_battery) + ':';
    reply += QByteArray::number(m_levelA * 2) + ':';
    reply += QByteArray::number(m_levelB * 2) + ':';
    reply += QByteArray::number(m_c * 2) + ':';
    reply += QByteArray::number(m_d * 2) + ':';
    reply += QByteArray::number(m_mode) + ':';
    reply += m_highPower ? "H:" : "L:";
    reply += "0:";
    reply += m_version;
    reply += '\n';
    return reply;
}
