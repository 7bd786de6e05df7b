#include "PortPick.h"

#include <QtTest>
#include <QTemporaryDir>

using namespace travin;

using Listings = QList<QList<PortInfo>>;
Q_DECLARE_METATYPE(travin::PortPick)

namespace {

// An adapter with a serial number: the same identity under whatever name it returns.
PortInfo usb(const char *name, const char *serial, const char *place = "", const char *plug = "")
{
    const QString path = QStringLiteral("/dev/") + QLatin1String(name);
    return {QLatin1String(name), path, {}, portIdentity(path, {}, true, 0x0403, 0x6001, QLatin1String(serial)),
            PortKind::Usb, QLatin1String(place), {}, QLatin1String(plug)};
}

// Adapters as the system lists them: alike ones told apart by their places.
QList<PortInfo> listed(QList<PortInfo> ports)
{
    distinguishAlike(ports);
    return ports;
}

// An adapter without a serial number, known by its by-id link where no place is known.
PortInfo byId(const char *name, const char *link, const char *place = "")
{
    const QString path = QStringLiteral("/dev/") + QLatin1String(name);
    const QString byIdLink = QStringLiteral("/dev/serial/by-id/") + QLatin1String(link);
    return {QLatin1String(name), path, {}, portIdentity(path, byIdLink, true, 0x1a86, 0x7523, {}), PortKind::Usb,
            QLatin1String(place), {byIdLink}};
}

PortInfo onBoard(const char *name)
{
    return {QLatin1String(name), QStringLiteral("/dev/") + QLatin1String(name), {}, {}, PortKind::OnBoard};
}

PortInfo virtualUnit(const char *name)
{
    return {QLatin1String(name), QStringLiteral("/run/user/1000/travin3/ports/") + QLatin1String(name), {}, {},
            PortKind::Virtual};
}

// What the list shows as picked: the port's row text, or the missing or unsure row's.
QString shown(const PortPick &pick, const QList<PortInfo> &ports)
{
    const PortPick::Where where = pick.where(ports);
    switch (where.found) {
    case PortPick::Found::Nothing:
        return QStringLiteral("(none)");
    case PortPick::Found::Listed:
        return ports[where.row].name;
    case PortPick::Found::Missing:
        return pick.name() + QStringLiteral(" (missing)");
    case PortPick::Found::Unsure:
        break;
    }
    return pick.name() + QStringLiteral(" (which one?)");
}

} // namespace

