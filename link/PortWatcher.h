#pragma once

#include "PortFacility.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace travin {

// Keeps a listing of the machine's ports current while watching: adapters plugged in or
// pulled, virtual units started or stopped, show up within one interval.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 1000;

    PortWatcher(PortFacility &facility, QObject *parent = nullptr);

    const QList<PortInfo> &ports() const { return m_ports; }
    // Lists the ports now; changed() follows when the listing differs from the last one.
    void rescan();
    // What the timer does: a full scan only when the facility's signature says that
    // something may have changed, lately.
    void look();
    void setWatching(bool on);
    bool isWatching() const { return m_timer.isActive(); }

signals:
    void changed(const QList<PortInfo> &before);

private:
    PortFacility &m_facility;
    QList<PortInfo> m_ports;
    QTimer m_timer;
    QByteArray m_signature;
    int m_settling = 0; // looks still to take in full after the signature changed
};

} // namespace travin
