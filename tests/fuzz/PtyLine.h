#pragma once

#include "Require.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace travin::fuzz {

// The far end of the panel's serial line: a pseudo-terminal whose other side the panel opens.
class PtyLine
{
public:
    PtyLine()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        REQUIRE(m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0);
        slave = QString::fromLocal8Bit(ptsname(m_master));
    }
    ~PtyLine() { cut(); }
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    // Everything written since the last call. The panel has waited until its bytes left
    // the line's queue, but the kernel hands them to this end a moment later (a worker
    // thread moves them): on a loaded machine they may not be here yet. So the bytes
    // expected (atLeast of them) are waited for, a bounded while; what is here then, and
    // no more, is returned.
    QByteArray drain(qsizetype atLeast = 0)
    {
        QByteArray into;
        char chunk[256];
        for (int waited = 0; m_master >= 0;) {
            ssize_t n;
            while ((n = ::read(m_master, chunk, sizeof chunk)) > 0)
                into.append(chunk, n);
            if (into.size() >= atLeast || waited >= kWaitMs)
                break;
            pollfd ready{m_master, POLLIN, 0};
            ::poll(&ready, 1, kPollMs);
            waited += kPollMs;
        }
        return into;
    }
    // The unit and its cable go away.
    void cut()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    QString slave;

private:
    static constexpr int kWaitMs = 5000;
    static constexpr int kPollMs = 50;
    int m_master = -1;
};

// The link hands the line one command at a time at the line's pace; one it holds back
// goes out from the event loop. Runs the event loop (bounded) until the link holds
// nothing back and the line's time for the last command has passed.
template <class Link>
void waitLineIdle(const Link &link)
{
    REQUIRE(QTest::qWaitFor([&link] { return !link.lineBusy(); }, 5000));
}

} // namespace travin::fuzz
