#include "WireModel.h"

#include <QRegularExpression>

void WireModel::grant(const QByteArray &command, const QString &why, bool required)
{
    m_grants.append({command, why, required});
}

void WireModel::revokeAll()
{
    for (Grant &g : m_grants)
        g.revoked = true;
}

void WireModel::loadSession(const QStringList &keptLines)
{
    m_session.clear();
    for (const QString &line : keptLines)
        m_session.append(sessionCommand(line));
    // An opening "k" is the session's K, and goes out as K.
    if (!m_session.isEmpty() && m_session.first() == "k")
        m_session.first() = "K";
    m_cursor = 0;
    m_playing = false;
}

void WireModel::clearSession()
{
    m_session.clear();
    m_cursor = 0;
    m_playing = false;
}

void WireModel::setPlaying(bool playing)
{
    m_playing = playing;
}

void WireModel::setSessionCursor(int index)
{
    m_cursor = qBound(0, index, int(m_session.size()));
}

bool WireModel::takeSessionLine(const QByteArray &line)
{
    int seen = 0;
    for (int i = m_cursor; i < m_session.size() && seen < SessionWindow; ++i) {
        if (!inCommandTable(m_session.at(i)))
            continue; // a line outside the table is never sent: it does not count either
        ++seen;
        if (m_session.at(i) == line) {
            m_cursor = i + 1;
            return true;
        }
    }
    return false;
}

QString WireModel::judge(const QByteArray &line)
{
    for (const char ch : line) {
        if (ch < 0x21 || ch > 0x7e)
            return QStringLiteral("a control character or other byte outside printable ASCII");
    }
    for (Grant &g : m_grants) {
        if (!g.revoked && !g.arrived && g.command == line) {
            g.arrived = true;
            return QString();
        }
    }
    if (line == "V")
        return QString();
    if (m_playing && takeSessionLine(line))
        return QString();
    if (m_inFlight > 0 && takeSessionLine(line)) {
        --m_inFlight;
        return QString();
    }
    QString why = QStringLiteral("not asked for");
    for (const Grant &g : m_grants) {
        if (g.command == line && g.revoked)
            why = QStringLiteral("asked for (%1) but cancelled by OFF or a lost link").arg(g.why);
        else if (g.command == line && g.arrived)
            why = QStringLiteral("asked for once (%1) but sent again").arg(g.why);
    }
    if (!inCommandTable(line))
        why += QStringLiteral(", and not a command of the panel's table");
    else if (m_session.contains(line) && !m_playing)
        why += QStringLiteral(" (also a line of the loaded session, which is not playing)");
    return why;
}

QStringList WireModel::missing() const
{
    QStringList out;
    for (const Grant &g : m_grants) {
        if (g.required && !g.arrived && !g.revoked)
            out << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(g.command), g.why);
    }
    return out;
}

QString WireModel::describe() const
{
    QStringList grants;
    for (const Grant &g : m_grants) {
        QString text = QString::fromLatin1(g.command) + QLatin1Char(' ') + g.why;
        if (g.required)
            text += QStringLiteral(" [required]");
        if (g.arrived)
            text += QStringLiteral(" [arrived]");
        if (g.revoked)
            text += QStringLiteral(" [cancelled]");
        grants << text;
    }
    QStringList ahead;
    for (int i = m_cursor; i < m_session.size() && ahead.size() < SessionWindow; ++i) {
        if (inCommandTable(m_session.at(i)))
            ahead << QString::fromLatin1(m_session.at(i));
    }
    return QStringLiteral("granted {%1}; polls; session %2, next lines {%3}")
        .arg(grants.join(QStringLiteral(", ")), m_playing ? QStringLiteral("playing") : QStringLiteral("not playing"),
             ahead.join(QStringLiteral(", ")));
}

bool WireModel::inCommandTable(const QByteArray &command)
{
    static const QRegularExpression table(QStringLiteral(
        "^(?:K|L|H|V|[AB](?:100|[1-9]?[0-9])|[CD](?:[2-9]|[1-8][0-9]|9[0-8])|M(?:1[0-3]|[0-9]))$"));
    return table.match(QString::fromLatin1(command)).hasMatch();
}

QByteArray WireModel::sessionCommand(const QString &line)
{
    // The panel's file format: "<wait> <command>", fields split at single spaces.
    return line.split(QLatin1Char(' ')).value(1).toLatin1();
}
