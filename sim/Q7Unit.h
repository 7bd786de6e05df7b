#pragma once

#include <QByteArray>
#include <QList>

// The Q7's command handling and state, without any I/O: bytes in, reply bytes out.
class Q7Unit
{
public:
    // Longest command line kept; the rest of a longer line is dropped and the line is
    // answered but not obeyed, so a stream of garbage cannot grow memory.
    static constexpr int MaxLineLength = 256;
    // Received lines kept for inspection; the oldest go first on a long run.
    static constexpr int MaxRecordedLines = 100000;

    Q7Unit();

    // Takes any piece of the byte stream; returns one status reply per completed line.
    QByteArray feed(const QByteArray &bytes);
    QByteArray statusReply() const;

    int battery() const { return m_battery; }
    void setBattery(int battery) { m_battery = battery; }
    QByteArray version() const { return m_version; }
    void setVersion(const QByteArray &version) { m_version = version; }

    int levelA() const { return m_levelA; }
    int levelB() const { return m_levelB; }
    int c() const { return m_c; }
    int d() const { return m_d; }
    int mode() const { return m_mode; }
    bool highPower() const { return m_highPower; }

    // Every completed non-empty line, without its carriage return, oldest first.
    QList<QByteArray> receivedLines() const { return m_lines; }
    void clearReceivedLines() { m_lines.clear(); }

private:
    void obey(const QByteArray &line);

    int m_levelA = 0;
    int m_levelB = 0;
    int m_c = 50;
    int m_d = 50;
    int m_mode = 0;
    bool m_highPower = false;
    int m_battery = 700;
    QByteArray m_version = "1.04";

    QByteArray m_pending;
    bool m_overlong = false;
    QList<QByteArray> m_lines;
};
