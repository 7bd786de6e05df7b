#pragma once

#include "Guardian.h"
#include "LineDrain.h"
#include "PortLock.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

namespace travin {

// The serial link to the unit: the port, the poll and reply time-out timers, and the
// bytes received after the last line feed.
//
// | State  | Entered by                     | Port   | Poll    | Time-out                 |
// |--------|--------------------------------|--------|---------|--------------------------|
// | closed | start; open() fails; close();  | closed | off     | off                      |
// |        | a port error (failed, once)    |        |         |                          |
// | open   | open() succeeds                | open   | by      | armed by send() when off;|
// |        |                                |        | caller  | stopped by a whole line  |
//
// Every open and every close empties the receive buffer. Each line (up to and including
// its line feed) is announced on its own, in order; the bytes after the last line feed
// wait for the rest of their line. More than kMaxPending bytes without a line feed are
// dropped. A port error while open closes the port and is announced once; errors while
// closed are not news. The time-out is only announced: whoever owns the connection
// decides what to do (tell the unit K, then close()).
//
// The port is this program's alone while open (PortLock: flock, the UUCP lock file,
// TIOCEXCL), all checked before the port object opens it, and its line is raw before the
// port object records the settings it puts back at close. Every close drops what was
// received and not read.
//
// While open, a guardian process (Guardian) holds a copy of the port and switches the unit
// off should this process die without letting go. close() says goodbye to it before the
// port closes, so an ordinary letting go sends the owner's K and nothing more; destroying
// the channel while the port is open counts as not letting go. A guardian lost while the
// port is open is replaced at once (guardianLost), unless the port itself has gone.
//
// A reply time-out that finds the reply already waiting unread (this process was stopped
// or frozen while the unit answered) lets it be read first, and is no time-out then.
class CommandChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 2000;
    static constexpr int kTimeOutMs = 5000;
    static constexpr qsizetype kMaxPending = 4096;

    explicit CommandChannel(QObject *parent = nullptr);
    ~CommandChannel() override;

    QSerialPort *port() const { return m_port; }
    QTimer *pollTimer() const { return m_poll; }
    QTimer *timeOutTimer() const { return m_timeOut; }

    // Opens the port at path (a name or a full path) with the unit's line settings.
    bool open(const QString &path);
    // The system's words for the last failed open() ("Permission denied").
    QString openErrorString() const { return m_openErrorString; }
    QSerialPort::SerialPortError openError() const { return m_openError; }
    // Whether the last open() failed because another program holds the port.
    bool openInUse() const { return m_openInUse; }
    // The system's words for the failure that closed the port last (failed()).
    QString failureString() const { return m_failureString; }

    bool isOpen() const { return m_port->isOpen(); }
    void close();

    // Whether a guardian watches the open port; when not, unguardedReason() says why.
    bool isGuarded() const { return m_guardian.isGuarding(); }
    QString unguardedReason() const { return m_guardian.errorString(); }
    const Guardian &guardian() const { return m_guardian; }
    Guardian &guardian() { return m_guardian; }
    QTimer *beatTimer() { return m_guardian.beatTimer(); }

    void startPolling() { m_poll->start(); }

    // Where send() learns how much of the line is still to leave the computer: the
    // driver's queue unless a test stands in for it. The queue must outlive the channel.
    void setLineQueue(LineQueue &queue) { m_lineQueue = &queue; }

    // Hands the command text and a carriage return to the port at once, without waiting (a
    // carriage return before it as well when freshLine, and for the first command after
    // open()), and arms the time-out unless it already runs (it times the oldest unanswered
    // command). The bytes handed over; 0 when the port is not open.
    qsizetype write(const QByteArray &command, bool freshLine = false);
    // Bytes written and not yet on the wire as far as this computer knows: the port
    // object's own and the driver's queue (0 where the driver keeps none, as on a
    // pseudo-terminal). LineQueue::kFailed when the driver's queue cannot be read: the
    // port has then failed, been closed, and failed() emitted.
    int unsent();
    // Drops whatever the port object and the driver still hold for the line: a command
    // cut there ends at the carriage return that goes before the next.
    void dropUnsent();
    // Waits, at most waitMs, until every byte written is on the wire. A port that does not
    // drain in time, or whose queue cannot be read, has failed: it is closed, failed() is
    // emitted, and false returned.
    bool drain(int waitMs);
    // The line has not taken what was written within the bound: the port has failed as a
    // drain that ran out of time fails it (closed, failed() emitted).
    void giveUp(int waitMs) { fail(QSerialPort::TimeoutError, QStringLiteral("Not sent within %1 ms").arg(waitMs)); }
    // write(), then drain().
    bool send(const QByteArray &command, int waitMs);

    // What the port delivers, one piece at a time (public so that tests and the fuzz
    // target can feed it without a port).
    void receive(const QByteArray &piece);
    // Bytes after the last line feed.
    const QByteArray &pending() const { return m_buffer; }

signals:
    void opened();
    // The port has been closed, whatever the reason; once per open.
    void closed();
    void pieceArrived(const QByteArray &piece);
    // One whole line, line feed included.
    void lineArrived(const QByteArray &line);
    void overflowDropped(qsizetype bytes);
    void timedOut();
    // The guardian switched the unit off: this thread stood still for about stallMs.
    void guardianSwitchedOff(qint64 stallMs);
    // The guardian ended or stopped answering (how); guarded tells whether a new one runs.
    void guardianLost(const QString &how, bool guarded);
    // The port reported an error while open; it has been closed already.
    void failed(QSerialPort::SerialPortError error);

private:
    void portError(QSerialPort::SerialPortError error);
    void fail(QSerialPort::SerialPortError error, const QString &reason);
    void clearBuffer();
    void replyOverdue();
    void guardianGone(const QString &how);

    QSerialPort *m_port;
    QTimer *m_poll;
    QTimer *m_timeOut;
    QByteArray m_buffer;
    quint64 m_generation = 0; // moves on whenever the buffer is emptied from outside
    quint64 m_linesDelivered = 0;
    bool m_delivering = false;
    bool m_closing = false;
    bool m_freshLine = false; // the first command after open() begins with CR
    QSerialPort::SerialPortError m_openError = QSerialPort::NoError;
    QString m_openErrorString;
    bool m_openInUse = false;
    QString m_failureString;
    LineQueue *m_lineQueue = &systemLineQueue();
    PortLock m_lock;
    Guardian m_guardian;
};

} // namespace travin
