#pragma once

#include <QByteArray>
#include <QTest>
#include <QString>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace travin::test {

// A bare pseudo-terminal: the panel opens the slave side, the test reads the master side
// byte for byte, or leaves it unread so that the line fills up.
class RawPty
{
public:
    RawPty()
    {
        // Not handed on to the programs a test starts: those would count as the unit's end.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        char name[256];
        if (::ptsname_r(m_master, name, sizeof name) == 0)
            m_slavePath = QString::fromLocal8Bit(name);
    }
    ~RawPty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    RawPty(const RawPty &) = delete;
    RawPty &operator=(const RawPty &) = delete;

    bool isValid() const { return !m_slavePath.isEmpty(); }
    int masterFd() const { return m_master; }

    // The unit's end goes, as when a cable is pulled: the line hangs up.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    QString slavePath() const { return m_slavePath; }

    // Everything the panel has written so far.
    QByteArray readAll()
    {
        QByteArray all;
        if (m_master < 0)
            return all;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n > 0)
                all.append(chunk, int(n));
            else if (!(n < 0 && errno == EINTR))
                return all;
        }
    }

    // Puts bytes on the line from the unit's side.
    // Reads until the bytes read begin with expected's length (or 5 s pass): the link
    // hands the line one command at a time, at the line's pace.
    QByteArray readUntil(const QByteArray &expected)
    {
        QByteArray all;
        // A short read is the caller's to see: it compares what came with what it expected.
        [[maybe_unused]] const bool whole = QTest::qWaitFor([&] {
            all += readAll();
            return all.size() >= expected.size();
        }, 5000);
        return all + readAll();
    }

    bool write(const QByteArray &bytes) { return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size(); }

    // The unit's end goes away, as when the cable is pulled.
    void close()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Everything written until the panel closed its end, and whether that close has been
    // seen after those bytes.
    bool readUntilHangUp(QByteArray &bytes)
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n > 0)
                bytes.append(chunk, int(n));
            else if (n < 0 && errno == EIO)
                return true;
            else if (!(n < 0 && errno == EINTR))
                return false;
        }
    }

private:
    int m_master = -1;
    QString m_slavePath;
};

} // namespace travin::test
