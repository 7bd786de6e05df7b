#include "PortWatcher.h"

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

} // namespace travin
