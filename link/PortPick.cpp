#include "PortPick.h"

#include <QFileInfo>

#include <algorithm>

namespace travin {

namespace {

template <typename Means>
QList<int> rowsWhere(const QList<PortInfo> &ports, Means means)
{
    QList<int> rows;
    for (int i = 0; i < ports.size(); ++i) {
        if (means(ports[i]))
            rows << i;
    }
    return rows;
}

} // namespace

QList<int> portsNamed(const QList<PortInfo> &ports, const QString &name)
{
    if (name.isEmpty())
        return {};
    const QString kind = usbKind(name);
    if (!kind.isEmpty()) {
        const QString place = name.mid(kind.size() + 1);
        return rowsWhere(ports, [&](const PortInfo &port) {
            return usbKind(port.key()) == kind && (place.isEmpty() || port.place == place);
        });
    }
    QList<int> rows = rowsWhere(ports, [&](const PortInfo &port) { return port.key() == name || port.path == name; });
    if (rows.isEmpty())
        rows = rowsWhere(ports, [&](const PortInfo &port) { return port.links.contains(name); });
    if (rows.isEmpty()) {
        const QString inDev = QStringLiteral("/dev/") + name;
        rows = rowsWhere(ports, [&](const PortInfo &port) { return port.name == name || port.path == inDev; });
    }
    if (rows.isEmpty() && name.startsWith(QLatin1Char('/'))) {
        // A link of one's own (a udev rule's /dev/q7): what it leads to now.
        const QString device = QFileInfo(name).canonicalFilePath();
        if (!device.isEmpty())
            rows = rowsWhere(ports, [&](const PortInfo &port) {
                return port.path == device || QFileInfo(port.path).canonicalFilePath() == device;
            });
    }
    return rows;
}

QList<int> portsAlike(const QList<PortInfo> &ports, const QString &name)
{
    const QString kind = usbKind(name);
    if (kind.isEmpty())
        return portsNamed(ports, name);
    return rowsWhere(ports, [&](const PortInfo &port) { return usbKind(port.key()) == kind; });
}

PortPick PortPick::of(const QList<PortInfo> &ports, int row, bool firm)
{
    PortPick pick;
    pick.m_firm = firm;
    return pick.seen(ports, row);
}

PortPick PortPick::seen(const QList<PortInfo> &ports, int row) const
{
    const PortInfo &port = ports[row];
    PortPick pick = *this;
    pick.m_want = port.key();
    pick.m_name = port.name;
    pick.m_away = false;
    pick.m_plug = port.plug;
    pick.m_twins = m_twins || portsAlike(ports, port.key()).size() > 1;
    // Once it has had a twin, its place tells it apart, also while it is the only one.
    if (pick.m_twins && !port.place.isEmpty() && usbKind(pick.m_want) == pick.m_want && !pick.m_want.isEmpty())
        pick.m_want += QLatin1Char('@') + port.place;
    return pick;
}

PortPick PortPick::wanted(const QString &want, const QString &name, bool firm)
{
    PortPick pick;
    pick.m_want = want;
    pick.m_name = name.isEmpty() ? QFileInfo(want).fileName() : name;
    if (pick.m_name.isEmpty())
        pick.m_name = want;
    pick.m_firm = firm;
    pick.m_away = true;
    // A serial number kept with a place was shared when it was kept.
    const QString kind = usbKind(want);
    pick.m_twins = !kind.isEmpty() && kind != want && !kind.endsWith(QLatin1Char(':'));
    return pick;
}

PortPick PortPick::first(const QList<PortInfo> &ports)
{
    const int row = likeliest(ports, [](const PortInfo &) { return true; });
    return row < 0 ? PortPick() : of(ports, row, false);
}

PortPick::Where PortPick::where(const QList<PortInfo> &ports) const
{
    Where where;
    if (isEmpty())
        return where;
    const QList<int> named = portsNamed(ports, m_want);
    const bool usb = !usbKind(m_want).isEmpty();
    // Its place holds another plugging-in than the one picked: pulled and back, unseen.
    const bool away = m_away
                      || (usb && !m_plug.isEmpty() && named.size() == 1 && !ports[named.first()].plug.isEmpty()
                          && ports[named.first()].plug != m_plug);
    const QList<int> alike = usb && away ? portsAlike(ports, m_want) : named;
    if (alike.isEmpty()) {
        where.found = Found::Missing;
    } else if (alike.size() == 1 && !(usb && away && m_twins)) {
        where.found = Found::Listed;
        where.row = alike.first();
    } else {
        where.found = Found::Unsure;
        where.alike = alike;
    }
    return where;
}

int PortPick::row(const QList<PortInfo> &ports) const
{
    const Where at = where(ports);
    return at.found == Found::Listed ? at.row : -1;
}

PortPick PortPick::follow(const QList<PortInfo> &before, const QList<PortInfo> &now) const
{
    if (!m_firm) {
        const QString kind = usbKind(m_want);
        const auto isNew = [&](const PortInfo &port) {
            return std::none_of(before.begin(), before.end(),
                                [&](const PortInfo &old) { return old.key() == port.key(); });
        };
        // An adapter alike the pick might be it: that is for the rules below.
        const auto isAlike = [&](const PortInfo &port) { return !kind.isEmpty() && usbKind(port.key()) == kind; };
        const bool alikeCame = std::any_of(now.begin(), now.end(), [&](const PortInfo &port) {
            return isNew(port) && isAlike(port);
        });
        const int newcomer = alikeCame ? -1 : likeliest(now, isNew);
        if (newcomer >= 0)
            return of(now, newcomer, false);
    }
    // Its adapter has stayed where it was: still it, whatever has come beside it.
    const Where was = where(before);
    if (was.found == Found::Listed) {
        const PortInfo &old = before[was.row];
        for (int i = 0; i < now.size(); ++i) {
            if (now[i].path == old.path && now[i].place == old.place && now[i].plug == old.plug
                && usbKind(now[i].key()) == usbKind(old.key())
                && (usbKind(old.key()).isEmpty() ? now[i].key() == old.key() : true))
                return seen(now, i);
        }
    }
    const Where is = where(now);
    if (is.found == Found::Listed)
        return seen(now, is.row); // by its identity from now on
    if (isEmpty())
        return first(now);
    PortPick kept = *this;
    if (is.found == Found::Missing) {
        kept.m_away = true;
    } else if (!m_away) {
        // Seen with a twin that shares all it has (no place known): it has had one.
        kept.m_twins = true;
    }
    return kept;
}

} // namespace travin
