#pragma once

#include <QIODevice>

#include <cstring>

namespace travin::test {

// Serves content and accepts writes until failAfter bytes have gone through,
// then fails like a broken disk or a full one.
class FailDevice : public QIODevice
{
public:
    FailDevice(QByteArray content, qint64 failAfter)
        : m_content(std::move(content))
        , m_failAfter(failAfter)
    {
    }
    bool isSequential() const override { return true; }
    QByteArray written;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 left = qMin<qint64>(m_content.size(), m_failAfter) - m_done;
        if (left <= 0) {
            if (m_done >= m_content.size())
                return 0;
            setErrorString(QStringLiteral("simulated read failure"));
            return -1;
        }
        const qint64 n = qMin(left, maxSize);
        std::memcpy(data, m_content.constData() + m_done, size_t(n));
        m_done += n;
        return n;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = qMin(size, m_failAfter - m_done);
        if (n <= 0) {
            setErrorString(QStringLiteral("simulated write failure"));
            return -1;
        }
        written.append(data, n);
        m_done += n;
        return n;
    }

private:
    QByteArray m_content;
    qint64 m_failAfter;
    qint64 m_done = 0;
};

} // namespace travin::test

namespace travin::test {

// A file on a disk with room for capacity bytes: a write that would make the file
// longer goes in part way, then fails, as on a full disk. cutTo takes the file back,
// unless the test has said it cannot.
class FullDisk : public QIODevice
{
public:
    explicit FullDisk(qint64 capacity)
        : capacity(capacity)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file.size(); }
    bool cutTo(qint64 length)
    {
        if (!canCut || length > file.size())
            return false;
        file.truncate(length);
        return true;
    }

    QByteArray file;
    qint64 capacity;
    bool canCut = true;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qBound<qint64>(0, file.size() - pos(), maxSize);
        std::memcpy(data, file.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 at = pos();
        const qint64 n = qMin(size, capacity - at);
        if (n <= 0 || at > file.size()) {
            setErrorString(QStringLiteral("disk full"));
            return -1;
        }
        file.replace(at, qMin<qint64>(n, file.size() - at), QByteArray(data, n));
        return n;
    }
};

} // namespace travin::test
