#include "VirtualQ7.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int SplitGapMs = 30;
constexpr qint64 NsPerMs = 1'000'000;
// What a panel that stopped reading can leave behind; older bytes are lost as on a real line.
constexpr int MaxOutBuffer = 64 * 1024;

QString systemError(const QString &what, int error)
{
    return QStringLiteral("%1: %2").arg(what, qt_error_string(error));
}

// Creates each missing folder of path as private to the user; folders that exist stay as they are.
bool makePrivatePath(const QString &path, int *error)
{
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString sofar;
    for (const QString &part : parts) {
        sofar += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(sofar).constData(), 0700) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    struct stat st {};
    if (::stat(QFile::encodeName(clean).constData(), &st) != 0) {
        *error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = ENOTDIR;
        return false;
    }
    return true;
}

QByteArray readLink(const QByteArray &path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

void closeFd(int *fd)
{
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

} // namespace

VirtualQ7::VirtualQ7(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_queueTimer.setSingleShot(true);
    m_queueTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_queueTimer, &QTimer::timeout, this, &VirtualQ7::pump);
    m_rxTimer.setSingleShot(true);
    m_rxTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_rxTimer, &QTimer::timeout, this, &VirtualQ7::readArrived);
}

VirtualQ7::~VirtualQ7()
{
    closeAll();
}

bool VirtualQ7::fail(const QString &message)
{
    closeAll();
    m_errorString = message;
    return false;
}

bool VirtualQ7::start(const QString &dir, const QString &name)
{
    closeAll();
    m_errorString.clear();
    m_slavePath.clear();
    m_linkPath.clear();

    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return fail(QStringLiteral("Invalid port name \"%1\"").arg(name));

    int error = 0;
    if (!makePrivatePath(dir, &error))
        return fail(systemError(QStringLiteral("Cannot create folder %1").arg(dir), error));

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail(systemError(QStringLiteral("Cannot open a pseudo-terminal"), errno));
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(systemError(QStringLiteral("Cannot unlock the pseudo-terminal"), errno));
    char slaveName[256];
    if (::ptsname_r(m_master, slaveName, sizeof slaveName) != 0)
        return fail(systemError(QStringLiteral("Cannot name the pseudo-terminal"), errno));
    const QByteArray slave(slaveName);
    m_slavePath = QFile::decodeName(slave);

    // Held open for the whole run: without it the master reads EIO each time the
    // panel closes the port, and the panel's reopen would race with our reaction.
    m_slave = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return fail(systemError(QStringLiteral("Cannot open %1").arg(m_slavePath), errno));
    struct termios tio {};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio); // a carriage return must arrive as itself, and nothing echoes
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }

    const QString link = QDir(dir).absoluteFilePath(name);
    const QByteArray linkName = QFile::encodeName(link);
    struct stat st {};
    if (::lstat(linkName.constData(), &st) == 0) {
        // A link left by a unit that died points at a freed, or since reused, pty: replace it.
        // Anything that is not a link belongs to someone else.
        if (!S_ISLNK(st.st_mode))
            return fail(QStringLiteral("%1 exists and is not a symbolic link").arg(link));
        if (::unlink(linkName.constData()) != 0)
            return fail(systemError(QStringLiteral("Cannot remove the old link %1").arg(link), errno));
    }
    if (::symlink(slave.constData(), linkName.constData()) != 0)
        return fail(systemError(QStringLiteral("Cannot create the link %1").arg(link), errno));
    m_linkPath = link;

    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &VirtualQ7::readMaster);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &VirtualQ7::writeOut);
    return true;
}

void VirtualQ7::stop()
{
    closeAll();
}

void VirtualQ7::vanish()
{
    // Closing the master hangs up every open slave; to the panel this is the cable pulled.
    closeAll();
}

void VirtualQ7::setPaced(bool paced)
{
    if (m_paced == paced)
        return;
    m_paced = paced;
    if (!paced) {
        // What was on its way arrives at once.
        m_rxTimer.stop();
        m_rxBusy = false;
        toWriteQueue(m_txBytes);
        m_txBytes.clear();
        if (m_readNotifier)
            m_readNotifier->setEnabled(true);
        if (m_master >= 0)
            readMaster();
    }
    if (m_master >= 0)
        pump();
}

