#pragma once

#include "Q7Unit.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>

class QSocketNotifier;

// A Q7 on a pseudo-terminal, published as a symbolic link in the virtual ports folder,
// so the panel reaches it through QSerialPort exactly as it reaches a real unit.
//
// Paced (setPaced(true), q7sim's default) it keeps the time of a 9600-baud line, 8N1: a
// byte takes 10 bits / 9600 = 1.0417 ms each way. It reads the pseudo-terminal no faster
// than the line would carry the bytes: the first byte of a stretch has arrived one byte
// time after it was seen, each further one a byte time after the one before, and what
// has not yet arrived stays in the kernel's buffer, unread, so the panel's commands queue
// there as they do behind a real UART. (Unlike a UART's driver, Linux's pseudo-terminal
// does not drop them when the panel flushes its output: tcflush reaches only its own
// side.) Every completed command line is answered with a status reply after the unit's
// think time (setThinkMs, plus setDelayMs), its bytes put on the line one by one at the
// same pace. Due times are counted from the start of each stretch, not
// added up byte by byte, so a late timer never makes the line slower.
//
// Commands can come faster than replies go out (a reply is some 27 bytes, 28 ms; a
// command 2 to 5 bytes). Then one reply is being sent and at most one waits: a command
// that completes while a reply waits adds none (repliesMerged() counts them), and the
// waiting reply is built from the unit's state when it starts to go out, so it answers
// every command before it. The last command is thus always answered by a reply that shows
// it, and replies never pile up behind a fast panel.
//
// Instant (the default here, for tests that need it) it reads whatever is there and
// answers each line at once (after setDelayMs), as a line of infinite speed would.
class VirtualQ7 : public QObject
{
    Q_OBJECT

public:
    explicit VirtualQ7(QObject *parent = nullptr);
    ~VirtualQ7() override;

    bool start(const QString &dir, const QString &name);
    void stop();
    // The unit is unplugged: the pseudo-terminal goes away under the panel's open port.
    void vanish();
    bool isRunning() const { return m_master >= 0; }
    QString errorString() const { return m_errorString; }

    // The paths of the last start; they stay readable after stop() and vanish().
    QString linkPath() const { return m_linkPath; }
    QString slavePath() const { return m_slavePath; }

    Q7Unit &unit() { return m_unit; }
    QList<QByteArray> receivedLines() const { return m_unit.receivedLines(); }

    void setSilent(bool silent) { m_silent = silent; }
    void setSplit(bool split) { m_split = split; }
    void setDelayMs(int ms) { m_delayMs = qMax(0, ms); }
    // At the line's pace (see above) or instant; may be changed at any time.
    void setPaced(bool paced);
    bool paced() const { return m_paced; }
    // The paced unit's time between the end of a command line and the start of its reply.
    void setThinkMs(int ms) { m_thinkMs = qMax(0, ms); }
    int thinkMs() const { return m_thinkMs; }
    // Commands the paced unit answered with a reply that was already waiting.
    int repliesMerged() const { return m_repliesMerged; }

    // One byte's time on the line: 10 bits at 9600 baud, in milliseconds.
    static constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
    // When the k-th byte of a stretch that starts at 0 has fully crossed the line.
    static constexpr qint64 byteEndNs(qint64 k) { return k * 3'125'000 / 3; }

    // When each byte was read from the line and each byte written to it, in nanoseconds of
    // clockNs(); kept only while asked for (tests and benchmarks).
    void setKeepStamps(bool keep) { m_keepStamps = keep; }
    const QList<qint64> &readStampsNs() const { return m_readStamps; }
    const QList<qint64> &writeStampsNs() const { return m_writeStamps; }
    qint64 clockNs() const { return m_clock.nsecsElapsed(); }
    // Not owned; one line per received command, flushed at once so a crash loses nothing.
    void setTranscript(QIODevice *device) { m_transcript = device; }

    // Bytes for the panel, in order after any reply still waiting.
    void sendRaw(const QByteArray &bytes);

signals:
    void lineReceived(const QByteArray &line, qint64 msecsSinceEpoch);
    // Every piece read, empty lines included, and whether it ended its line (after
    // lineReceived).
    void bytesReceived(qint64 count, bool lineEnded);

private:
    struct Piece
    {
        qint64 due; // on m_clock, in nanoseconds
        QByteArray bytes;
        bool status = false; // a status reply, built when it starts to go out
    };

    bool fail(const QString &message);
    void readMaster();
    void startReading();
    void readArrived();
    // Hands bytes read to the unit, a line at a time; false when the unit went away meanwhile.
    bool take(const QByteArray &data);
    void handleChunk(const QByteArray &chunk);
    void schedule(const Piece &piece);
    QByteArray bytesOf(const Piece &piece) const;
    void pump();
    void pumpPaced();
    void toWriteQueue(const QByteArray &bytes);
    void writeOut();
    static void arm(QTimer &timer, qint64 dueNs, qint64 nowNs);
    void closeAll();

    Q7Unit m_unit;
    int m_master = -1;
    int m_slave = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QString m_linkPath;
    QString m_slavePath;
    QString m_errorString;

    bool m_silent = false;
    bool m_split = false;
    int m_delayMs = 0;
    bool m_paced = false;
    int m_thinkMs = 3;
    int m_repliesMerged = 0;
    QPointer<QIODevice> m_transcript;

    QElapsedTimer m_clock;
    std::deque<Piece> m_queue;
    QTimer m_queueTimer;
    QByteArray m_outBuffer; // accepted for writing but refused by a full pty

    // The paced line towards the unit: a stretch of bytes that started at m_rxStartNs, of
    // which m_rxCount have arrived and been read; m_rxTimer runs while it lasts.
    QTimer m_rxTimer;
    bool m_rxBusy = false;
    qint64 m_rxStartNs = 0;
    qint64 m_rxCount = 0;
    // The paced line towards the panel: m_txBytes go out one by one, the k-th (0-based,
    // counted with those already gone, m_txCount) complete at m_txStartNs + byteEndNs(k + 1).
    QByteArray m_txBytes;
    qint64 m_txStartNs = 0;
    qint64 m_txCount = 0;
    qint64 m_txFreeNs = 0; // when the last byte put on the line has crossed it

    bool m_keepStamps = false;
    QList<qint64> m_readStamps;
    QList<qint64> m_writeStamps;
};
