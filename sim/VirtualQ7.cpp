#include "VirtualQ7.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int SplitGapMs = 30;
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

void VirtualQ7::closeAll()
{
    m_queueTimer.stop();
    m_queue.clear();
    m_outBuffer.clear();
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
        const QByteArray data(buffer, int(n));
        // One line at a time, so each reply and signal belongs to exactly one command.
        qsizetype from = 0;
        while (from < data.size()) {
            const qsizetype cr = data.indexOf('\r', from);
            const qsizetype to = cr < 0 ? data.size() : cr + 1;
            handleChunk(data.mid(from, to - from));
            if (!self)
                return;
            emit bytesReceived(to - from, cr >= 0);
            if (!self || m_master < 0)
                return;
            from = to;
        }
    }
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

    const qint64 due = m_clock.elapsed() + m_delayMs;
    if (m_split && reply.size() > 1) {
        const qsizetype half = reply.size() / 2;
        schedule(due, reply.left(half));
        schedule(due + SplitGapMs, reply.mid(half));
    } else {
        schedule(due, reply);
    }
}

void VirtualQ7::sendRaw(const QByteArray &bytes)
{
    if (m_master >= 0 && !bytes.isEmpty())
        schedule(m_clock.elapsed(), bytes);
}

// First in, first out: a piece waits for those before it, so a split reply is never
// overtaken by the next one.
void VirtualQ7::schedule(qint64 due, const QByteArray &bytes)
{
    m_queue.push_back({due, bytes});
    pump();
}

void VirtualQ7::pump()
{
    const qint64 now = m_clock.elapsed();
    while (!m_queue.empty() && m_queue.front().due <= now) {
        m_outBuffer += m_queue.front().bytes;
        m_queue.pop_front();
    }
    if (m_outBuffer.size() > MaxOutBuffer)
        m_outBuffer.remove(0, m_outBuffer.size() - MaxOutBuffer);
    writeOut();
    if (!m_queue.empty())
        m_queueTimer.start(int(m_queue.front().due - now));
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
