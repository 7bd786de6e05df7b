// The link's rules without a window: the controller on a bare pty, every byte on the
// wire read back at the unit's end.
#include "LinkController.h"
#include "RawPty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

using namespace travin;
using namespace travin::test;

namespace {

class TablePorts : public PortFacility
{
public:
    QList<PortInfo> scan() override { return ports; }
    QList<PortInfo> ports;
};

// Stands in for the input side's tracker: the act begun last is the one being handled.
class HeldAct : public ActSource
{
public:
    Act current() const override { return act; }
    Act act;
};

// Stands in for the driver's output queue: the depths it reports, one per look, the last
// one for ever after. A changed depth is told in the trace (when there is one), and the
// first look may bring an event: it comes while the bytes are still on their way.
class ScriptedQueue : public LineQueue
{
public:
    int depth(int, const QDeadlineTimer &) override
    {
        const int now = depths.size() > 1 ? depths.takeFirst() : depths.value(0);
        ++looks;
        if (trace && now != told)
            *trace << QStringLiteral("queue %1").arg(now);
        told = now;
        if (duringDrain)
            std::exchange(duringDrain, {})();
        return now;
    }
    void drain(int, const QDeadlineTimer &) override
    {
        if (trace)
            *trace << QStringLiteral("drained");
    }

    QList<int> depths;
    std::function<void()> duringDrain;
    QStringList *trace = nullptr;
    int looks = 0;

private:
    int told = -1;
};

QString lost(const QString &designText)
{
    return QStringLiteral("box The link to the Q7 is lost. The Q7 may still be running at its last levels: "
                          "switch it off at the unit.\n\n")
           + designText;
}

const QString kTimeOutText = QStringLiteral("No Response from Q7 - Have you selected the correct serial port? "
                                            "Is your Q7 plugged in and switched on? Is Travin enabled?");

// A state's name, as the class declares it.
const char *stateName(LinkController::State state)
{
    return QMetaEnum::fromType<LinkController::State>().valueToKey(int(state));
}

// A controller whose port 0 is the pty and port 1 a device that does not exist; every
// announcement goes into one trace, in order.
struct Rig
{
    Rig()
    {
        ports.ports = {{QStringLiteral("pty"), pty.slavePath(), {}},
                       {QStringLiteral("bad"),
                        QStringLiteral("/nonexistent/ttyQ7-%1").arg(QCoreApplication::applicationPid()), {}}};
        link = std::make_unique<LinkController>(ports);
        LinkController *l = link.get();
        QObject::connect(l, &LinkController::logLine, &context, [this](const QString &m) { trace << QStringLiteral("log ") + m; });
        QObject::connect(l, &LinkController::stateChanged, &context, [this](LinkController::State s) {
            trace << QStringLiteral("state ") + QLatin1String(stateName(s));
        });
        QObject::connect(l, &LinkController::haltReplay, &context, [this] { trace << QStringLiteral("halt"); });
        QObject::connect(l, &LinkController::offStarted, &context, [this] { trace << QStringLiteral("settle"); });
        QObject::connect(l, &LinkController::sent, &context, [this](const QString &c) { trace << QStringLiteral("sent ") + c; });
        QObject::connect(l, &LinkController::openFailed, &context, [this](const QString &m) { trace << QStringLiteral("stop box ") + m; });
        QObject::connect(l, &LinkController::noPorts, &context, [this] { trace << QStringLiteral("no ports"); });
        QObject::connect(l, &LinkController::linkLost, &context, [this](const QString &m) {
            trace << QStringLiteral("box ") + m;
            // The box opens only once nothing can reach the unit any more.
            if (link->channel().isOpen() || link->send(QStringLiteral("A1")) || link->send(QStringLiteral("K")))
                trace << QStringLiteral("could still send");
        });
        link->listPorts();
        trace.clear();
    }

    bool openLink()
    {
        if (!link->open(0))
            return false;
        // Only what the test causes: no polls, and no time-out of its own.
        link->channel().pollTimer()->stop();
        link->channel().timeOutTimer()->stop();
        pty.readAll();
        trace.clear();
        return true;
    }

    bool failLink()
    {
        if (!openLink())
            return false;
        link->timeOut();
        pty.readAll();
        trace.clear();
        return link->state() == LinkController::State::Failed;
    }

