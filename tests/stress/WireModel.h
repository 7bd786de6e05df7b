#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

// What the panel may put on the wire at each moment. Every user or world event grants
// the commands it may cause; a required grant must also arrive. The Session Player's
// lines are allowed only while the user has it playing, in file order, and only those
// the panel's own controls could have sent. The poll is always allowed.
class WireModel
{
public:
    // How far ahead of the expected line a session line may come from: a line the
    // player skips, or one taken for a user command with the same text, must not
    // throw the model off.
    static constexpr int SessionWindow = 3;

    void grant(const QByteArray &command, const QString &why, bool required = false);
    // OFF or a lost link: nothing granted before may arrive any more, nor is it owed.
    void revokeAll();
    // The step is over: grants end with it.
    void clearGrants() { m_grants.clear(); }

    // The kept lines of a loaded file; the position goes before the first line.
    void loadSession(const QStringList &keptLines);
    void clearSession();
    void setPlaying(bool playing);
    bool playing() const { return m_playing; }
    // Where the player says it stands: the index of the line it sends next.
    void setSessionCursor(int index);
    // A line already handed to the port when the link went may still arrive once.
    void allowOneInFlight() { m_inFlight = 1; }
    void endInFlight() { m_inFlight = 0; }

    // Empty when the line is allowed now (and then counted); otherwise why it is not.
    QString judge(const QByteArray &line);
    // Required grants of the step that never arrived.
    QStringList missing() const;
    QString describe() const;

    // K, L, H, V, A0-A100, B0-B100, C2-C98, D2-D98, M0-M13, written as the panel writes them.
    static bool inCommandTable(const QByteArray &command);
    // Field 1 of a kept session line, as the player reads it.
    static QByteArray sessionCommand(const QString &line);

private:
    struct Grant
    {
        QByteArray command;
        QString why;
        bool required = false;
        bool arrived = false;
        bool revoked = false;
    };

    bool takeSessionLine(const QByteArray &line);

    QList<Grant> m_grants;
    QByteArrayList m_session;
    int m_cursor = 0;
    bool m_playing = false;
    int m_inFlight = 0;
};
