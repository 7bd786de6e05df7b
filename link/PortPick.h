#pragma once

#include "PortFacility.h"

#include <QList>
#include <QString>

namespace travin {

// Which port the panel has picked, and the rules that keep it picked while ports come
// and go. Pure: a listing in, a pick out.
//
// A pick holds a port by its lasting identity (PortInfo::key(): the USB vendor, product
// and serial number, else the /dev/serial/by-id link, else the device path), so the same
// adapter returning under another name (ttyUSB1) is still the same pick. A pick is firm
// when the user picked it by hand (the list, --port) or connected to it; the remembered
// port of an earlier run and a pick the panel made itself are not. For each new listing:
//
// | The pick               | The listing                       | Picked after               |
// |------------------------|-----------------------------------|----------------------------|
// | not firm (or none)     | holds ports that were not there   | the likeliest newcomer     |
// |                        | before (plugged in after start)   |                            |
// | any                    | holds the picked port             | that port, at any row      |
// | any                    | lacks it                          | it, missing: nothing else  |
// | none                   | holds ports                       | the likeliest port         |
//
// Likeliest: USB adapters, then virtual units, then other ports, then on-board UARTs
// (ttyS*), each in listing order. A missing pick is shown as its own row; nothing
// opens while it is missing.
class PortPick
{
public:
    PortPick() = default;
    // A listed port.
    static PortPick of(const PortInfo &port, bool firm);
    // A port by its identity, path or name, listed or not (the remembered one, --port).
    static PortPick wanted(const QString &want, const QString &name, bool firm);
    // The pick of a first listing: its likeliest port, not firm; none when it is empty.
    static PortPick first(const QList<PortInfo> &ports);

    bool isEmpty() const { return m_want.isEmpty(); }
    bool isFirm() const { return m_firm; }
    QString identity() const { return m_want; }
    QString name() const { return m_name; }

    // The row of the picked port, or -1 when it is missing or nothing is picked.
    int row(const QList<PortInfo> &ports) const;
    bool isMissing(const QList<PortInfo> &ports) const { return !isEmpty() && row(ports) < 0; }

    // The pick once the listing has gone from before to now (the table above).
    PortPick follow(const QList<PortInfo> &before, const QList<PortInfo> &now) const;

    // The row of the likeliest unit's port among the rows of ports for which take()
    // holds; -1 when there is none.
    template <typename Take>
    static int likeliest(const QList<PortInfo> &ports, Take take)
    {
        for (PortKind kind : {PortKind::Usb, PortKind::Virtual, PortKind::Other, PortKind::OnBoard}) {
            for (int i = 0; i < ports.size(); ++i) {
                if (ports[i].kind == kind && take(ports[i]))
                    return i;
            }
        }
        return -1;
    }

    friend bool operator==(const PortPick &a, const PortPick &b)
    {
        return a.m_want == b.m_want && a.m_name == b.m_name && a.m_firm == b.m_firm;
    }

private:
    QString m_want;
    QString m_name;
    bool m_firm = false;
};

} // namespace travin
