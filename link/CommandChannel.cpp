#include "CommandChannel.h"

#include "GuardianProtocol.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>

namespace travin {

namespace {

// Time for replies found waiting at a time-out to be read: the port's notifier runs on the
// next pass of the event loop.
constexpr int kReadGraceMs = 100;

} // namespace

CommandChannel::CommandChannel(QObject *parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
    , m_poll(new QTimer(this))
    , m_timeOut(new QTimer(this))
{
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);

    m_poll->setInterval(kPollMs);
    m_poll->setTimerType(Qt::PreciseTimer);
    m_timeOut->setInterval(kTimeOutMs);
    m_timeOut->setSingleShot(true);
    m_timeOut->setTimerType(Qt::PreciseTimer);

    connect(m_port, &QSerialPort::readyRead, this, [this] { receive(m_port->readAll()); });
    connect(m_port, &QSerialPort::errorOccurred, this, &CommandChannel::portError);
    connect(m_timeOut, &QTimer::timeout, this, &CommandChannel::replyOverdue);
    connect(&m_guardian, &Guardian::switchedOff, this, &CommandChannel::guardianSwitchedOff);
    connect(&m_guardian, &Guardian::lost, this, &CommandChannel::guardianGone);
}

CommandChannel::~CommandChannel()
{
    // The port outlives this part of the object; nothing it reports may reach us now.
    QObject::disconnect(m_port, nullptr, this, nullptr);
    m_closing = true;
    // An owner that never let go left the unit as it was: the guardian switches it off, on
    // the port's own line settings, before the port closes.
    if (m_port->isOpen())
        m_guardian.abandon();
    else
        m_guardian.goodbye();
    m_port->close();
}

bool CommandChannel::open(const QString &path)
{
    clearBuffer();
    m_openError = QSerialPort::NoError;
    m_openErrorString.clear();
    m_openInUse = false;
    // Ours alone and raw before the port object touches it: it records the settings it
    // finds, to put them back at close.
    if (!m_lock.acquire(path)) {
        m_openInUse = m_lock.inUse();
        m_openError = m_lock.errorNumber() == EACCES   ? QSerialPort::PermissionError
                      : m_lock.errorNumber() == ENOENT ? QSerialPort::DeviceNotFoundError
                                                       : QSerialPort::OpenError;
        m_openErrorString = m_lock.errorString();
        return false;
    }
    m_port->setPortName(path);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_openError = m_port->error();
        m_openErrorString = m_port->errorString();
        m_lock.release();
        return false;
    }
    if (!m_lock.seal(int(m_port->handle()))) {
        m_port->close();
        m_openInUse = true;
        m_openError = QSerialPort::PermissionError;
        m_openErrorString = m_lock.errorString();
        return false;
    }
    // What the system kept from an earlier connection (a reply to the last K, half a
    // line) is not an answer to this one.
    m_port->clear(QSerialPort::Input);
    // Whatever the line held before (noise from the plug, an echo from an earlier owner)
    // ends as an empty line, not as the start of our first command.
    m_freshLine = true;
    m_guardian.start(int(m_port->handle()));
    emit opened();
    return true;
}

void CommandChannel::close()
{
    m_poll->stop();
    m_timeOut->stop();
    m_closing = true;
    const bool wasOpen = m_port->isOpen();
    // After the owner's K, before the port closes: the guardian leaves without writing.
    m_guardian.goodbye();
    if (wasOpen) {
        // Replies that came too late are not for the next connection.
        m_port->clear(QSerialPort::Input);
        m_port->close();
    }
    m_lock.release();
    m_closing = false;
    clearBuffer();
    if (wasOpen)
        emit closed();
}

qsizetype CommandChannel::write(const QByteArray &command, bool freshLine)
{
    if (!isOpen())
        return 0;
    const QByteArray bytes = m_freshLine || freshLine ? '\r' + command + '\r' : command + '\r';
    m_freshLine = false;
    m_port->write(bytes);
    // To the driver now, not on a later pass of the event loop: the line's time runs from
    // here. Only when the driver takes bytes: a write to a full line would be reported as a
    // failed port, where it only has to wait.
    pollfd writable{int(m_port->handle()), POLLOUT, 0};
    if (::poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT))
        m_port->flush();
    if (!isOpen())
        return 0;
    if (!m_timeOut->isActive())
        m_timeOut->start();
    return bytes.size();
}