// A timer's interval is whole milliseconds: rounded up, so nothing happens before its time.
void VirtualQ7::arm(QTimer &timer, qint64 dueNs, qint64 nowNs)
{
    const qint64 leftNs = qMax<qint64>(0, dueNs - nowNs);
    timer.start(int(qMin<qint64>((leftNs + NsPerMs - 1) / NsPerMs, std::numeric_limits<int>::max())));
}

void VirtualQ7::closeAll()
{
    m_queueTimer.stop();
    m_queue.clear();
    m_outBuffer.clear();
    m_rxTimer.stop();
    m_rxBusy = false;
    m_txBytes.clear();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    closeFd(&m_master);
    closeFd(&m_slave);
    if (!m_linkPath.isEmpty()) {
        const QByteArray linkName = QFile::encodeName(m_linkPath);
        // Another unit started later under the same name owns the link now.
        if (readLink(linkName) == QFile::encodeName(m_slavePath))
            ::unlink(linkName.constData());
    }
}

void VirtualQ7::readMaster()
{
    if (m_paced) {
        startReading();
        return;
    }
    QPointer<VirtualQ7> self(this);
    char buffer[4096];
    while (m_master >= 0) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // Not expected while our slave is open; stop listening rather than spin.
            m_readNotifier->setEnabled(false);
            return;
        }
        if (!take(QByteArray(buffer, int(n))) || !self)
            return;
    }
}

// The first byte of a stretch has just been written by the panel: it has crossed the line
// one byte time from now. Until the stretch ends the timer reads, not the notifier.
void VirtualQ7::startReading()
{
    m_readNotifier->setEnabled(false);
    m_rxBusy = true;
    m_rxStartNs = m_clock.nsecsElapsed();
    m_rxCount = 0;
    arm(m_rxTimer, m_rxStartNs + byteEndNs(1), m_rxStartNs);
}

// Reads the bytes that have crossed the line by now and no more.
void VirtualQ7::readArrived()
{
    if (m_master < 0 || !m_paced || !m_rxBusy)
        return;
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 arrived = (now - m_rxStartNs) * 3 / 3'125'000 - m_rxCount;
    int waiting = 0;
    if (::ioctl(m_master, FIONREAD, &waiting) != 0)
        waiting = 0;
    const qint64 wanted = qMin<qint64>(arrived, waiting);
    QByteArray data;
    if (wanted > 0) {
        data.resize(qsizetype(wanted));
        ssize_t n = 0;
        do {
            n = ::read(m_master, data.data(), size_t(wanted));
        } while (n < 0 && errno == EINTR);
        data.resize(n > 0 ? qsizetype(n) : 0);
        m_rxCount += data.size();
    }
    // The stretch goes on while bytes wait behind the ones read; else the line is idle
    // and the next byte written starts a new one.
    if (waiting > data.size()) {
        arm(m_rxTimer, m_rxStartNs + byteEndNs(m_rxCount + 1), now);
    } else {
        m_rxBusy = false;
        m_readNotifier->setEnabled(true);
    }
    if (!data.isEmpty())
        take(data);
}

bool VirtualQ7::take(const QByteArray &data)
{
    QPointer<VirtualQ7> self(this);
    if (m_keepStamps) {
        const qint64 now = m_clock.nsecsElapsed();
        for (qsizetype i = 0; i < data.size(); ++i)
            m_readStamps.append(now);
    }
    // One line at a time, so each reply and signal belongs to exactly one command.
    qsizetype from = 0;
    while (from < data.size()) {
        const qsizetype cr = data.indexOf('\r', from);
        const qsizetype to = cr < 0 ? data.size() : cr + 1;
        handleChunk(data.mid(from, to - from));
        if (!self)
            return false;
        emit bytesReceived(to - from, cr >= 0);
        if (!self || m_master < 0)
            return false;
        from = to;
    }
    return true;
}

