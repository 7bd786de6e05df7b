#include "PortPick.h"

#include <QtTest>

using namespace travin;

using Listings = QList<QList<PortInfo>>;
Q_DECLARE_METATYPE(travin::PortPick)

namespace {

// An adapter with a serial number: the same identity under whatever name it returns.
PortInfo usb(const char *name, const char *serial)
{
    const QString path = QStringLiteral("/dev/") + QLatin1String(name);
    return {QLatin1String(name), path, {}, portIdentity(path, {}, true, 0x0403, 0x6001, QLatin1String(serial)),
            PortKind::Usb};
}

// An adapter without a serial number, known by its by-id link.
PortInfo byId(const char *name, const char *link)
{
    const QString path = QStringLiteral("/dev/") + QLatin1String(name);
    return {QLatin1String(name), path, {},
            portIdentity(path, QStringLiteral("/dev/serial/by-id/") + QLatin1String(link), true, 0x1a86, 0x7523, {}),
            PortKind::Usb};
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

// What the list shows as picked: the port's row text, or the missing row's.
QString shown(const PortPick &pick, const QList<PortInfo> &ports)
{
    if (pick.isEmpty())
        return QStringLiteral("(none)");
    const int row = pick.row(ports);
    return row >= 0 ? ports[row].name : pick.name() + QStringLiteral(" (missing)");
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
        QTest::newRow("USB without one: its by-id link") << true << "" << "/dev/serial/by-id/usb-1a86-if00"
                                                         << "/dev/serial/by-id/usb-1a86-if00";
        QTest::newRow("a serial number without USB counts for nothing") << false << "X1" << "" << "/dev/ttyUSB0";
        QTest::newRow("nothing known: the path") << true << "" << "" << "/dev/ttyUSB0";
    }

    void identity()
    {
        QFETCH(bool, usb);
        QFETCH(QString, serial);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(portIdentity(QStringLiteral("/dev/ttyUSB0"), link, usb, 0x0403, 0x6001, serial), expected);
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
        const PortPick byHand = PortPick::of(a0, true);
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
            << PortPick::of(s0, true) << Listings{{s0}, {s0, a0}} << "ttyS0" << true;
        QTest::newRow("a hand pick keeps its port as rows move")
            << PortPick::of(sim, true) << Listings{{sim}, {a0, s0, sim}} << "q7sim" << true;
        QTest::newRow("the panel's own pick gives way to a port plugged in")
            << PortPick::of(s0, false) << Listings{{s0}, {s0, sim}} << "q7sim" << false;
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
            << PortPick::of(byId("ttyUSB0", "usb-1a86-if00"), true)
            << Listings{{s0, byId("ttyUSB0", "usb-1a86-if00")}, {s0}, {s0, byId("ttyUSB1", "usb-1a86-if00")}}
            << "ttyUSB1" << true;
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
    }
};

QTEST_GUILESS_MAIN(TestPortPick)
#include "tst_portpick.moc"
