#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace travin {

namespace {

// Written with everything else; a file without it was not written by this program whole.
const QString kFormat = QStringLiteral("format/version");
const QString kLastPort = QStringLiteral("port/last");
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

} // namespace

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
    , m_store(path, QSettings::IniFormat)
{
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

void Settings::setLastPort(const QString &path)
{
    m_store.setValue(kLastPort, path);
}

QString Settings::folder(const QString &key) const
{
    const QString folder = m_store.value(key).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return documents();
}

void Settings::setFolder(const QString &key, const QString &fileOrFolder)
{
    if (fileOrFolder.isEmpty())
        return;
    const QFileInfo info(fileOrFolder);
    m_store.setValue(key, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString Settings::loadFolder() const
{
    return folder(kLoadFolder);
}

void Settings::setLoadFolder(const QString &fileOrFolder)
{
    setFolder(kLoadFolder, fileOrFolder);
}

QString Settings::recordFolder() const
{
    return folder(kRecordFolder);
}

void Settings::setRecordFolder(const QString &fileOrFolder)
{
    setFolder(kRecordFolder, fileOrFolder);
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