// Which port stays picked while ports come and go.
class TestPortPick : public QObject
{
    Q_OBJECT

private slots:
    void identity_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("USB with a serial number") << true << "A50285BI" << "/dev/serial/by-id/usb-FTDI-if00"
                                                  << "usb:0403:6001:A50285BI";
        QTest::newRow("USB without one: its kind, to be told apart") << true << "" << "/dev/serial/by-id/usb-1a86-if00"
                                                                     << "usb:0403:6001:";
        QTest::newRow("a serial number without USB counts for nothing") << false << "X1" << "" << "/dev/ttyUSB0";
        QTest::newRow("not USB: its by-id link") << false << "" << "/dev/serial/by-id/pci-x" << "/dev/serial/by-id/pci-x";
    }

    void identity()
    {
        QFETCH(bool, usb);
        QFETCH(QString, serial);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(portIdentity(QStringLiteral("/dev/ttyUSB0"), link, usb, 0x0403, 0x6001, serial), expected);
    }

    // What tells each adapter of a listing apart.
    void distinguishAlike_data()
    {
        QTest::addColumn<QList<PortInfo>>("ports");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("a serial number of its own")
            << QList<PortInfo>{usb("ttyUSB0", "A", "1-1"), usb("ttyUSB1", "B", "1-2")}
            << QStringList{"usb:0403:6001:A", "usb:0403:6001:B"};
        QTest::newRow("one serial number shared: the places")
            << QList<PortInfo>{usb("ttyUSB0", "A", "1-1"), usb("ttyUSB1", "A", "1-2.3")}
            << QStringList{"usb:0403:6001:A@1-1", "usb:0403:6001:A@1-2.3"};
        QTest::newRow("none: the place, also alone")
            << QList<PortInfo>{byId("ttyUSB0", "usb-1a86-if00", "3-4")} << QStringList{"usb:1a86:7523:@3-4"};
        QTest::newRow("none, no place known: its own by-id link")
            << QList<PortInfo>{byId("ttyUSB0", "usb-1a86-if00")} << QStringList{"/dev/serial/by-id/usb-1a86-if00"};
        QTest::newRow("none, no place, one link for two: the paths")
            << QList<PortInfo>{byId("ttyUSB0", "usb-1a86-if00"), byId("ttyUSB1", "usb-1a86-if00")}
            << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"};
        QTest::newRow("shared, no place known: left alike")
            << QList<PortInfo>{usb("ttyUSB0", "A"), usb("ttyUSB1", "A")}
            << QStringList{"usb:0403:6001:A", "usb:0403:6001:A"};
    }

    void distinguishAlike()
    {
        QFETCH(QList<PortInfo>, ports);
        QFETCH(QStringList, keys);
        travin::distinguishAlike(ports);
        QStringList got;
        for (const PortInfo &port : ports)
            got << port.key();
        QCOMPARE(got, keys);
    }

    // One meaning for a port's name, whoever gives it: the rows it means.
    void portsNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("alike");
        const QList<int> none;
        QTest::newRow("identity") << "usb:0403:6001:U" << QList<int>{2} << QList<int>{2};
        QTest::newRow("identity at its place") << "usb:0403:6001:A@1-2" << QList<int>{1} << QList<int>{0, 1};
        QTest::newRow("shared serial number alone: both") << "usb:0403:6001:A" << QList<int>{0, 1}
                                                           << QList<int>{0, 1};
        QTest::newRow("shared, at a place where none is") << "usb:0403:6001:A@1-9" << none << QList<int>{0, 1};
        QTest::newRow("no serial number, at its place") << "usb:1a86:7523:@1-3" << QList<int>{3} << QList<int>{3};
        QTest::newRow("path") << "/dev/ttyUSB1" << QList<int>{1} << QList<int>{1};
        QTest::newRow("by-id link, followed or not") << "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"
                                                     << QList<int>{3} << QList<int>{3};
        QTest::newRow("by-path link") << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0" << QList<int>{3}
                                      << QList<int>{3};
        QTest::newRow("bare name") << "ttyUSB2" << QList<int>{2} << QList<int>{2};
        QTest::newRow("virtual unit by name") << "q7sim" << QList<int>{4} << QList<int>{4};
        QTest::newRow("virtual unit by its link") << "/run/user/1000/travin3/ports/q7sim" << QList<int>{4}
                                                  << QList<int>{4};
        QTest::newRow("a by-id link of no listed port") << "/dev/serial/by-id/usb-other-if00-port0" << none << none;
        QTest::newRow("a name of no listed port") << "ttyACM0" << none << none;
        QTest::newRow("nothing") << "" << none << none;
    }

    void portsNamed()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, alike);
        PortInfo serialLess = byId("ttyUSB3", "usb-1a86_USB_Serial-if00-port0", "1-3");
        serialLess.links << QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0");
        const QList<PortInfo> ports = listed(
            {usb("ttyUSB0", "A", "1-1"), usb("ttyUSB1", "A", "1-2"), usb("ttyUSB2", "U", "1-4"), serialLess,
             virtualUnit("q7sim"), onBoard("ttyS0")});
        QCOMPARE(travin::portsNamed(ports, name), rows);
        QCOMPARE(travin::portsAlike(ports, name), alike);
    }

    // A link of one's own (a udev rule's /dev/q7) means the port it leads to now.
    void portsNamedFollowsOwnLinks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("q7"));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
        const QList<PortInfo> ports{onBoard("ttyS0"), {QStringLiteral("null"), QStringLiteral("/dev/null"), {}}};
        QCOMPARE(travin::portsNamed(ports, link), QList<int>{1});
    }

    // The pick of the first listing when nothing is remembered.
    void first_data()
    {
        QTest::addColumn<QList<PortInfo>>("ports");
        QTest::addColumn<QString>("picked");
        QTest::newRow("USB before virtual before on-board")
            << QList<PortInfo>{onBoard("ttyS0"), virtualUnit("q7sim"), usb("ttyUSB0", "A")} << "ttyUSB0";
        QTest::newRow("virtual before on-board") << QList<PortInfo>{onBoard("ttyS0"), onBoard("ttyS1"), virtualUnit("q7sim")}
                                                 << "q7sim";
        QTest::newRow("listing order among equals") << QList<PortInfo>{usb("ttyUSB1", "B"), usb("ttyUSB0", "A")}
                                                    << "ttyUSB1";
        QTest::newRow("only on-board") << QList<PortInfo>{onBoard("ttyS1"), onBoard("ttyS0")} << "ttyS1";
        QTest::newRow("nothing") << QList<PortInfo>{} << "(none)";
    }

    void first()
    {
        QFETCH(QList<PortInfo>, ports);
        QFETCH(QString, picked);
        const PortPick pick = PortPick::first(ports);
        QCOMPARE(shown(pick, ports), picked);
        QVERIFY(!pick.isFirm());
    }

    // From a pick, through listings one after another: what is picked at the end.
    void follow_data()
    {
        QTest::addColumn<PortPick>("pick");
        QTest::addColumn<Listings>("listings");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("firm");

        const PortInfo s0 = onBoard("ttyS0");
        const PortInfo a0 = usb("ttyUSB0", "A");
        const PortInfo a1 = usb("ttyUSB1", "A");
        const PortInfo b0 = usb("ttyUSB0", "B");
        const PortInfo sim = virtualUnit("q7sim");
        const PortPick byHand = PortPick::of({a0}, 0, true);
        const PortPick remembered = PortPick::wanted(a0.key(), a0.name, false);

        QTest::newRow("pulled while idle: missing, nothing else")
            << byHand << Listings{{s0, a0}, {s0}} << "ttyUSB0 (missing)" << true;
        QTest::newRow("pulled, every port gone") << byHand << Listings{{s0, a0}, {}} << "ttyUSB0 (missing)" << true;
        QTest::newRow("replugged under another name") << byHand << Listings{{s0, a0}, {s0}, {s0, a1}} << "ttyUSB1" << true;
        QTest::newRow("replugged while an old name lingers")
            << byHand << Listings{{s0, a0}, {s0, b0}, {s0, b0, a1}} << "ttyUSB1" << true;
        QTest::newRow("another adapter under its old name is not it")
            << byHand << Listings{{s0, a0}, {s0}, {s0, b0}} << "ttyUSB0 (missing)" << true;
        QTest::newRow("a hand pick stays when a port is plugged in")
            << PortPick::of({s0}, 0, true) << Listings{{s0}, {s0, a0}} << "ttyS0" << true;
        QTest::newRow("a hand pick keeps its port as rows move")
            << PortPick::of({sim}, 0, true) << Listings{{sim}, {a0, s0, sim}} << "q7sim" << true;
        QTest::newRow("the panel's own pick gives way to a port plugged in")
            << PortPick::of({s0}, 0, false) << Listings{{s0}, {s0, sim}} << "q7sim" << false;
        QTest::newRow("the newcomer most like a unit") << PortPick() << Listings{{}, {s0, sim, a0}} << "ttyUSB0" << false;
        QTest::newRow("remembered, listed") << remembered << Listings{{s0, a1}, {s0, a1}} << "ttyUSB1" << false;
        QTest::newRow("remembered, away: missing") << remembered << Listings{{s0}, {s0}} << "ttyUSB0 (missing)" << false;
        QTest::newRow("remembered, comes back") << remembered << Listings{{s0}, {s0, a1}} << "ttyUSB1" << false;
        QTest::newRow("remembered gives way to another adapter plugged in")
            << remembered << Listings{{s0}, {s0, b0}} << "ttyUSB0" << false;
        QTest::newRow("remembered by its path from before identities")
            << PortPick::wanted(QStringLiteral("/dev/ttyUSB0"), {}, false) << Listings{{s0, a0}, {s0, a0}} << "ttyUSB0"
            << false;
        QTest::newRow("asked for by name, not there yet")
            << PortPick::wanted(QStringLiteral("q7sim"), {}, true) << Listings{{s0}, {s0}} << "q7sim (missing)" << true;
        QTest::newRow("asked for by name, there later")
            << PortPick::wanted(QStringLiteral("q7sim"), {}, true) << Listings{{s0}, {s0, a0, sim}} << "q7sim" << true;
        QTest::newRow("by-id adapter replugged under another name")
            << PortPick::of({byId("ttyUSB0", "usb-1a86-if00")}, 0, true)
            << Listings{{s0, byId("ttyUSB0", "usb-1a86-if00")}, {s0}, {s0, byId("ttyUSB1", "usb-1a86-if00")}}
            << "ttyUSB1" << true;

        // A by-id link asked for (--port) before its adapter is plugged in.
        const QString link = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A-if00-port0");
        PortInfo linked = usb("ttyUSB0", "A", "1-1");
        linked.links << link;
        QTest::newRow("a by-id link asked for, plugged in later")
            << PortPick::wanted(link, {}, true) << Listings{{s0}, {s0, linked}} << "ttyUSB0" << true;
        QTest::newRow("a by-id link asked for, plugged in later, then moved")
            << PortPick::wanted(link, {}, true) << Listings{{s0}, {s0, linked}, {s0}, {s0, usb("ttyUSB3", "A", "1-2")}}
            << "ttyUSB3" << true;
        QTest::newRow("a path asked for: its adapter, not whatever comes there next")
            << PortPick::wanted(QStringLiteral("/dev/ttyUSB0"), {}, true)
            << Listings{{s0, a0}, {s0, a0}, {s0}, {s0, b0}} << "ttyUSB0 (missing)" << true;

        // Two adapters alike: one serial number, or none. The place tells them apart while
        // the picked one stays; after it has been away, only a hand pick does.
        const PortInfo t1 = usb("ttyUSB0", "A", "1-1");
        const PortInfo t2 = usb("ttyUSB1", "A", "1-2");
        const QList<PortInfo> twins = listed({s0, t1, t2});
        const PortPick second = PortPick::of(twins, 2, true);
        QTest::newRow("twins: the hand pick stays on its place")
            << second << Listings{twins, twins} << "ttyUSB1" << true;
        QTest::newRow("twins: the other one pulled, the pick stays")
            << second << Listings{twins, listed({s0, t2})} << "ttyUSB1" << true;
        QTest::newRow("twins: the other one pulled, then the picked one replugged")
            << second << Listings{twins, listed({s0, t2}), {s0}, listed({s0, usb("ttyUSB0", "A", "1-2")})}
            << "ttyUSB1 (which one?)" << true;
        QTest::newRow("twins: pulled and plugged back in the other order")
            << second
            << Listings{twins, listed({s0, t1}), {s0}, listed({s0, usb("ttyUSB0", "A", "1-1")}),
                        listed({s0, usb("ttyUSB0", "A", "1-1"), usb("ttyUSB1", "A", "1-2")})}
            << "ttyUSB1 (which one?)" << true;
        // Pulled and plugged back between two looks at the machine: the plug numbers tell.
        const QList<PortInfo> numbered = listed({s0, usb("ttyUSB0", "A", "1-1", "2"), usb("ttyUSB1", "A", "1-2", "3")});
        QTest::newRow("twins: back in the other order between two looks")
            << PortPick::of(numbered, 2, true)
            << Listings{numbered, listed({s0, usb("ttyUSB0", "A", "1-2", "4"), usb("ttyUSB1", "A", "1-1", "5")})}
            << "ttyUSB1 (which one?)" << true;
        QTest::newRow("twins: both plugged in anew where they were between two looks")
            << PortPick::of(numbered, 2, true)
            << Listings{numbered, listed({s0, usb("ttyUSB0", "A", "1-1", "4"), usb("ttyUSB1", "A", "1-2", "5")})}
            << "ttyUSB1 (which one?)" << true;
        QTest::newRow("twins: left as they were, the pick stays")
            << PortPick::of(numbered, 2, true) << Listings{numbered, numbered, numbered} << "ttyUSB1" << true;
        QTest::newRow("a serial number of its own, replugged between two looks: followed")
            << PortPick::of({usb("ttyUSB0", "U", "1-1", "2")}, 0, true)
            << Listings{{usb("ttyUSB0", "U", "1-1", "2")}, {s0, usb("ttyUSB1", "U", "1-3", "7")}} << "ttyUSB1" << true;
        QTest::newRow("twins: the picked one replugged where it was, the other staying")
            << second << Listings{twins, listed({s0, t1}), listed({s0, t1, usb("ttyUSB2", "A", "1-2")})}
            << "ttyUSB1 (which one?)" << true;
        QTest::newRow("a twin plugged in beside a hand pick: it stays")
            << PortPick::of(listed({s0, t1}), 1, true) << Listings{listed({s0, t1}), twins} << "ttyUSB0" << true;
        QTest::newRow("a twin plugged in beside a hand pick, then the pick replugged")
            << PortPick::of(listed({s0, t1}), 1, true)
            << Listings{listed({s0, t1}), twins, listed({s0, t2}), listed({s0, t2, usb("ttyUSB0", "A", "1-1")})}
            << "ttyUSB0 (which one?)" << true;
        const PortInfo n1 = byId("ttyUSB0", "usb-1a86-if00", "1-1");
        const PortInfo n2 = byId("ttyUSB1", "usb-1a86-if00", "1-2");
        const QList<PortInfo> nameless = listed({n1, n2});
        QTest::newRow("no serial numbers: pulled and plugged back in the other order")
            << PortPick::of(nameless, 0, true)
            << Listings{nameless, {}, listed({byId("ttyUSB0", "usb-1a86-if00", "1-1")}), nameless}
            << "ttyUSB0 (which one?)" << true;
        QTest::newRow("no serial number, alone: replugged in another port, followed")
            << PortPick::of(listed({n1}), 0, true) << Listings{listed({n1}), {}, listed({byId("ttyUSB0", "usb-1a86-if00", "2-1")})}
            << "ttyUSB0" << true;
        QTest::newRow("remembered twin, both there: which one")
            << PortPick::wanted(QStringLiteral("usb:0403:6001:A@1-2"), QStringLiteral("ttyUSB1"), false)
            << Listings{twins, twins} << "ttyUSB1 (which one?)" << false;
        QTest::newRow("remembered twin, a twin plugged in: which one, not the newcomer")
            << PortPick::wanted(QStringLiteral("usb:0403:6001:A@1-2"), QStringLiteral("ttyUSB1"), false)
            << Listings{{s0}, listed({s0, t1})} << "ttyUSB1 (which one?)" << false;
        QTest::newRow("remembered without a serial number, alone: picked")
            << PortPick::wanted(QStringLiteral("usb:1a86:7523:@1-1"), QStringLiteral("ttyUSB0"), false)
            << Listings{listed({n2}), listed({n2})} << "ttyUSB1" << false;
        QTest::newRow("asked for by a name two ports share")
            << PortPick::wanted(QStringLiteral("usb:0403:6001:A"), {}, true) << Listings{twins, twins}
            << "usb:0403:6001:A (which one?)" << true;
        QTest::newRow("a hand pick among twins with no places known: which one")
            << PortPick::of({s0, a0}, 1, true) << Listings{{s0, a0}, {s0, a0, a1}} << "ttyUSB0 (which one?)" << true;
    }

    void follow()
    {
        QFETCH(PortPick, pick);
        QFETCH(Listings, listings);
        QFETCH(QString, picked);
        QFETCH(bool, firm);
        for (qsizetype i = 1; i < listings.size(); ++i)
            pick = pick.follow(listings[i - 1], listings[i]);
        QCOMPARE(shown(pick, listings.last()), picked);
        QCOMPARE(pick.isFirm(), firm);
        QCOMPARE(pick.isMissing(listings.last()), picked.endsWith(QStringLiteral("(missing)")));
        QCOMPARE(pick.row(listings.last()) >= 0, !picked.endsWith(QLatin1Char(')')));
    }

    // A hand pick among twins is kept by what makes it unique; picked by hand again, an
    // unsure pick is sure.
    void handPickKeepsWhatTellsItApart()
    {
        const QList<PortInfo> twins = listed({usb("ttyUSB0", "A", "1-1"), usb("ttyUSB1", "A", "1-2")});
        const PortPick pick = PortPick::of(twins, 1, true);
        QCOMPARE(pick.identity(), QStringLiteral("usb:0403:6001:A@1-2"));
        const PortPick alone = PortPick::of(listed({usb("ttyUSB0", "U", "1-1")}), 0, true);
        QCOMPARE(alone.identity(), QStringLiteral("usb:0403:6001:U"));
        PortPick unsure = pick.follow(twins, {});
        unsure = unsure.follow({}, twins);
        QVERIFY(unsure.isUnsure(twins));
        QCOMPARE(PortPick::of(twins, 1, true).row(twins), 1);
    }
};

QTEST_GUILESS_MAIN(TestPortPick)
#include "tst_portpick.moc"
