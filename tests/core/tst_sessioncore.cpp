// The session core's rules without a window: the core on a bare pty, every byte on the
// wire read back at the unit's end, the session file as the recorder leaves it, and the
// replay's state.
#include "Clock.h"
#include "LogStamp.h"
#include "RawPty.h"
#include "SessionCore.h"
#include "SessionFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace travin;
using namespace travin::test;

namespace {

class TablePorts : public PortFacility
{
public:
    QList<PortInfo> scan() override { return ports; }
    QList<PortInfo> ports;
};

class StillClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(micros / 1000); }
    qint64 epochMicros() const override { return micros; }
    qint64 micros = 1'700'000'000'000'000;
};

// K at once, A50 at once, then B20 and A10 30 s apart: a replay under way waits at B20.
const QByteArray kSession = "0 K\n0 A50\n30 B20\n30 A10\n";
constexpr qint64 kWaitNs = 30'000'000'000;

// A state's name, as its class declares it.
template <typename State>
const char *stateName(State state)
{
    return QMetaEnum::fromType<State>().valueToKey(int(state));
}

// A core whose only port is the pty; every line of its log goes into one trace, in order,
// without its stamp.
struct Rig
{
    Rig()
    {
        ports.ports = {{QStringLiteral("pty"), pty.slavePath(), {}}};
        core = std::make_unique<SessionCore>(ports, clock);
        QObject::connect(&core->activityLog(), &ActivityLog::appended, &context, [this](qsizetype row) {
            const QString stamp = QString::fromUtf8(LogStamper().stampAndBlank(clock.micros));
            QString line = core->activityLog().line(row);
            trace << (line.startsWith(stamp) ? QStringLiteral("log ") + line.mid(stamp.size())
                                             : QStringLiteral("unstamped ") + line);
        });
        core->replay().clockNs = [this] { return ns; };
        core->link().listPorts();
        sessionPath = dir.filePath(QStringLiteral("played.tsf"));
        QFile session(sessionPath);
        if (!session.open(QIODevice::WriteOnly) || session.write(kSession) != kSession.size())
            qFatal("cannot write the session");
        recordPath = dir.filePath(QStringLiteral("recorded.tsf"));
    }

    bool openLink()
    {
        if (!core->link().open(0))
            return false;
        // Only what the test causes: no polls, and no time-out of its own.
        core->link().channel().pollTimer()->stop();
        core->link().channel().timeOutTimer()->stop();
        return true;
    }

    // The link, the recorder and the replay as the row's "from" names them.
    bool reach(const QString &link, const QString &recorder, const QString &replay)
    {
        const bool needsOpen = link != u"Closed" || recorder != u"Idle" || replay == u"Running";
        if (needsOpen && !openLink())
            return false;
        if (recorder != u"Idle" && !core->startRecording(recordPath))
            return false;
        if (recorder == u"Paused")
            core->togglePause();
        if (replay != u"NoSession" && !core->replay().load(readSessionFile(sessionPath)))
            return false;
        if (replay == u"Running") {
            core->replay().play();
            core->replay().tick();
            core->replay().tick();
            if (core->replay().dueLine() != 2)
                return false;
        }
        if (link == u"Closed" && needsOpen)
            core->letGo();
        else if (link == u"Failed")
            core->link().timeOut();
        if (!settle())
            return false;
        fileBefore = fileCommands().size();
        pty.readAll();
        trace.clear();
        return true;
    }

    // The recorder's writer thread has answered for every line.
    bool settle()
    {
        return QTest::qWaitFor([this] { return core->recorder().pendingLines() == 0; }, 5000);
    }

    // The commands of the session file's lines.
    QStringList fileCommands() const
    {
        QFile file(recordPath);
        QStringList commands;
        if (!file.open(QIODevice::ReadOnly))
            return commands;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                commands << QString::fromLatin1(line).section(u' ', 1);
        }
        return commands;
    }

    QString buttons() const
    {
        const SessionRecorder &r = core->recorder();
        QStringList on;
        if (r.recordEnabled())
            on << QStringLiteral("Record");
        if (r.stopEnabled())
            on << QStringLiteral("Stop");
        if (r.pauseEnabled())
            on << QStringLiteral("Pause");
        return on.join(u' ');
    }

    RawPty pty; // outlives the core: its end is the unit's
    TablePorts ports;
    StillClock clock;
    QTemporaryDir dir;
    QString sessionPath;
    QString recordPath;
    std::unique_ptr<SessionCore> core;
    QObject context;
    QStringList trace;
    qint64 ns = 0;
    qsizetype fileBefore = 0;
};

} // namespace

