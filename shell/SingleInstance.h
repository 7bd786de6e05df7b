#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace travin {

// One panel per user: a second start hands its session files to the panel that runs
// (which raises itself and opens them) instead of opening a second panel on the same
// port, then ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // A socket in the user's runtime folder, so each user has a panel of their own.
    static QString defaultServerName();

    // Hands the paths (possibly none) to a running panel; true when one took them.
    // Blocks for at most timeoutMs: it runs before this process has a window.
    bool handOver(const QStringList &paths, int timeoutMs = 2000);
    // Becomes the panel others hand to. A socket left by a panel that crashed is taken
    // over; call after handOver has found no panel.
    bool listen();
    bool isListening() const;

signals:
    // Another start asked for these files (none: it only asked to be shown).
    void filesReceived(const QStringList &paths);

private:
    void serve();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

// The session files among a command line's arguments, as absolute paths (the panel that
// opens them may run in another folder).
QStringList sessionFileArguments(const QStringList &arguments);

} // namespace travin