    RawPty pty; // outlives the controller: its end is the unit's
    TablePorts ports;
    ScriptedQueue queue; // outlives the controller's channel, which may ask it
    std::unique_ptr<LinkController> link;
    QObject context;
    QStringList trace;
};

} // namespace

class TestLinkController : public QObject
{
    Q_OBJECT

private slots:
    // The header's table, row by row: from a state, one event; what reaches the wire,
    // what is announced in which order, and where the link ends up.
    void stateTable_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("newEpoch");

        const QStringList opened{QStringLiteral("log Serial Port Opened (pty:0)"), QStringLiteral("state Open"),
                                 QStringLiteral("halt"), QStringLiteral("log Tx:K"), QStringLiteral("sent K")};
        const QStringList openFailed{QStringLiteral("stop box Error bad could not be opened\n\n"
                                                    "Reason: No such file or directory"),
                                     QStringLiteral("log Error bad could not be opened"),
                                     QStringLiteral("log Reason: No such file or directory")};
        const QStringList offClosed{QStringLiteral("halt"), QStringLiteral("settle"),
                                    QStringLiteral("log OFF - Nothing sent, Q7 not connected")};
        const QString offNote = QStringLiteral("OFF: nothing sent, not connected");
        const QString closedDesign = QStringLiteral("Error from Serial Port%1").arg(int(QSerialPort::ResourceError));

        for (const QString &from : {QStringLiteral("Closed"), QStringLiteral("Failed")}) {
            const QString status = from == QLatin1String("Closed") ? QStringLiteral("Q7 not connected")
                                                                   : QStringLiteral("Q7 link lost");
            auto row = [&](const char *event) -> QTestData & {
                return QTest::addRow("%s: %s", qPrintable(from), event) << from << QString::fromLatin1(event);
            };
            row("open") << QByteArray("\rK\r") << opened << QStringLiteral("Open") << QStringLiteral("Q7 Connected") << false;
            row("open a bad port") << QByteArray() << openFailed << from << status << false;
            row("OFF") << QByteArray() << offClosed << from << offNote << true;
            for (const char *quiet : {"send A5", "poll", "let go", "time-out", "port error"})
                row(quiet) << QByteArray() << QStringList() << from << status << false;
        }

        auto open = [](const char *event) -> QTestData & {
            return QTest::addRow("Open: %s", event) << QStringLiteral("Open") << QString::fromLatin1(event);
        };
        open("open") << QByteArray() << QStringList() << QStringLiteral("Open") << QStringLiteral("Q7 Connected") << false;
        open("send A5") << QByteArray("A5\r") << QStringList{"log Tx:A5", "sent A5"} << QStringLiteral("Open") << QStringLiteral("Q7 Connected")
                         << false;
        open("poll") << QByteArray("V\r") << QStringList{"log Tx:V", "sent V"} << QStringLiteral("Open") << QStringLiteral("Q7 Connected") << false;
        open("OFF") << QByteArray("K\r") << QStringList{"halt", "settle", "log Tx:K", "sent K"} << QStringLiteral("Open")
                     << QStringLiteral("Q7 Connected") << true;
        open("let go") << QByteArray("K\r")
                        << QStringList{"halt", "log Tx:K", "sent K", "log Disconnect - Serial Port Closed",
                                       "state Closed"}
                        << QStringLiteral("Closed") << QStringLiteral("Q7 not connected") << true;
        open("time-out") << QByteArray("K\r")
                          << QStringList{"log Timeout - No Response from Q7", "halt", "log Tx:K", "sent K",
                                         "log Disconnect - Serial Port Closed", "state Failed", lost(kTimeOutText)}
                          << QStringLiteral("Failed") << QStringLiteral("Q7 link lost") << true;
        open("port error") << QByteArray()
                            << QStringList{QStringLiteral("log ") + closedDesign + QStringLiteral(" - Unknown error"),
                                           "halt", "log Disconnect - Serial Port Closed", "state Failed",
                                           lost(closedDesign)}
                            << QStringLiteral("Failed") << QStringLiteral("Q7 link lost") << true;

