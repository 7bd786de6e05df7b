#include "PortPick.h"

#include <QFileInfo>

#include <algorithm>

namespace travin {

PortPick PortPick::of(const PortInfo &port, bool firm)
{
    PortPick pick;
    pick.m_want = port.key();
    pick.m_name = port.name;
    pick.m_firm = firm;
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
    return pick;
}

PortPick PortPick::first(const QList<PortInfo> &ports)
{
    const int row = likeliest(ports, [](const PortInfo &) { return true; });
    return row < 0 ? PortPick() : of(ports[row], false);
}

int PortPick::row(const QList<PortInfo> &ports) const
{
    if (isEmpty())
        return -1;
    // Its identity first; a path or a name only when it was asked for by one (--port, or
    // a port remembered before it was described).
    for (auto match : {&PortInfo::key, &PortInfo::pathKey, &PortInfo::nameKey}) {
        for (int i = 0; i < ports.size(); ++i) {
            if ((ports[i].*match)() == m_want)
                return i;
        }
    }
    return -1;
}

PortPick PortPick::follow(const QList<PortInfo> &before, const QList<PortInfo> &now) const
{
    if (!m_firm) {
        const auto isNew = [&](const PortInfo &port) {
            return std::none_of(before.begin(), before.end(),
                                [&](const PortInfo &old) { return old.key() == port.key(); });
        };
        const int newcomer = likeliest(now, isNew);
        if (newcomer >= 0)
            return of(now[newcomer], false);
    }
    const int at = row(now);
    if (at >= 0)
        return of(now[at], m_firm); // by its identity from now on
    if (!isEmpty())
        return *this;
    return first(now);
}

} // namespace travin
