#include "PortWatcher.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace travin {

namespace {

bool sameListing(const QList<PortInfo> &a, const QList<PortInfo> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].path != b[i].path || a[i].key() != b[i].key())
            return false;
    }
    return true;
}

} // namespace

PortWatcher::PortWatcher(PortFacility &facility, QObject *parent)
    : QObject(parent)
    , m_facility(facility)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PortWatcher::look);
}

void PortWatcher::look()
{
    const QByteArray signature = m_facility.signature();
    if (signature.isEmpty() || signature != m_signature) {
        m_signature = signature;
        // A device node comes before the system has finished describing it: look in full
        // for a few more rounds.
        m_settling = 3;
    }
    if (m_settling == 0)
        return;
    --m_settling;
    rescan();
}

void PortWatcher::rescan()
{
    QList<PortInfo> now = m_facility.scan();
    if (sameListing(now, m_ports))
        return;
    const QList<PortInfo> before = std::exchange(m_ports, std::move(now));
    emit changed(before);
}

void PortWatcher::setWatching(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

HolderWatch::HolderWatch(QObject *parent)
    : QObject(parent)
{
    connect(&m_scan, &QFutureWatcher<QList<PortHolder>>::finished, this, &HolderWatch::looked);
}

HolderWatch::~HolderWatch()
{
    // A look reads only /proc, briefly; it must not outlive what it reports to.
    m_scan.disconnect(this);
    m_scan.waitForFinished();
}

void HolderWatch::watch(const QString &device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    m_device = device.isEmpty() ? QString() : canonical.isEmpty() ? device : canonical;
    m_told.clear();
}

void HolderWatch::look()
{
    if (m_device.isEmpty() || m_scan.isRunning())
        return;
    m_scanned = m_device;
    const QString device = m_device;
    const QString procRoot = m_procRoot;
    m_scan.setFuture(QtConcurrent::run([device, procRoot] { return otherHolders(device, procRoot); }));
}

void HolderWatch::looked()
{
    // A look that began before the watch moved on is about another connection.
    if (m_scanned != m_device || m_device.isEmpty())
        return;
    QList<PortHolder> fresh;
    for (const PortHolder &holder : m_scan.result()) {
        if (!m_told.contains(holder.pid)) {
            m_told.insert(holder.pid);
            fresh << holder;
        }
    }
    if (!fresh.isEmpty())
        emit found(fresh);
}

} // namespace travin
