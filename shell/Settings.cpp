#include "Settings.h"
#include "WorkerClose.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include "PrivateFile.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace travin {

namespace {

// Written with everything else; a file without it was not written by this program whole.
const QString kFormat = QStringLiteral("format/version");
const QString kLastPort = QStringLiteral("port/last");
const QString kLastPortName = QStringLiteral("port/lastName");
const QString kLoadFolder = QStringLiteral("folders/load");
const QString kRecordFolder = QStringLiteral("folders/record");
const QString kRecentKey = QStringLiteral("sessions/recent");

QString geometryKey(const QString &key)
{
    return QStringLiteral("geometry/") + key;
}

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Saves a window's place when it hides (closing hides it first).
class GeometryKeeper : public QObject
{
public:
    GeometryKeeper(Settings *settings, QWidget *window, const QString &key)
        : QObject(window)
        , m_settings(settings)
        , m_key(key)
    {
        window->installEventFilter(this);
        // Quitting leaves open windows open until they are destroyed: take them as they
        // are. The keeper goes with its window, and this connection with it.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            connect(app, &QCoreApplication::aboutToQuit, this, [this, window] {
                if (m_settings && window->isVisible())
                    m_settings->saveGeometry(window, m_key);
            });
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == parent() && m_settings)
            m_settings->saveGeometry(static_cast<QWidget *>(watched), m_key);
        return false;
    }

private:
    QPointer<Settings> m_settings;
    QString m_key;
};

// Writes values as the whole file, through Qt's INI writer (a new file renamed into
// place), after making sure the folder and the file are the owner's alone.
bool writeSettingsFile(const QString &path, const QVariantMap &values)
{
    if (!makePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    // Made first with the owner's mode, which Qt's writer then keeps for the new file;
    // and never anything that is not a regular file (a named pipe would hold the write).
    const OpenedFile existing = openForAppend(path, 0600, true);
    if (!existing.ok())
        return false;
    ::close(existing.fd);
    bool ok = false;
    {
        QSettings store(path, QSettings::IniFormat);
        store.clear();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store.setValue(it.key(), it.value());
        store.sync();
        ok = store.status() == QSettings::NoError;
    }
    keepPrivate(path);
    return ok;
}

} // namespace

struct SettingsStore::Shared : WorkerSync
{
    std::optional<QVariantMap> next; // only the newest values wait
    QString path;
};

namespace {

void runSettingsWriter(std::shared_ptr<SettingsStore::Shared> shared)
{
    for (;;) {
        QVariantMap values;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->closing || shared->next; });
            if (!shared->next)
                break;
            values = std::move(*shared->next);
            shared->next.reset();
        }
        const bool ok = writeSettingsFile(shared->path, values);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        if (QObject *receiver = shared->receiver)
            QMetaObject::invokeMethod(receiver, "written", Qt::QueuedConnection, Q_ARG(bool, ok));
    }
    shared->markFinished();
}

} // namespace

SettingsStore::SettingsStore(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_shared(std::make_shared<Shared>())
{
    // Read here, on the window's thread, once: nothing is connected yet. A file and a
    // folder left readable to others by an older run are made the owner's now.
    keepPrivate(QFileInfo(path).absolutePath());
    keepPrivate(path);
    {
        const QSettings store(path, QSettings::IniFormat);
        m_status = store.status();
        const QStringList keys = store.allKeys();
        for (const QString &key : keys)
            m_values.insert(key, store.value(key));
    }
    m_shared->path = path;
    m_shared->receiver = this;
    m_thread = std::thread(runSettingsWriter, m_shared);
}

SettingsStore::~SettingsStore()
{
    if (m_dirty)
        sync();
    closeWorker(m_thread, *m_shared, kCloseWaitMs);
}

QVariant SettingsStore::value(const QString &key, const QVariant &fallback) const
{
    return m_values.value(key, fallback);
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
    changedValues();
}

void SettingsStore::remove(const QString &key)
{
    if (m_values.remove(key) > 0)
        changedValues();
}

void SettingsStore::clear()
{
    m_values.clear();
    changedValues();
}

void SettingsStore::changedValues()
{
    // Several changes in one go make one write, from the event loop.
    if (m_dirty)
        return;
    m_dirty = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_dirty)
            sync();
    }, Qt::QueuedConnection);
}

