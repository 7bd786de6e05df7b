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
