#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

class QWidget;

namespace travin {

// What the panel remembers between runs, in one INI file under the user's configuration
// folder ($XDG_CONFIG_HOME/travin3/travin3.conf, by default ~/.config/travin3/travin3.conf).
// A missing, unreadable or damaged file starts clean; a file that cannot be written is
// left as it is. Nothing here is ever needed to run: every reader has a default.
class Settings : public QObject
{
    Q_OBJECT

public:
    static QString defaultPath();
    // Removes the stored settings (--reset-settings); false if a file stays behind.
    static bool reset(const QString &path = defaultPath());

    explicit Settings(const QString &path = defaultPath(), QObject *parent = nullptr);
    ~Settings() override;

    QString path() const { return m_store.fileName(); }
    // True when the file held something this run could not read and was set aside.
    bool startedClean() const { return m_startedClean; }

    // The port last connected, by its system location (the path behind the list's row).
    QString lastPort() const;
    void setLastPort(const QString &path);

    // Where the session dialogs open: the folder of the last file loaded or recorded,
    // or Documents while there is none (or it has gone).
    QString loadFolder() const;
    void setLoadFolder(const QString &fileOrFolder);
    QString recordFolder() const;
    void setRecordFolder(const QString &fileOrFolder);

    // Session files opened lately, newest first, at most kRecentSessions, each once.
    static constexpr int kRecentSessions = 8;
    QStringList recentSessions() const;
    void addRecentSession(const QString &path);
    void removeRecentSession(const QString &path);

    // Puts the window where it was last time (if it was ever saved under this key) and
    // keeps its place and size from now on: when it hides or closes, and when the
    // program quits with it open.
    void rememberGeometry(QWidget *window, const QString &key);
    bool restoreGeometry(QWidget *window, const QString &key) const;
    void saveGeometry(const QWidget *window, const QString &key);

    // Writes the file now (it is written by itself soon after a change, and at the end).
    void sync();

private:
    QString folder(const QString &key) const;
    void setFolder(const QString &key, const QString &fileOrFolder);

    QSettings m_store;
    bool m_startedClean = false;
};

} // namespace travin