void SettingsStore::sync()
{
    m_dirty = false;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->next = m_values;
    }
    m_shared->wake.notify_one();
}

QString Settings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/travin3/travin3.conf");
}

bool Settings::reset(const QString &path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

Settings::Settings(const QString &path, QObject *parent)
    : QObject(parent)
    , m_store(path)
{
    connect(&m_store, &SettingsStore::written, this, &Settings::written);
    const bool readable = m_store.status() == QSettings::NoError;
    if (!readable || (!m_store.allKeys().isEmpty() && m_store.value(kFormat).toInt() != 1)) {
        // Whatever could be read of a damaged file is not trusted. A good file replaces
        // it at the next write, where that is possible.
        m_startedClean = true;
        m_store.clear();
    }
    if (!m_store.contains(kFormat))
        m_store.setValue(kFormat, 1);
}

Settings::~Settings()
{
    m_store.sync();
}

QString Settings::lastPort() const
{
    return m_store.value(kLastPort).toString();
}

QString Settings::lastPortName() const
{
    return m_store.value(kLastPortName).toString();
}

void Settings::setLastPort(const QString &identity, const QString &name)
{
    if (identity == lastPort() && name == lastPortName())
        return;
    m_store.setValue(kLastPort, identity);
    m_store.setValue(kLastPortName, name);
}

QString Settings::folder(const QString &key) const
{
    // Not looked at here: the folder may be on a disk that hangs, and this is the window's
    // thread. The file dialog looks, off the thread, and opens elsewhere if it has gone.
    const QString folder = m_store.value(key).toString();
    return folder.isEmpty() ? documents() : folder;
}

void Settings::setFolder(const QString &key, const QString &file)
{
    // The file's name alone tells its folder: nothing on the disk is looked at.
    if (!file.isEmpty())
        m_store.setValue(key, QFileInfo(file).absolutePath());
}

QString Settings::loadFolder() const
{
    return folder(kLoadFolder);
}

void Settings::setLoadFolder(const QString &file)
{
    setFolder(kLoadFolder, file);
}

QString Settings::recordFolder() const
{
    return folder(kRecordFolder);
}

void Settings::setRecordFolder(const QString &file)
{
    setFolder(kRecordFolder, file);
}

QStringList Settings::recentSessions() const
{
    QStringList recent;
    const QStringList stored = m_store.value(kRecentKey).toStringList();
    for (const QString &path : stored) {
        if (!path.isEmpty() && !recent.contains(path))
            recent << path;
        if (recent.size() == kRecentSessions)
            break;
    }
    return recent;
}

void Settings::addRecentSession(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList recent = recentSessions();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentSessions)
        recent.removeLast();
    m_store.setValue(kRecentKey, recent);
}

void Settings::removeRecentSession(const QString &path)
{
    QStringList recent = recentSessions();
    if (recent.removeAll(QFileInfo(path).absoluteFilePath()) > 0)
        m_store.setValue(kRecentKey, recent);
}

void Settings::rememberGeometry(QWidget *window, const QString &key)
{
    restoreGeometry(window, key);
    new GeometryKeeper(this, window, key);
}

bool Settings::restoreGeometry(QWidget *window, const QString &key) const
{
    const QByteArray geometry = m_store.value(geometryKey(key)).toByteArray();
    // Qt checks what it reads, and keeps a restored window on a screen that exists.
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        return false;
    // A size kept from a smaller font may no longer hold the window's controls: it grows.
    const QSize need = window->minimumSizeHint();
    if (need.isValid() && (window->width() < need.width() || window->height() < need.height()))
        window->resize(window->size().expandedTo(need));
    return true;
}

void Settings::saveGeometry(const QWidget *window, const QString &key)
{
    m_store.setValue(geometryKey(key), window->saveGeometry());
}

void Settings::sync()
{
    m_store.sync();
}

} // namespace travin