class TestSessionCore : public QObject
{
    Q_OBJECT

private slots:
    // The header's table, row by row: from the link's, the recorder's and the replay's
    // states, one event; what reaches the wire, the log in order, the lines the session
    // file gains, and where the three end up.
    void stateTable_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("recorder");
        QTest::addColumn<QString>("replay");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QString>("to"); // link, recorder, replay
        QTest::addColumn<QString>("buttons");

        const QStringList opened{"log Serial Port Opened (pty:0)", "log Tx:K"};
        const QStringList txK{"log Tx:K"};
        const QStringList letGo{"log Tx:K", "log Disconnect - Serial Port Closed"};
        const QStringList timeOut{"log Timeout - No Response from Q7", "log Tx:K",
                                  "log Disconnect - Serial Port Closed"};
        const QStringList closed{"log Replay ended - Session Player closed", "log Tx:K"};
        const QStringList none;
        const QStringList k{"K"};

        auto row = [](const char *from, const char *event) -> QTestData & {
            const QStringList f = QString::fromLatin1(from).split(u' ');
            return QTest::addRow("%s: %s", from, event) << f[0] << f[1] << f[2] << QString::fromLatin1(event);
        };
        row("Closed Idle NoSession", "open")
            << QByteArray("\rK\r") << opened << none << "Open Idle NoSession" << "Record";
        row("Closed Recording Ready", "open")
            << QByteArray("\rK\r") << opened << k << "Open Recording Ready" << "Stop Pause";
        row("Closed Idle NoSession", "record")
            << QByteArray() << none << none << "Closed Idle NoSession" << "";
        row("Open Idle NoSession", "record")
            << QByteArray("K\r") << txK << k << "Open Recording NoSession" << "Stop Pause";
        row("Open Recording NoSession", "control A5")
            << QByteArray("A5\r") << QStringList{"log Tx:A5"} << QStringList{"A5"} << "Open Recording NoSession"
            << "Stop Pause";
        row("Open Recording NoSession", "control A5, the program's own")
            << QByteArray() << none << none << "Open Recording NoSession" << "Stop Pause";
        row("Open Recording NoSession", "poll")
            << QByteArray("V\r") << QStringList{"log Tx:V"} << none << "Open Recording NoSession" << "Stop Pause";
        row("Open Recording NoSession", "pause")
            << QByteArray() << none << none << "Open Paused NoSession" << "Stop Pause";
        row("Open Paused NoSession", "control A5")
            << QByteArray("A5\r") << QStringList{"log Tx:A5"} << none << "Open Paused NoSession" << "Stop Pause";
        row("Open Recording NoSession", "stop") << QByteArray("K\r") << txK << k << "Open Idle NoSession" << "Record";
        row("Open Paused NoSession", "stop") << QByteArray("K\r") << txK << none << "Open Idle NoSession" << "Record";
        row("Open Recording NoSession", "OFF")
            << QByteArray("K\r") << txK << k << "Open Recording NoSession" << "Stop Pause";
        row("Open Recording Running", "let go")
            << QByteArray("K\r") << letGo << k << "Closed Recording Stopped" << "";
        row("Open Idle Running", "time-out") << QByteArray("K\r") << timeOut << none << "Failed Idle Stopped" << "";
        row("Open Recording Running", "time-out")
            << QByteArray("K\r") << timeOut << k << "Failed Recording Stopped" << "";
        row("Open Idle Running", "OFF") << QByteArray("K\r") << txK << none << "Open Idle Stopped" << "Record";
        row("Open Recording Running", "tick")
            << QByteArray("B20\r") << QStringList{"log Tx:B20"} << QStringList{"B20"} << "Open Recording Running"
            << "Stop Pause";
        row("Open Idle Running", "window closed")
            << QByteArray("K\r") << closed << none << "Open Idle NoSession" << "Record";
        row("Open Recording Running", "window closed")
            << QByteArray("K\r") << closed << k << "Open Recording NoSession" << "Stop Pause";
        row("Closed Idle Ready", "play") << QByteArray() << none << none << "Closed Idle Ready" << "";
    }

    void stateTable()
    {
        QFETCH(QString, link);
        QFETCH(QString, recorder);
        QFETCH(QString, replay);
        QFETCH(QString, event);
        QFETCH(QByteArray, wire);
        QFETCH(QStringList, trace);
        QFETCH(QStringList, file);
        QFETCH(QString, to);
        QFETCH(QString, buttons);

        Rig rig;
        QVERIFY(rig.pty.isValid());
        QVERIFY(rig.reach(link, recorder, replay));
        SessionCore &core = *rig.core;

        if (event == u"open")
            core.link().open(0);
        else if (event == u"record")
            QCOMPARE(core.startRecording(rig.recordPath), !wire.isEmpty());
        else if (event == u"control A5")
            core.controlChanged(QStringLiteral("A5"));
        else if (event == u"control A5, the program's own") {
            core.withoutSending([&core] { core.controlChanged(QStringLiteral("A5")); });
        } else if (event == u"poll")
            core.link().poll();
        else if (event == u"pause")
            core.togglePause();
        else if (event == u"stop")
            core.stopRecording();
        else if (event == u"OFF")
            core.off();
        else if (event == u"let go")
            core.letGo();
        else if (event == u"time-out")
            core.link().timeOut();
        else if (event == u"tick") {
            rig.ns += kWaitNs;
            core.replay().tick();
        } else if (event == u"window closed")
            core.closeSession();
        else if (event == u"play")
            core.replay().play();
        else
            QFAIL("no such event");

        QCOMPARE(rig.pty.readAll(), wire);
        QCOMPARE(rig.trace, trace);
        QVERIFY(rig.settle());
        QCOMPARE(rig.fileCommands().mid(rig.fileBefore), file);
        const QString reached = QStringLiteral("%1 %2 %3").arg(QLatin1String(stateName(core.link().state())),
                                                               QLatin1String(stateName(core.recorder().state())),
                                                               QLatin1String(stateName(core.replay().state())));
        QCOMPARE(reached, to);
        QCOMPARE(rig.buttons(), buttons);
        // Play follows the link, whichever way it went.
        QCOMPARE(core.replay().linkOpen(), to.startsWith(u"Open"));
        // Whoever changed a control, the next change of the user's is sent.
        QVERIFY(!core.link().nosend());
    }

    // The session's log goes through one sink: stamped, control characters shown, and in
    // the journal's order too.
    void oneLogForEveryPart()
    {
        Rig rig;
        QVERIFY(rig.openLink());
        rig.trace.clear();
        rig.core->log(QStringLiteral("a\rb"));
        QVERIFY(rig.core->replay().load(readSessionFile(rig.sessionPath)));
        rig.core->replay().restart();
        QCOMPARE(rig.trace, (QStringList{"log ax13b", "log RESTART"}));
    }

    // A file asked for while the window closes is never loaded: the next window starts
    // with no session.
    void closingDropsARead()
    {
        Rig rig;
        SessionReplay &replay = rig.core->replay();
        auto read = std::make_shared<std::atomic<bool>>(false);
        replay.loader().reader = [read](const QString &path) {
            SessionRead file = readSessionFile(path);
            *read = true;
            return file;
        };
        bool loaded = false;
        QObject::connect(&replay.loader(), &SessionLoader::loaded, &rig.context, [&] { loaded = true; });
        replay.open(rig.sessionPath);
        QVERIFY(replay.loading());
        rig.core->closeSession();
        QVERIFY(!replay.loading());
        QCOMPARE(replay.state(), SessionReplay::State::NoSession);
        QCOMPARE(replay.statusText(), QStringLiteral("no session loaded"));
        QTRY_VERIFY(*read);
        QCoreApplication::processEvents();
        QVERIFY(!loaded);
        QCOMPARE(replay.state(), SessionReplay::State::NoSession);
    }
};

QTEST_GUILESS_MAIN(TestSessionCore)
#include "tst_sessioncore.moc"
