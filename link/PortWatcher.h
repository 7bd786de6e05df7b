#pragma once

#include "PortFacility.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSet>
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

// Looks, while the link is open, for other programs that have the unit's device open (a
// modem prober, a terminal left running): they may talk to the unit between our commands.
// Each look reads /proc off the window's thread; a look asked for while one runs is
// skipped. found() tells each program once per watch.
class HolderWatch : public QObject
{
    Q_OBJECT

public:
    explicit HolderWatch(QObject *parent = nullptr);
    ~HolderWatch() override;

    // Watches device (links followed) from now on; an empty device stops watching.
    void watch(const QString &device);
    void look();
    QString device() const { return m_device; }
    bool isLooking() const { return m_scan.isRunning(); }
    // Where the processes are read (a test's own tree in place of /proc).
    void setProcRoot(const QString &root) { m_procRoot = root; }

signals:
    void found(const QList<PortHolder> &holders);

private:
    void looked();

    QString m_device;
    QString m_procRoot = QStringLiteral("/proc");
    QFutureWatcher<QList<PortHolder>> m_scan;
    QString m_scanned; // the device the running look is about
    QSet<qint64> m_told;
};

} // namespace travin
