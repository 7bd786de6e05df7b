#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace travin {

// One panel per user: a second start hands its session files to the panel that runs
// (which raises itself and opens them) instead of opening a second panel on the same
// port, then ends. A panel that lives but does not answer (stopped, or stuck) keeps its
// place: the second start ends without taking it over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // A socket in the user's runtime folder, so each user has a panel of their own.
    static QString defaultServerName();

    // Takes the lock a live panel holds for its whole life (a file beside the socket,
    // with this process's id in it). The system lets go of it when the process ends, even
    // by a crash, so a free lock means no panel lives, whatever socket is left. False when
    // another panel holds it: that panel is alive, though maybe stopped or busy.
    // When the lock file cannot be made (a read-only runtime folder), a name of the user's
    // in the kernel's abstract namespace is the lock instead.
    bool lock();
    // Why the lock file could not be made; empty when it was.
    QString lockProblem() const { return m_lockProblem; }
    // No lock at all could be made: nothing keeps a second panel from starting.
    bool isUnsure() const { return m_unsure; }
    // The process id the panel holding the lock wrote into it; 0 if unknown.
    qint64 lockHolder() const;
    QString lockPath() const { return m_name + QStringLiteral(".lock"); }

    // Hands the paths (possibly none) to a running panel; true when one took them.
    // Blocks for at most timeoutMs: it runs before this process has a window. A panel
    // that holds the lock but is not serving yet (it is starting) is waited for.
    // activationToken: what the desktop gave this start to bring a window forward with
    // (XDG_ACTIVATION_TOKEN on Wayland); the running panel comes forward with it.
    bool handOver(const QStringList &paths, int timeoutMs = kAnswerMs, const QString &activationToken = {});
    // Becomes the panel others hand to. A socket left by a panel that crashed is taken
    // over; call once the lock is held, so that no live panel's socket is removed.
    bool listen();
    bool isListening() const;

    static constexpr int kAnswerMs = 2000;

signals:
    // Another start asked for these files (none: it only asked to be shown), with the
    // token its desktop gave it to come forward with (empty: none).
    void filesReceived(const QStringList &paths, const QString &activationToken);

private:
    void serve();
    bool lockByName();

    QString m_name;
    QLocalServer *m_server = nullptr;
    int m_lockFd = -1;
    QString m_lockProblem;
    bool m_unsure = false;
};

// Makes the next request of a window of this program to come forward use token, the one
// a second start was given by its desktop: on Wayland a window comes forward only with a
// token from what the user just did, and the second start's is that one. Qt's Wayland
// plugin takes it from XDG_ACTIVATION_TOKEN (once); without one (empty) it asks the
// compositor for a token of its own, which the desktop may honour or only mark.
void useActivationToken(const QString &token);

// The session files among a command line's arguments, as absolute paths (the panel that
// opens them may run in another folder).
QStringList sessionFileArguments(const QStringList &arguments);

} // namespace travin
