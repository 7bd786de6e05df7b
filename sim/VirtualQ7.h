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
        qint64 due; // on m_clock
        QByteArray bytes;
    };

    bool fail(const QString &message);
    void readMaster();
    void handleChunk(const QByteArray &chunk);
    void schedule(qint64 due, const QByteArray &bytes);
    void pump();
    void writeOut();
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
    QPointer<QIODevice> m_transcript;

    QElapsedTimer m_clock;
    std::deque<Piece> m_queue;
    QTimer m_queueTimer;
    QByteArray m_outBuffer; // accepted for writing but refused by a full pty
};
