#pragma once

#include "Require.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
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

    // Everything written since the last call; the panel has waited for it to be sent.
    QByteArray drain()
    {
        QByteArray into;
        char chunk[256];
        ssize_t n;
        while (m_master >= 0 && (n = ::read(m_master, chunk, sizeof chunk)) > 0)
            into.append(chunk, n);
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
    int m_master = -1;
};

} // namespace travin::fuzz
