#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace travin {

namespace {

// One line with the number of paths, then each path as a file URL (which holds no line
// end), each line ending in '\n'. The panel answers "ok\n" once it has them.
const QByteArray kTaken = "ok\n";

QByteArray message(const QStringList &paths)
{
    QByteArray out = QByteArray::number(paths.size()) + '\n';
    for (const QString &path : paths)
        out += QUrl::fromLocalFile(path).toEncoded() + '\n';
    return out;
}

// The paths once the whole message is in; nothing while it is still coming.
std::optional<QStringList> parse(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    bool ok = false;
    const int count = lines.first().toInt(&ok);
    if (!ok || count < 0 || count > 1000)
        return QStringList(); // not ours: taken as a plain second start
    if (lines.size() < count + 2)
        return std::nullopt;
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QUrl url = QUrl::fromEncoded(lines.at(i));
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_name(serverName)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("travin3-panel"));
}

bool SingleInstance::handOver(const QStringList &paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message(paths));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (answer.size() < kTaken.size() && socket.waitForReadyRead(timeoutMs))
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
    // Nobody answered handOver, so the socket is left over from a panel that crashed.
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
            const std::optional<QStringList> paths = parse(bytes);
            if (!paths)
                return;
            socket->readAll();
            socket->write(kTaken);
            socket->flush();
            socket->disconnectFromServer();
            emit filesReceived(*paths);
        });
    }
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
