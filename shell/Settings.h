#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <thread>

class QWidget;

namespace travin {

// The settings as the panel uses them: held in memory, read once at start-up (before
// anything is connected, so a slow disk there delays only the window's first showing),
// and written by a thread of its own whenever they change, so that a stalled disk never
// holds up the window, where OFF runs. The writer takes only the newest values, so at
// most one copy waits. The file and its folder are the owner's alone (0600, 0700).
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    // Closing waits this long for the last values to be written, then leaves the thread
    // to the end of the process (it owns what it uses).
    static constexpr int kCloseWaitMs = 1000;
    struct Shared;

    explicit SettingsStore(const QString &path, QObject *parent = nullptr);
    ~SettingsStore() override;

    QSettings::Status status() const { return m_status; }
    QString fileName() const { return m_path; }
    QVariant value(const QString &key, const QVariant &fallback = QVariant()) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList allKeys() const { return m_values.keys(); }
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void clear();
    // Hands the values to the writer now (they go by themselves at every change).
    void sync();

signals:
    // From the writer, for each set of values it has written, or failed to write.
    void written(bool ok);

private:
    void changedValues();

    QString m_path;
    QVariantMap m_values;
    QSettings::Status m_status = QSettings::NoError;
    bool m_dirty = false;
    std::shared_ptr<Shared> m_shared; // the thread holds it too
    std::thread m_thread;
};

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

    // The port last picked by hand or connected, by its lasting identity (PortInfo::key()),
    // and the name the list showed for it.
    QString lastPort() const;
    QString lastPortName() const;
    void setLastPort(const QString &identity, const QString &name = {});

    // Where the session dialogs open: the folder of the last file loaded or recorded
    // (given as the file), or Documents while there is none. Nothing on the disk is looked
    // at: the dialog finds, off the window's thread, a folder that has gone.
    QString loadFolder() const;
    void setLoadFolder(const QString &file);
    QString recordFolder() const;
    void setRecordFolder(const QString &file);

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

    // Has the file written now, by the writer thread (it is written by itself after each
    // change, and at the end, when the program waits for it at most a second).
    void sync();

signals:
    // The writer has written the values handed to it (or failed to).
    void written(bool ok);

private:
    QString folder(const QString &key) const;
    void setFolder(const QString &key, const QString &file);

    SettingsStore m_store;
    bool m_startedClean = false;
};

} // namespace travin