int CommandChannel::unsent()
{
    if (!isOpen())
        return 0;
    const int driver = m_lineQueue->depth(int(m_port->handle()), QDeadlineTimer(100));
    if (driver == LineQueue::kFailed) {
        fail(QSerialPort::ResourceError, QStringLiteral("The driver's output queue cannot be read"));
        return LineQueue::kFailed;
    }
    return int(m_port->bytesToWrite()) + std::max(driver, 0);
}

void CommandChannel::dropUnsent()
{
    if (isOpen())
        m_port->clear(QSerialPort::Output);
}

bool CommandChannel::drain(int waitMs)
{
    if (!isOpen())
        return false;
    // waitForBytesWritten returns after each chunk; bytes still queued from earlier go first.
    const QDeadlineTimer deadline(waitMs);
    while (isOpen() && m_port->bytesToWrite() > 0
           && m_port->waitForBytesWritten(int(deadline.remainingTime()))) {
    }
    if (!isOpen())
        return false; // the port failed while writing and has been closed
    // Handed to the driver is not yet on the wire: closing the port now could still
    // garble the bytes, and the unit may never see them.
    const Drained drained = m_port->bytesToWrite() > 0 ? Drained::Late
                                                       : waitUntilSent(m_port->handle(), deadline, *m_lineQueue);
    if (drained == Drained::Failed) {
        fail(QSerialPort::ResourceError, QStringLiteral("The driver's output queue cannot be read"));
        return false;
    }
    if (drained == Drained::Late) {
        fail(QSerialPort::TimeoutError, QStringLiteral("Not sent within %1 ms").arg(waitMs));
        return false;
    }
    return isOpen(); // false: the port failed before its bytes had left
}

bool CommandChannel::send(const QByteArray &command, int waitMs)
{
    return write(command) > 0 && drain(waitMs);
}

void CommandChannel::receive(const QByteArray &piece)
{
    m_buffer.append(piece);
    emit pieceArrived(piece);
    // A handler may make the port deliver again (a write waits and reads meanwhile); the
    // call below on the stack then hands out those lines too, after its own, in order.
    if (m_delivering)
        return;
    const quint64 generation = m_generation;
    m_delivering = true;
    while (generation == m_generation) {
        const qsizetype last = m_buffer.lastIndexOf('\n');
        if (last < 0)
            break;
        const QByteArray lines = m_buffer.left(last + 1);
        m_buffer.remove(0, last + 1);
        m_timeOut->stop();
        // A close from a handler (a failure, the time-out) ends the delivery.
        for (qsizetype start = 0; start < lines.size() && generation == m_generation;) {
            const qsizetype end = lines.indexOf('\n', start) + 1;
            ++m_linesDelivered;
            emit lineArrived(lines.mid(start, end - start));
            start = end;
        }
    }
    m_delivering = false;
    if (generation == m_generation && m_buffer.size() > kMaxPending) {
        const qsizetype dropped = m_buffer.size();
        clearBuffer();
        emit overflowDropped(dropped);
    }
}

void CommandChannel::portError(QSerialPort::SerialPortError error)
{
    // An unplugged adapter reports errors thousands of times a second until the port is
    // closed: the first one while open closes it, the rest are not news.
    if (error == QSerialPort::NoError || m_closing || !m_port->isOpen())
        return;
    fail(error, m_port->errorString());
}

void CommandChannel::fail(QSerialPort::SerialPortError error, const QString &reason)
{
    m_failureString = reason;
    close();
    emit failed(error);
}

void CommandChannel::replyOverdue()
{
    int waiting = 0;
    if (isOpen() && ::ioctl(int(m_port->handle()), FIONREAD, &waiting) == 0 && waiting > 0) {
        const quint64 lines = m_linesDelivered;
        const quint64 generation = m_generation;
        QTimer::singleShot(kReadGraceMs, this, [this, lines, generation] {
            // Still no whole line, and no later command timing its own reply.
            if (isOpen() && generation == m_generation && lines == m_linesDelivered && !m_timeOut->isActive())
                emit timedOut();
        });
        return;
    }
    emit timedOut();
}

void CommandChannel::guardianGone(const QString &how)
{
    // A guardian that left because the port hung up would only do so again; the port's
    // own error follows.
    const int status = m_guardian.lastExitStatus();
    const bool portGone = status == guardian::PortGone || status == guardian::Misuse;
    if (isOpen() && !portGone)
        m_guardian.start(int(m_port->handle()));
    emit guardianLost(how, m_guardian.isGuarding());
}

void CommandChannel::clearBuffer()
{
    m_buffer.clear();
    ++m_generation;
}

} // namespace travin
