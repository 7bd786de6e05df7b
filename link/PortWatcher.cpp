#include "PortWatcher.h"

namespace travin {

namespace {

bool sameListing(const QList<PortInfo> &a, const QList<PortInfo> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].path != b[i].path)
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
    connect(&m_timer, &QTimer::timeout, this, &PortWatcher::rescan);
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
