#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace travin {

namespace {

// One line with the number of paths, then each path as a file URL (which holds no line
// end), then the activation token (printable ASCII; empty when there is none), each line
// ending in '\n'. The panel answers "ok\n" once it has them.
const QByteArray kTaken = "ok\n";

struct Request
{
    QStringList paths;
    QString activationToken;
};

// A token is printable ASCII, and short: anything else is not one.
QByteArray tokenLine(const QString &token)
{
    const QByteArray bytes = token.toLatin1();
    if (token.size() > 512 || std::any_of(token.begin(), token.end(), [](QChar c) { return c < u'!' || c > u'~'; }))
        return {};
    return bytes;
}

QByteArray message(const QStringList &paths, const QString &token)
{
    QByteArray out = QByteArray::number(paths.size()) + '\n';
    for (const QString &path : paths)
        out += QUrl::fromLocalFile(path).toEncoded() + '\n';
    out += tokenLine(token) + '\n';
    return out;
}

// The request once the whole message is in; nothing while it is still coming.
std::optional<Request> parse(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    bool ok = false;
    const int count = lines.first().toInt(&ok);
    if (!ok || count < 0 || count > 1000)
        return Request(); // not ours: taken as a plain second start
    if (lines.size() < count + 3)
        return std::nullopt;
    Request request;
    for (int i = 1; i <= count; ++i) {
        const QUrl url = QUrl::fromEncoded(lines.at(i));
        if (url.isLocalFile())
            request.paths << url.toLocalFile();
    }
    const QByteArray token = tokenLine(QString::fromLatin1(lines.at(count + 1)));
    request.activationToken = QString::fromLatin1(token);
    return request;
}

} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_name(serverName)
{
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::defaultServerName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("travin3-panel"));
}

bool SingleInstance::lock()
{
    if (m_lockFd >= 0)
        return true;
    // Close-on-exec: the guardian, started from this process, must not keep the lock
    // after the panel has gone.
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // No lock file to be had (a read-only folder): a name of the user's in the kernel's
        // own namespace stands in, held as long as this process lives.
        m_lockProblem = QStringLiteral("%1: %2").arg(lockPath(), QString::fromLocal8Bit(std::strerror(errno)));
        return lockByName();
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Only the id a second start shows depends on this write: the lock holds without it.
    const bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    Q_UNUSED(written)
    return true;
}

bool SingleInstance::lockByName()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_lockProblem += QStringLiteral("; no other lock either: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_unsure = true;
        return true;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL: the abstract namespace, no file anywhere. Named after the user and the
    // lock file it stands for, so every start of this user's panel asks for the same one.
    const QByteArray name = "travin3-panel-" + QByteArray::number(qulonglong(::getuid())) + '-'
                            + QCryptographicHash::hash(QFile::encodeName(lockPath()), QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(24);
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        m_lockFd = fd;
        return true;
    }
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE)
        return false;
    m_lockProblem += QStringLiteral("; no other lock either: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    m_unsure = true;
    return true;
}

qint64 SingleInstance::lockHolder() const
{
    QFile file(lockPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = file.read(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool SingleInstance::handOver(const QStringList &paths, int timeoutMs, const QString &activationToken)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        // A panel that has just taken the lock serves its socket a moment later.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    socket.write(message(paths, activationToken));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (answer.size() < kTaken.size() && socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.readAll();
    return answer.startsWith(kTaken);
}

bool SingleInstance::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    if (m_server->listen(m_name))
        return true;
    // The lock is ours, so the socket is left over from a panel that has ended.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::serve()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray bytes = socket->peek(socket->bytesAvailable());
            const std::optional<Request> request = parse(bytes);
            if (!request)
                return;
            socket->readAll();
            socket->write(kTaken);
            socket->flush();
            socket->disconnectFromServer();
            emit filesReceived(request->paths, request->activationToken);
        });
    }
}

void useActivationToken(const QString &token)
{
    // A token left from this panel's own start is stale by now: it must not stand in.
    if (token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
    else
        qputenv("XDG_ACTIVATION_TOKEN", token.toLatin1());
}

QStringList sessionFileArguments(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.endsWith(QLatin1String(".tsf"), Qt::CaseInsensitive))
            files << QFileInfo(argument).absoluteFilePath();
    }
    return files;
}

} // namespace travin