void VirtualQ7::handleChunk(const QByteArray &chunk)
{
    const QByteArray reply = m_unit.feed(chunk);
    if (reply.isEmpty())
        return;
    const QByteArray line = m_unit.receivedLines().constLast();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_transcript) {
        m_transcript->write(QDateTime::fromMSecsSinceEpoch(now).toString(Qt::ISODateWithMs).toUtf8()
                            + ' ' + line + '\n');
        if (auto *file = qobject_cast<QFileDevice *>(m_transcript.data()))
            file->flush();
    }

    QPointer<VirtualQ7> self(this);
    emit lineReceived(line, now);
    if (!self || m_master < 0 || m_silent)
        return;

    const qint64 at = m_clock.nsecsElapsed();
    if (m_paced) {
        // One reply waiting at most: it is built when it starts, so it answers this too.
        for (const Piece &piece : m_queue) {
            if (piece.status) {
                ++m_repliesMerged;
                return;
            }
        }
        schedule({at + qint64(m_thinkMs + m_delayMs) * NsPerMs, {}, true});
        return;
    }
    const qint64 due = at + qint64(m_delayMs) * NsPerMs;
    if (m_split && reply.size() > 1) {
        const qsizetype half = reply.size() / 2;
        schedule({due, reply.left(half)});
        schedule({due + SplitGapMs * NsPerMs, reply.mid(half)});
    } else {
        schedule({due, reply});
    }
}

void VirtualQ7::sendRaw(const QByteArray &bytes)
{
    if (m_master >= 0 && !bytes.isEmpty())
        schedule({m_clock.nsecsElapsed(), bytes});
}

// First in, first out: a piece waits for those before it, so a split reply is never
// overtaken by the next one.
void VirtualQ7::schedule(const Piece &piece)
{
    m_queue.push_back(piece);
    pump();
}

QByteArray VirtualQ7::bytesOf(const Piece &piece) const
{
    return piece.status ? m_unit.statusReply() : piece.bytes;
}

void VirtualQ7::pump()
{
    if (m_paced) {
        pumpPaced();
        return;
    }
    const qint64 now = m_clock.nsecsElapsed();
    while (!m_queue.empty() && m_queue.front().due <= now) {
        const QByteArray bytes = bytesOf(m_queue.front());
        m_queue.pop_front();
        toWriteQueue(bytes);
    }
    writeOut();
    if (!m_queue.empty())
        arm(m_queueTimer, m_queue.front().due, now);
}

// Puts on the line what has crossed it by now, byte by byte, and starts the next piece
// when its time has come and the line is free.
void VirtualQ7::pumpPaced()
{
    const qint64 now = m_clock.nsecsElapsed();
    for (;;) {
        if (!m_txBytes.isEmpty()) {
            const qint64 crossed = (now - m_txStartNs) * 3 / 3'125'000 - m_txCount;
            const qsizetype n = qsizetype(qBound<qint64>(0, crossed, m_txBytes.size()));
            if (n > 0) {
                if (m_keepStamps) {
                    for (qsizetype i = 0; i < n; ++i)
                        m_writeStamps.append(now);
                }
                toWriteQueue(m_txBytes.left(n));
                m_txBytes.remove(0, n);
                m_txCount += n;
            }
            if (!m_txBytes.isEmpty()) {
                writeOut();
                arm(m_queueTimer, m_txStartNs + byteEndNs(m_txCount + 1), now);
                return;
            }
            m_txFreeNs = m_txStartNs + byteEndNs(m_txCount);
        }
        if (m_queue.empty())
            break;
        // Back to back with the piece before when it waited for the line.
        const qint64 start = qMax(m_queue.front().due, m_txFreeNs);
        if (start > now) {
            writeOut();
            arm(m_queueTimer, start, now);
            return;
        }
        Piece piece = m_queue.front();
        m_queue.pop_front();
        QByteArray bytes = bytesOf(piece);
        // A split reply is split when it is built.
        if (m_split && piece.status && bytes.size() > 1) {
            const qsizetype half = bytes.size() / 2;
            const qint64 later = start + byteEndNs(half) + SplitGapMs * NsPerMs;
            m_queue.push_front({later, bytes.mid(half)});
            bytes.truncate(half);
        }
        m_txBytes = bytes;
        m_txStartNs = start;
        m_txCount = 0;
    }
    writeOut();
}

void VirtualQ7::toWriteQueue(const QByteArray &bytes)
{
    m_outBuffer += bytes;
    if (m_outBuffer.size() > MaxOutBuffer)
        m_outBuffer.remove(0, m_outBuffer.size() - MaxOutBuffer);
}

void VirtualQ7::writeOut()
{
    while (!m_outBuffer.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_outBuffer.constData(), size_t(m_outBuffer.size()));
        if (n > 0) {
            m_outBuffer.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        m_outBuffer.clear();
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}
