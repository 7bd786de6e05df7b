#include "LogindSleepLock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace travin {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindSleepLock::LogindSleepLock(QObject *parent)
    : SleepLock(parent)
{
}

LogindSleepLock::~LogindSleepLock()
{
    release();
}

void LogindSleepLock::take()
{
    m_wanted = true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    if (!m_listening) {
        m_listening = bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                  SLOT(prepareForSleep(bool)));
    }
    if (m_fd >= 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Travin 3")
         << QStringLiteral("Switches the Q7 off before the computer sleeps") << QStringLiteral("delay");
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *pending;
        if (reply.isError() || !reply.value().isValid())
            return;
        // The lock lasts while this descriptor is open; ours, as the reply's copy goes.
        const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            return;
        if (!m_wanted || m_fd >= 0) {
            ::close(fd);
            return;
        }
        m_fd = fd;
    });
}

void LogindSleepLock::release()
{
    m_wanted = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void LogindSleepLock::prepareForSleep(bool sleeping)
{
    emit preparing(sleeping);
}

} // namespace travin
