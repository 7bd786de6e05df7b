#pragma once

#include "PortFacility.h"

#include <QList>
#include <QString>

namespace travin {

// What a name means among the listed ports: the one meaning of a port's name for the
// command line (--port), a remembered pick and a row of the list. A name is
//   an identity, "usb:VID:PID:SERIAL" (every adapter of that kind and serial number) or
//     "usb:VID:PID:SERIAL@PLACE" (the one at that place on the bus);
//   a path, a row's own (/dev/ttyUSB0) or one of its /dev/serial/by-id or by-path links,
//     listed with it, so a link asked for before its adapter is plugged in means it once
//     it is there;
//   a bare name (ttyUSB0), the row's name or /dev/ that name;
//   any other path that leads to a listed port's device (a link of one's own).
// The first of these kinds that means any row decides. Every row it means is returned, in
// listing order: none (not there), one, or several (they cannot be told apart by it).
QList<int> portsNamed(const QList<PortInfo> &ports, const QString &name);
// For an identity, every row of the same USB kind and serial number wherever it is on the
// bus (the adapters alike); for any other name, what portsNamed gives.
QList<int> portsAlike(const QList<PortInfo> &ports, const QString &name);

// Which port the panel has picked, and the rules that keep it picked while ports come
// and go. Pure: a listing in, a pick out.
//
// A pick holds a port by its lasting identity (PortInfo::key(): the USB vendor, product
// and serial number, and the place on the bus where the serial number is shared or
// missing; else the device path), so the same adapter returning under another name
// (ttyUSB1) is still the same pick. A pick is firm when the user picked it by hand (the
// list, --port) or connected to it; the remembered port of an earlier run and a pick the
// panel made itself are not. For each new listing:
//
// | The pick               | The listing                       | Picked after               |
// |------------------------|-----------------------------------|----------------------------|
// | not firm (or none)     | holds ports that were not there   | the likeliest newcomer     |
// |                        | before (plugged in after start),  |                            |
// |                        | none alike the pick               |                            |
// | its port stayed        | holds it (same path and place)    | that port, at any row      |
// | any                    | means one port by its name        | that port, at any row      |
// | any                    | means none                        | it, missing: nothing else  |
// | none                   | holds ports                       | the likeliest port         |
//
// Adapters alike (one serial number, or none, of one kind): a pick's place tells them
// apart only while its adapter stays plugged in. Once a pick that had a twin is away
// (pulled, also between two listings, as its adapter's plug number tells; or remembered
// from an earlier run), an adapter alike that comes cannot be told
// from its twin: the pick is unsure ("which one?"), and so is any name that means two
// ports. An unsure pick opens nothing until the user picks a row by hand.
//
// Likeliest: USB adapters, then virtual units, then other ports, then on-board UARTs
// (ttyS*), each in listing order. A missing or unsure pick is shown as its own row;
// nothing opens while it is missing or unsure.
class PortPick
{
public:
    enum class Found { Nothing, Listed, Missing, Unsure };
    struct Where
    {
        Found found = Found::Nothing;
        int row = -1;         // Listed: the port's row
        QList<int> alike;     // Unsure: the rows it cannot tell apart
    };

    PortPick() = default;
    // The port listed at row (it must be a row of ports).
    static PortPick of(const QList<PortInfo> &ports, int row, bool firm);
    // A port by its identity, path or name, listed or not (the remembered one, --port).
    static PortPick wanted(const QString &want, const QString &name, bool firm);
    // The pick of a first listing: its likeliest port, not firm; none when it is empty.
    static PortPick first(const QList<PortInfo> &ports);

    bool isEmpty() const { return m_want.isEmpty(); }
    bool isFirm() const { return m_firm; }
    QString identity() const { return m_want; }
    QString name() const { return m_name; }

    Where where(const QList<PortInfo> &ports) const;
    // The row of the picked port, or -1 when it is missing, unsure or nothing is picked.
    int row(const QList<PortInfo> &ports) const;
    bool isMissing(const QList<PortInfo> &ports) const { return where(ports).found == Found::Missing; }
    bool isUnsure(const QList<PortInfo> &ports) const { return where(ports).found == Found::Unsure; }

    // The pick once the listing has gone from before to now (the table above).
    PortPick follow(const QList<PortInfo> &before, const QList<PortInfo> &now) const;
    // The pick held by the port at row of ports from now on, by what tells it apart there;
    // its firmness and what it has seen of its twins kept.
    PortPick seen(const QList<PortInfo> &ports, int row) const;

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
        return a.m_want == b.m_want && a.m_name == b.m_name && a.m_firm == b.m_firm && a.m_away == b.m_away
               && a.m_twins == b.m_twins && a.m_plug == b.m_plug;
    }

private:
    QString m_want;
    QString m_name;
    bool m_firm = false;
    bool m_away = false;  // not seen since it was picked, or gone since it was seen
    bool m_twins = false; // an adapter alike was listed with it
    QString m_plug;       // its adapter's plug when last seen (PortInfo::plug)
};

} // namespace travin