        // Each event comes while the K of a Disconnect is still leaving the computer.
        auto lettingGo = [](const char *event) -> QTestData & {
            return QTest::addRow("LettingGo: %s", event) << QStringLiteral("LettingGo") << QString::fromLatin1(event);
        };
        const QStringList letGo{"halt", "log Tx:K", "sent K", "log Disconnect - Serial Port Closed", "state Closed"};
        for (const char *quiet : {"OFF", "send A5", "poll", "open", "open a bad port", "let go", "time-out"})
            lettingGo(quiet) << QByteArray("K\r") << letGo << QStringLiteral("Closed") << QStringLiteral("Q7 not connected")
                             << false;
        // No box: this may be the program quitting.
        lettingGo("port error") << QByteArray("K\r")
                                << QStringList{"halt", "log Tx:K", QStringLiteral("log ") + closedDesign,
                                               "log Disconnect - Serial Port Closed", "state Failed"}
                                << QStringLiteral("Failed") << QStringLiteral("Q7 link lost") << false;
    }

    void stateTable()
    {
        QFETCH(QString, from);
        QFETCH(QString, event);
        QFETCH(QByteArray, wire);
        QFETCH(QStringList, trace);
        QFETCH(QString, to);
        QFETCH(QString, status);
        QFETCH(bool, newEpoch);

        Rig rig;
        QVERIFY(rig.pty.isValid());
        if (from == QLatin1String("Open"))
            QVERIFY(rig.openLink());
        else if (from == QLatin1String("Failed"))
            QVERIFY(rig.failLink());
        LinkController &link = *rig.link;
        quint64 epoch = 0;
        QString stateAtEvent;
        bool sentA5 = false;
        auto fire = [&] {
            epoch = link.epoch();
            stateAtEvent = QLatin1String(stateName(link.state()));
            if (event == QLatin1String("open"))
                link.open(0);
            else if (event == QLatin1String("open a bad port"))
                link.open(1);
            else if (event == QLatin1String("OFF"))
                link.off();
            else if (event == QLatin1String("send A5"))
                sentA5 = link.send(QStringLiteral("A5"));
            else if (event == QLatin1String("poll"))
                link.poll();
            else if (event == QLatin1String("let go"))
                link.letGo();
            else if (event == QLatin1String("time-out"))
                link.timeOut();
            else if (event == QLatin1String("port error"))
                emit link.channel().port()->errorOccurred(QSerialPort::ResourceError);
        };
        if (from == QLatin1String("LettingGo")) {
            QVERIFY(rig.openLink());
            rig.queue.depths = {1, 0};
            rig.queue.duringDrain = fire;
            link.channel().setLineQueue(rig.queue);
            link.letGo();
        } else {
            fire();
        }

        QCOMPARE(stateAtEvent, from);
        QCOMPARE(sentA5, wire.contains("A5"));
        QCOMPARE(rig.pty.readAll(), wire);
        QCOMPARE(rig.trace, trace);
        QCOMPARE(QLatin1String(stateName(link.state())), to);
        QCOMPARE(link.localConnection(), to == QLatin1String("Open"));
        QCOMPARE(link.channel().isOpen(), to == QLatin1String("Open"));
        QCOMPARE(link.statusText(), status);
        QCOMPARE(link.epoch() > epoch, newEpoch);
        QCOMPARE(link.portWatcher().isWatching(), to != QLatin1String("Open"));
    }

    // Whatever produced the command, an act begun before the latest OFF or letting go
    // gets nothing to the unit; the K and the poll always go.
    void gate_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("wire"); // from the act's start on
        QTest::addColumn<bool>("reached");

        const int user = int(Act::Source::User);
        const int line = int(Act::Source::SessionLine);
        QTest::newRow("held mouse, released after OFF") << user << QStringLiteral("OFF") << QStringLiteral("A40") << QByteArray("K\r") << false;
        QTest::newRow("held key, repeat after OFF") << user << QStringLiteral("OFF") << QStringLiteral("A41") << QByteArray("K\r") << false;
        QTest::newRow("pop-up open across OFF, then picked") << user << QStringLiteral("OFF") << QStringLiteral("M3") << QByteArray("K\r") << false;
        QTest::newRow("drag across OFF, then released") << user << QStringLiteral("OFF") << QStringLiteral("B60") << QByteArray("K\r") << false;
        QTest::newRow("session line due at the OFF") << line << QStringLiteral("OFF") << QStringLiteral("A50") << QByteArray("K\r") << false;
        QTest::newRow("held mouse across a reconnect")
            << user << QStringLiteral("reconnect") << QStringLiteral("A40") << QByteArray("K\r\rK\r") << false;
        QTest::newRow("session played across a reconnect")
            << line << QStringLiteral("reconnect") << QStringLiteral("A50") << QByteArray("K\r\rK\r") << false;
        QTest::newRow("held key across a lost link and a reconnect")
            << user << QStringLiteral("lost, reconnect") << QStringLiteral("A40") << QByteArray("K\r\rK\r") << false;
        QTest::newRow("act of the current epoch") << user << QStringLiteral("") << QStringLiteral("A40") << QByteArray("A40\r") << true;
        QTest::newRow("session line of the current epoch") << line << QStringLiteral("") << QStringLiteral("C20") << QByteArray("C20\r") << true;
        QTest::newRow("act begun after OFF") << user << QStringLiteral("OFF, act") << QStringLiteral("A40") << QByteArray("K\rA40\r") << true;
        QTest::newRow("K from an act before OFF") << user << QStringLiteral("OFF") << QStringLiteral("K") << QByteArray("K\rK\r") << true;
        QTest::newRow("poll from an act before OFF") << line << QStringLiteral("OFF") << QStringLiteral("V") << QByteArray("K\rV\r") << true;
    }

    void gate()
    {
        QFETCH(int, source);
        QFETCH(QString, between);
        QFETCH(QString, command);
        QFETCH(QByteArray, wire);
        QFETCH(bool, reached);

        Rig rig;
        QVERIFY(rig.openLink());
        LinkController &link = *rig.link;
        HeldAct held;
        link.setActSource(&held);
        const Act act{Act::Source(source), link.epoch()};
        held.act = act;

        QByteArray onWire;
        if (between.contains(QLatin1String("OFF")))
            link.off();
        if (between.contains(QLatin1String("lost")))
            link.timeOut();
        if (between.contains(QLatin1String("reconnect"))) {
            link.letGo();
            QVERIFY(link.open(0));
            link.channel().pollTimer()->stop();
        }
        if (between.contains(QLatin1String("act")))
            held.act = Act::user(link.epoch());
        onWire += rig.pty.readAll();
        rig.trace.clear();

        // A session line names its act itself; everything else is the act in hand.
        const bool went = act.source == Act::Source::SessionLine ? link.send(command, act) : link.send(command);
        onWire += rig.pty.readAll();
        QCOMPARE(onWire, wire);
        QCOMPARE(went, reached);
        QCOMPARE(rig.trace, reached ? QStringList({"log Tx:" + command, "sent " + command})
                                    : QStringList{"log Refused " + command + " - asked for before OFF"});
    }

    // The unit's end goes away: the replay is halted and the link let go before the box,
    // and the box speaks plainly.
    void pulledPortEndsTheLinkBeforeTheBox()
    {
        Rig rig;
        QVERIFY(rig.openLink());
        rig.pty.close();
        QTRY_COMPARE(rig.link->state(), LinkController::State::Failed);
        QCOMPARE(rig.trace.size(), 5);
        // The system's words in the log.
        QVERIFY2(rig.trace[0].startsWith(QStringLiteral("log Error from Serial Port")), qPrintable(rig.trace[0]));
        QVERIFY2(rig.trace[0].section(QStringLiteral(" - "), 1).size() > 3, qPrintable(rig.trace[0]));
        QCOMPARE(rig.trace.mid(1, 3), (QStringList{"halt", "log Disconnect - Serial Port Closed", "state Failed"}));
        QVERIFY2(rig.trace[4].startsWith(lost(QStringLiteral("Error from Serial Port"))), qPrintable(rig.trace[4]));
        QCOMPARE(rig.link->statusText(), QStringLiteral("Q7 link lost"));

        // Nothing more is news, and nothing goes.
        QSignalSpy more(rig.link.get(), &LinkController::logLine);
        QVERIFY(!more.wait(200));
        QCOMPARE(rig.trace.size(), 5);
        QVERIFY(!rig.link->send(QStringLiteral("A1")));
    }

    // The K of a letting go is on the wire before the unit sees the port close.
    void letGoDrainsBeforeClosing()
    {
        Rig rig;
        QVERIFY(rig.openLink());
        QVERIFY(rig.link->send(QStringLiteral("A5")));
        rig.link->letGo();
        QByteArray seen;
        QVERIFY(rig.pty.readUntilHangUp(seen));
        QCOMPARE(seen, QByteArray("A5\rK\r"));
    }

    // A K that cannot be written while letting go ends in the lost state, told in the
    // log only: this may be the program quitting.
    void letGoWhoseOffFails()
    {
        Rig rig;
        QVERIFY(rig.openLink());
        // Nobody reads the unit's end: fill the line, so the K cannot leave.
        rig.link->channel().port()->write(QByteArray(1 << 20, 'x'));
        rig.link->letGo();
        QCOMPARE(rig.link->state(), LinkController::State::Failed);
        QCOMPARE(rig.trace,
                 (QStringList{"halt", "log Tx:K",
                              QStringLiteral("log Error from Serial Port%1").arg(int(QSerialPort::TimeoutError)),
                              "log Disconnect - Serial Port Closed", "state Failed"}));
    }

    // A real adapter holds what was written until it has gone out at 9600 baud: the K of
    // a letting go waits until the line's queue is empty, and only then the port closes.
    // A queue that never empties fails the command once, after the bound, and says so.
    void drainBeforeClosing_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QList<int>>("depths");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QString>("status");

        const QStringList drained{"queue 3", "queue 2", "queue 1", "queue 0", "drained"};
        const QString stuck = QStringLiteral("Error from Serial Port%1").arg(int(QSerialPort::TimeoutError));
        QTest::newRow("let go, the line empties slowly")
            << QStringLiteral("let go") << QList<int>{3, 2, 1, 0} << QByteArray("K\r")
            << QStringList{"halt", "log Tx:K"} + drained
                   + QStringList{"sent K", "port closed", "log Disconnect - Serial Port Closed", "state Closed"}
            << QStringLiteral("Q7 not connected");
        QTest::newRow("time-out, the line empties slowly")
            << QStringLiteral("time-out") << QList<int>{3, 2, 1, 0} << QByteArray("K\r")
            << QStringList{"log Timeout - No Response from Q7", "halt", "log Tx:K"} + drained
                   + QStringList{"sent K", "port closed", "log Disconnect - Serial Port Closed", "state Failed",
                                 lost(kTimeOutText)}
            << QStringLiteral("Q7 link lost");
        QTest::newRow("let go, the line never empties")
            << QStringLiteral("let go") << QList<int>{5} << QByteArray("K\r")
            << QStringList{"halt", "log Tx:K", "queue 5", "port closed", "log " + stuck,
                           "log Disconnect - Serial Port Closed", "state Failed"}
            << QStringLiteral("Q7 link lost");
        QTest::newRow("a command, the line never empties")
            << QStringLiteral("send A5") << QList<int>{5} << QByteArray("A5\r")
            << QStringList{"log Tx:A5", "queue 5", "port closed", "log " + stuck + " - Not sent within 1000 ms",
                           "halt", "log Disconnect - Serial Port Closed", "state Failed", lost(stuck)}
            << QStringLiteral("Q7 link lost");
    }

    void drainBeforeClosing()
    {
        QFETCH(QString, event);
        QFETCH(QList<int>, depths);
        QFETCH(QByteArray, wire);
        QFETCH(QStringList, trace);
        QFETCH(QString, status);

        Rig rig;
        QVERIFY(rig.openLink());
        LinkController &link = *rig.link;
        rig.queue.depths = depths;
        rig.queue.trace = &rig.trace;
        link.channel().setLineQueue(rig.queue);
        connect(&link.channel(), &CommandChannel::closed, &rig.context, [&rig] { rig.trace << QStringLiteral("port closed"); });

        QElapsedTimer waited;
        waited.start();
        if (event == QLatin1String("let go"))
            link.letGo();
        else if (event == QLatin1String("time-out"))
            link.timeOut();
        else
            QVERIFY(!link.send(QStringLiteral("A5")));
        const qint64 ms = waited.elapsed();

        QByteArray seen;
        QVERIFY(rig.pty.readUntilHangUp(seen));
        QCOMPARE(seen, wire);
        QCOMPARE(rig.trace, trace);
        QCOMPARE(link.statusText(), status);
        QVERIFY(!link.channel().isOpen());
        if (depths.constLast() > 0) {
            // It kept looking until the bound, not a moment less.
            QVERIFY2(ms >= LinkController::kSendWaitMs, qPrintable(QString::number(ms)));
            QVERIFY(rig.queue.looks > 1);
        }

        // Told once: nothing later is news, and nothing goes.
        emit link.channel().port()->errorOccurred(QSerialPort::ResourceError);
        link.timeOut();
        link.letGo();
        QVERIFY(!link.send(QStringLiteral("A1")));
        QSignalSpy more(&link, &LinkController::logLine);
        QVERIFY(!more.wait(200));
        QCOMPARE(rig.trace, trace);
    }

    // OFF while not connected says so until the link's state or the ports change.
    void offNoteLastsUntilTheNextChange()
    {
        Rig rig;
        rig.link->off();
        QCOMPARE(rig.link->statusText(), QStringLiteral("OFF: nothing sent, not connected"));
        QVERIFY(rig.openLink());
        QCOMPARE(rig.link->statusText(), QStringLiteral("Q7 Connected"));
        rig.link->letGo();
        rig.link->off();
        rig.ports.ports.removeLast();
        rig.link->portWatcher().rescan();
        QCOMPARE(rig.link->statusText(), QStringLiteral("Q7 not connected"));
    }

    void noPortsAtStart()
    {
        TablePorts none;
        LinkController link(none);
        QStringList trace;
        QObject context;
        connect(&link, &LinkController::logLine, &context, [&](const QString &m) { trace << m; });
        connect(&link, &LinkController::noPorts, &context, [&] { trace << QStringLiteral("box"); });
        link.listPorts();
        QCOMPARE(trace, (QStringList{"box", "No serial ports found."}));
        QCOMPARE(link.statusText(), QStringLiteral("No Serial Port Detected"));
        QCOMPARE(link.pickedRow(), -1);
        QVERIFY(!link.open(-1));
    }

    // The port the user picked stays picked wherever the changes of the machine move it,
    // and while it is gone.
    void pickedPortStaysPicked()
    {
        TablePorts machine;
        auto port = [](const char *name) {
            return PortInfo{QLatin1String(name), QStringLiteral("/dev/") + QLatin1String(name), {}};
        };
        machine.ports = {port("a"), port("b"), port("c")};
        LinkController link(machine);
        QStringList log;
        QObject context;
        connect(&link, &LinkController::logLine, &context, [&](const QString &m) { log << m; });
        link.listPorts();
        QCOMPARE(log, (QStringList{"a found", "b found", "c found"}));
        link.pickRow(1);

        log.clear();
        machine.ports = {port("0"), port("a"), port("b")};
        link.portWatcher().rescan();
        QCOMPARE(log, (QStringList{"c removed", "0 found"}));
        QCOMPARE(link.pickedRow(), 2);

        // Gone: it stays picked, as the missing row after the ports, and nothing opens.
        machine.ports = {port("0"), port("a")};
        link.portWatcher().rescan();
        QCOMPARE(link.pickedRow(), 2);
        QCOMPARE(link.missingPort(), QStringLiteral("b"));
        log.clear();
        QVERIFY(!link.open(link.pickedRow()));
        QCOMPARE(link.state(), LinkController::State::Closed);
        QCOMPARE(log, (QStringList{"Error b could not be opened", "Reason: b is not connected to this computer"}));

        machine.ports.clear();
        link.portWatcher().rescan();
        QCOMPARE(link.pickedRow(), 0);
        QCOMPARE(link.missingPort(), QStringLiteral("b"));
        QCOMPARE(link.statusText(), QStringLiteral("No Serial Port Detected"));

        // Back, and picked again; the port plugged in meanwhile does not take its place.
        machine.ports = {port("d"), port("b")};
        link.portWatcher().rescan();
        QCOMPARE(link.pickedRow(), 1);
        QCOMPARE(link.missingPort(), QString());
    }
};

QTEST_GUILESS_MAIN(TestLinkController)
#include "tst_linkcontroller.moc"
