#include "SessionReplay.h"

#include <QTest>
#include <QTimer>

#include <cstdint>
#include <limits>

using travin::Act;
using travin::SessionReplay;
using State = SessionReplay::State;

namespace {

constexpr qint64 kMs = 1'000'000;

// A replay on a clock that stands still until the test moves it, sending to a list.
struct Rig
{
    Rig()
        : replay([this](const QString &command, const Act &act) {
                     if (!reaches)
                         return false;
                     sent << command;
                     acts << act;
                     return true;
                 },
                 [this] { return epoch; })
    {
        replay.clockNs = [this] { return now; };
        replay.log = [this](const QString &message) { logged << message; };
        replay.setLinkOpen(true);
    }

    bool load(const QByteArray &content)
    {
        travin::SessionRead file;
        file.ok = true;
        int number = 0;
        for (const QByteArray &line : content.split('\n')) {
            ++number;
            if (!line.isEmpty()) {
                file.lines << QString::fromLatin1(line);
                file.lineNumbers << number;
            }
        }
        return replay.load(file);
    }

    // The timer's run, with the clock moved to when it fires.
    void fire()
    {
        QVERIFY(replay.timer()->isActive());
        now += qint64(replay.timer()->interval()) * kMs;
        replay.tick();
    }

    // Ticks until the replay stops arming its timer.
    void runOut()
    {
        for (int i = 0; i < 100 && replay.timer()->isActive(); ++i)
            fire();
    }

    QString buttons() const
    {
        QStringList on;
        if (replay.canRestart())
            on << QStringLiteral("Restart");
        if (replay.canStop())
            on << QStringLiteral("Stop");
        if (replay.canPlay())
            on << QStringLiteral("Play");
        if (replay.canPause())
            on << QStringLiteral("Pause");
        if (replay.canForward())
            on << QStringLiteral("Fwd");
        return on.join(u' ');
    }

    qint64 now = 5'000 * kMs;
    quint64 epoch = 3;
    bool reaches = true;
    QStringList sent;
    QList<Act> acts;
    QStringList logged;
    SessionReplay replay;
};

const QByteArray kThree = "0.01 K\n20 A25\n30 B40\n";

} // namespace

class TestSessionReplay : public QObject
{
    Q_OBJECT

private slots:
    void stateTable_data();
    void stateTable();
    void lateTickIsAbsorbedStallMovesTheRestOn_data();
    void lateTickIsAbsorbedStallMovesTheRestOn();
    void lateTicksDoNotAddUp();
    void pauseAndForwardRebaseTheClock();
    void longWaitRearmsUntilDue();
    void neverBurstsAfterAStall();
    void lineNotReachedHaltsThere();
    void playNeedsTheLink();
    void loadRefusesWhatCannotBePlayed_data();
    void loadRefusesWhatCannotBePlayed();
    void skippedLinesAreNamedNotSent();
    void timesFollowTheClock();
    void actsNameThePlay();
};

// Each row walks from a loaded three-line session through a few steps; "tick" fires the
// timer with the clock moved to its time.
void TestSessionReplay::stateTable_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<int>("due");

    QTest::newRow("loaded") << QStringList{} << State::Ready << QStringList{} << false << "Restart Play" << 0;
    QTest::newRow("forward while ready does nothing")
        << QStringList{"fwd"} << State::Ready << QStringList{} << false << "Restart Play" << 0;
    QTest::newRow("pause while ready does nothing")
        << QStringList{"pause"} << State::Ready << QStringList{} << false << "Restart Play" << 0;
    QTest::newRow("play") << QStringList{"play"} << State::Running << QStringList{} << true
                          << "Restart Stop Pause Fwd" << 0;
    QTest::newRow("tick") << QStringList{"play", "tick"} << State::Running << QStringList{"K"} << true
                          << "Restart Stop Pause Fwd" << 1;
    QTest::newRow("last tick ends") << QStringList{"play", "tick", "tick", "tick"} << State::Ended
                                    << QStringList{"K", "A25", "B40"} << false << "Restart" << 3;
    QTest::newRow("pause") << QStringList{"play", "tick", "pause"} << State::Paused << QStringList{"K"} << false
                           << "Restart Stop Play Pause" << 1;
    QTest::newRow("pause twice") << QStringList{"play", "tick", "pause", "pause"} << State::Paused
                                 << QStringList{"K"} << false << "Restart Stop Play Pause" << 1;
    QTest::newRow("stop sends K") << QStringList{"play", "tick", "stop"} << State::Stopped
                                  << QStringList{"K", "K"} << false << "Restart Stop Play" << 1;
    QTest::newRow("stop again sends K again") << QStringList{"play", "tick", "stop", "stop"} << State::Stopped
                                              << QStringList{"K", "K", "K"} << false << "Restart Stop Play" << 1;
    QTest::newRow("stop after pause") << QStringList{"play", "pause", "stop"} << State::Stopped
                                      << QStringList{"K"} << false << "Restart Stop Play" << 0;
    QTest::newRow("play after stop goes on at the due line")
        << QStringList{"play", "tick", "stop", "play", "tick"} << State::Running
        << QStringList{"K", "K", "A25"} << true << "Restart Stop Pause Fwd" << 2;
    QTest::newRow("forward") << QStringList{"play", "tick", "fwd", "tick"} << State::Running
                             << QStringList{"K", "A25"} << true << "Restart Stop Pause Fwd" << 2;
    QTest::newRow("restart while running sends K") << QStringList{"play", "tick", "restart"} << State::Ready
                                                   << QStringList{"K", "K"} << false << "Restart Play" << 0;
    QTest::newRow("restart while paused sends K") << QStringList{"play", "tick", "pause", "restart"} << State::Ready
                                                  << QStringList{"K", "K"} << false << "Restart Play" << 0;
    QTest::newRow("restart when stopped sends nothing")
        << QStringList{"play", "tick", "stop", "restart"} << State::Ready << QStringList{"K", "K"} << false
        << "Restart Play" << 0;
    QTest::newRow("load while running sends K, Stop kept")
        << QStringList{"play", "tick", "load"} << State::Ready << QStringList{"K", "K"} << false
        << "Restart Stop Play" << 0;
    QTest::newRow("load when ended sends nothing")
        << QStringList{"play", "tick", "tick", "tick", "load"} << State::Ready << QStringList{"K", "A25", "B40"}
        << false << "Restart Play" << 0;
    QTest::newRow("stop after a load that kept it") << QStringList{"play", "tick", "load", "stop"} << State::Stopped
                                                    << QStringList{"K", "K", "K"} << false << "Restart Stop Play" << 0;
    QTest::newRow("end while running sends K") << QStringList{"play", "tick", "end"} << State::Stopped
                                               << QStringList{"K", "K"} << false << "Restart Stop Play" << 1;
    QTest::newRow("end while paused sends K") << QStringList{"play", "pause", "end"} << State::Stopped
                                              << QStringList{"K"} << false << "Restart Stop Play" << 0;
    QTest::newRow("end when ready sends nothing")
        << QStringList{"end"} << State::Ready << QStringList{} << false << "Restart Play" << 0;
    QTest::newRow("end when stopped sends nothing") << QStringList{"play", "tick", "stop", "end"} << State::Stopped
                                                    << QStringList{"K", "K"} << false << "Restart Stop Play" << 1;
    QTest::newRow("restart after the end replays")
        << QStringList{"play", "tick", "tick", "tick", "restart", "play", "tick"} << State::Running
        << QStringList{"K", "A25", "B40", "K"} << true << "Restart Stop Pause Fwd" << 1;
    QTest::newRow("halt sends nothing") << QStringList{"play", "tick", "halt"} << State::Stopped
                                        << QStringList{"K"} << false << "Restart Stop Play" << 1;
    QTest::newRow("halt while ready changes nothing")
        << QStringList{"halt"} << State::Ready << QStringList{} << false << "Restart Play" << 0;
    QTest::newRow("link closes") << QStringList{"play", "tick", "close"} << State::Stopped << QStringList{"K"}
                                 << false << "Restart Stop" << 1;
    QTest::newRow("link opens again: waits for Play")
        << QStringList{"play", "tick", "close", "open"} << State::Stopped << QStringList{"K"} << false
        << "Restart Stop Play" << 1;
}

void TestSessionReplay::stateTable()
{
    QFETCH(QStringList, steps);
    QFETCH(State, state);
    QFETCH(QStringList, sent);
    QFETCH(bool, armed);
    QFETCH(QString, buttons);
    QFETCH(int, due);

    Rig rig;
    QVERIFY(rig.load(kThree));
    for (const QString &step : steps) {
        if (step == QLatin1String("play"))
            rig.replay.play();
        else if (step == QLatin1String("tick"))
            rig.fire();
        else if (step == QLatin1String("pause"))
            rig.replay.pause();
        else if (step == QLatin1String("stop"))
            rig.replay.stop();
        else if (step == QLatin1String("fwd"))
            rig.replay.forward();
        else if (step == QLatin1String("restart"))
            rig.replay.restart();
        else if (step == QLatin1String("halt"))
            rig.replay.halt();
        else if (step == QLatin1String("close"))
            rig.replay.setLinkOpen(false);
        else if (step == QLatin1String("open"))
            rig.replay.setLinkOpen(true);
        else if (step == QLatin1String("end"))
            rig.replay.endRunning(QStringLiteral("watchdog"));
        else if (step == QLatin1String("load"))
            QVERIFY(rig.load(kThree));
        else
            QFAIL(qPrintable(step));
    }
    QCOMPARE(rig.replay.state(), state);
    QCOMPARE(rig.sent, sent);
    QCOMPARE(rig.replay.timer()->isActive(), armed);
    QCOMPARE(rig.buttons(), buttons);
    QCOMPARE(rig.replay.dueLine(), due);
}

void TestSessionReplay::lateTickIsAbsorbedStallMovesTheRestOn_data()
{
    QTest::addColumn<qint64>("lateMs");    // how late A25's tick fires
    QTest::addColumn<qint64>("nextDueMs"); // when B40 is then due, from Play
    QTest::addColumn<QStringList>("logged");

    // The file: K 10 ms after Play, A25 at 20.01 s, B40 at 50.01 s.
    QTest::newRow("on time") << qint64(0) << qint64(50'010) << QStringList();
    QTest::newRow("a millisecond late") << qint64(1) << qint64(50'010) << QStringList();
    QTest::newRow("late, logged") << qint64(60) << qint64(50'010) << QStringList{"Replay ran 60 ms late"};
    QTest::newRow("at the stall bound") << qint64(SessionReplay::kStallMs) << qint64(50'010)
                                        << QStringList{"Replay ran 100 ms late"};
    QTest::newRow("a stall") << qint64(101) << qint64(50'111) << QStringList{"Replay ran 101 ms late"};
    QTest::newRow("a stall of 3 s") << qint64(3'000) << qint64(53'010) << QStringList{"Replay ran 3000 ms late"};
}

// A line late by less than the stall bound leaves the next one due at its file time; a
// stall moves the rest on, so the next line keeps its whole wait after the late one.
void TestSessionReplay::lateTickIsAbsorbedStallMovesTheRestOn()
{
    QFETCH(qint64, lateMs);
    QFETCH(qint64, nextDueMs);
    QFETCH(QStringList, logged);

    Rig rig;
    QVERIFY(rig.load(kThree));
    const qint64 played = rig.now;
    rig.replay.play();
    QCOMPARE(rig.replay.dueAtNs(), played + 10 * kMs);
    QCOMPARE(rig.replay.timer()->interval(), 10);
    rig.fire();
    QCOMPARE(rig.replay.dueAtNs(), played + 20'010 * kMs);

    // A tick before the line's time sends nothing and arms the rest of the wait.
    rig.now = played + 20'009 * kMs + 1;
    rig.replay.tick();
    QCOMPARE(rig.sent, QStringList{"K"});
    QCOMPARE(rig.replay.timer()->interval(), 1);

    rig.now = played + (20'010 + lateMs) * kMs;
    rig.replay.tick();
    QCOMPARE(rig.sent, (QStringList{"K", "A25"}));
    QCOMPARE(rig.replay.dueAtNs(), played + nextDueMs * kMs);
    QCOMPARE(qint64(rig.replay.timer()->interval()), played / kMs + nextDueMs - rig.now / kMs);
    QCOMPARE(rig.logged, logged);
}

// A thousand lines, each tick a few milliseconds late: the lateness is not carried on, and
// the last line goes out within one tick's lateness of its time in the file.
void TestSessionReplay::lateTicksDoNotAddUp()
{
    QByteArray file = "0.01 K\n";
    std::uint32_t state = 28;
    const auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % std::uint32_t(n));
    };
    for (int i = 1; i < 1000; ++i)
        file += QByteArray::number(0.02 + next(7) / 100.0) + " A" + QByteArray::number(next(101)) + '\n';
    Rig rig;
    QVERIFY(rig.load(file));
    const qint64 played = rig.now;
    rig.replay.play();
    qint64 lastSentAt = 0;
    while (rig.replay.state() == State::Running) {
        rig.now = rig.replay.dueAtNs() + next(10) * kMs + next(1000) * 1000;
        lastSentAt = rig.now;
        rig.replay.tick();
    }
    QCOMPARE(rig.sent.size(), 1000);
    const qint64 fileEnd = played + rig.replay.durationMs() * kMs;
    QVERIFY2(lastSentAt >= fileEnd && lastSentAt - fileEnd < 10 * kMs,
             qPrintable(QStringLiteral("%1 ms after its time").arg((lastSentAt - fileEnd) / double(kMs))));
    QCOMPARE(rig.logged, QStringList());
}

// Play after Pause runs the due line's whole wait again and the file's clock from there;
// Forward brings only the due line on, and the next keeps its own wait after it.
void TestSessionReplay::pauseAndForwardRebaseTheClock()
{
    Rig rig;
    QVERIFY(rig.load(kThree));
    rig.replay.play();
    rig.fire();
    rig.sent.clear();

    rig.now += 5'000 * kMs;
    rig.replay.pause();
    rig.now += 60'000 * kMs;
    rig.replay.play();
    QCOMPARE(rig.replay.dueAtNs(), rig.now + 20'000 * kMs);
    QCOMPARE(rig.replay.timer()->interval(), 20'000);

    rig.now += 7'000 * kMs;
    rig.replay.forward();
    QCOMPARE(rig.replay.timer()->interval(), 10);
    rig.fire();
    QCOMPARE(rig.sent, QStringList{"A25"});
    QCOMPARE(rig.replay.dueAtNs(), rig.now + 30'000 * kMs);
    QCOMPARE(rig.replay.timer()->interval(), 30'000);
    QVERIFY(rig.logged.isEmpty());
}

// Stopped for 3 s with a line due every half second: on resume the due line goes out,
// then each line after it its own half second after the one before, as in the file, and
// the log says once how late the replay ran.
void TestSessionReplay::neverBurstsAfterAStall()
{
    Rig rig;
    QVERIFY(rig.load("0.01 K\n0.5 A40\n0.5 A50\n0.5 A60\n0.5 A70\n0.5 A80\n0.5 A90\n0.5 K\n"));
    QList<qint64> sentAt;
    const auto tick = [&] {
        const qsizetype before = rig.sent.size();
        rig.replay.tick();
        if (rig.sent.size() > before)
            sentAt << rig.now;
    };
    rig.replay.play();
    rig.now = rig.replay.dueAtNs();
    tick();
    rig.now = rig.replay.dueAtNs() + 3'000 * kMs; // the panel stopped for 3 s
    // The loop catches up: every timer still pending fires at once, time standing still.
    for (int i = 0; i < 6; ++i)
        tick();
    QCOMPARE(rig.sent, (QStringList{"K", "A40"}));
    while (rig.replay.state() == State::Running) {
        rig.now = rig.replay.dueAtNs();
        tick();
    }
    QCOMPARE(rig.sent, (QStringList{"K", "A40", "A50", "A60", "A70", "A80", "A90", "K"}));
    QList<qint64> gaps;
    for (qsizetype i = 2; i < sentAt.size(); ++i)
        gaps << (sentAt[i] - sentAt[i - 1]) / kMs;
    QCOMPARE(gaps, QList<qint64>(6, 500));
    QCOMPARE(rig.logged, QStringList{QStringLiteral("Replay ran 3000 ms late")});
}

// A wait longer than one timer run (about 24.8 days) is run in parts: a tick that comes
// before its line is due only arms the rest.
void TestSessionReplay::longWaitRearmsUntilDue()
{
    Rig rig;
    QVERIFY(rig.load("0.01 K\n3000000 A25\n0.5 B1\n"));
    rig.replay.play();
    rig.fire();
    QCOMPARE(rig.sent, QStringList{"K"});
    const qint64 due = rig.replay.dueAtNs();
    QCOMPARE(rig.replay.timer()->interval(), std::numeric_limits<int>::max());

    rig.fire();
    QCOMPARE(rig.sent, QStringList{"K"});
    QCOMPARE(rig.replay.state(), State::Running);
    QCOMPARE(rig.replay.dueAtNs(), due);
    QCOMPARE(qint64(rig.replay.timer()->interval()), 3'000'000'000LL - std::numeric_limits<int>::max());

    rig.fire();
    QCOMPARE(rig.sent, (QStringList{"K", "A25"}));
    QCOMPARE(rig.now, due);
    QCOMPARE(rig.replay.timer()->interval(), 500);
}

// A line the sender could not deliver is not counted as received: the replay halts at
// it, and Play on a working link sends it first.
void TestSessionReplay::lineNotReachedHaltsThere()
{
    Rig rig;
    QVERIFY(rig.load(kThree));
    rig.replay.play();
    rig.fire();
    rig.reaches = false;
    rig.fire();
    QCOMPARE(rig.replay.state(), State::Stopped);
    QVERIFY(!rig.replay.timer()->isActive());
    QCOMPARE(rig.replay.receivedLine(), 0);
    QCOMPARE(rig.replay.dueLine(), 1);
    QCOMPARE(rig.sent, QStringList{"K"});

    rig.reaches = true;
    rig.replay.play();
    rig.runOut();
    QCOMPARE(rig.sent, (QStringList{"K", "A25", "B40"}));
    QCOMPARE(rig.replay.receivedLine(), 2);
    QCOMPARE(rig.replay.state(), State::Ended);
}

void TestSessionReplay::playNeedsTheLink()
{
    Rig rig;
    rig.replay.setLinkOpen(false);
    QVERIFY(rig.load(kThree));
    QCOMPARE(rig.buttons(), QStringLiteral("Restart"));
    rig.replay.play();
    QCOMPARE(rig.replay.state(), State::Ready);
    QVERIFY(!rig.replay.timer()->isActive());

    rig.replay.setLinkOpen(true);
    rig.replay.play();
    QCOMPARE(rig.replay.state(), State::Running);
}

void TestSessionReplay::loadRefusesWhatCannotBePlayed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readWhole");
    QTest::addColumn<QString>("status");

    QTest::newRow("invalid") << QByteArray("0.01 K extra\n0.01 A1\n") << true << "Invalid Session File";
    QTest::newRow("empty") << QByteArray() << true << "Invalid Session File";
    QTest::newRow("read in part") << QByteArray("0.01 K\n0.01 A2\n") << false << "Error accessing file";
}

// Whatever played before stops, and nothing of the new file can be played.
void TestSessionReplay::loadRefusesWhatCannotBePlayed()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readWhole);
    QFETCH(QString, status);

    Rig rig;
    QVERIFY(rig.load(kThree));
    rig.replay.play();
    rig.fire();

    travin::SessionRead file;
    file.ok = readWhole;
    for (const QByteArray &line : content.split('\n')) {
        if (!line.isEmpty())
            file.lines << QString::fromLatin1(line);
    }
    QVERIFY(!rig.replay.load(file));
    QCOMPARE(rig.replay.state(), State::NoSession);
    QCOMPARE(rig.replay.statusText(), status);
    QVERIFY(!rig.replay.timer()->isActive());
    QCOMPARE(rig.buttons(), QString());
    rig.replay.play();
    rig.replay.tick();
    QCOMPARE(rig.sent, (QStringList{"K", "K"})); // the line sent, then the end of the replay
}

void TestSessionReplay::skippedLinesAreNamedNotSent()
{
    Rig rig;
    const QByteArray long50(50, 'x');
    QVERIFY(rig.load("0.01 K\n\n0.01 A250\n0.01 <u>x</u>" + long50 + "\n0.01 B5\n"));
    rig.replay.play();
    rig.runOut();
    QCOMPARE(rig.sent, (QStringList{"K", "B5"}));
    QCOMPARE(rig.replay.receivedLine(), 3);
    QCOMPARE(rig.logged,
             (QStringList{QStringLiteral("Skipped line 3: not a command the unit accepts (0.01 A250)"),
                          QStringLiteral("Skipped line 4: not a command the unit accepts (0.01 <u>x</u>")
                              + QString(SessionReplay::kShownTextLength - 13, u'x') + QChar(0x2026) + u')'}));
}

void TestSessionReplay::timesFollowTheClock()
{
    Rig rig;
    QVERIFY(rig.load(kThree));
    QCOMPARE(rig.replay.durationMs(), 50'010);
    QCOMPARE(rig.replay.elapsedMs(), 0);
    QCOMPARE(rig.replay.remainingMs(), 50'010);
    QCOMPARE(rig.replay.untilDueMs(), 10);

    rig.replay.play();
    rig.fire();
    rig.now += 5'000 * kMs;
    QCOMPARE(rig.replay.untilDueMs(), 15'000);
    QCOMPARE(rig.replay.elapsedMs(), 5'010);
    QCOMPARE(rig.replay.remainingMs(), 45'000);

    // Paused, the whole wait is ahead again, as Play will run it.
    rig.replay.pause();
    QCOMPARE(rig.replay.untilDueMs(), 20'000);
    QCOMPARE(rig.replay.elapsedMs(), 10);

    rig.replay.play();
    rig.runOut();
    QCOMPARE(rig.replay.elapsedMs(), 50'010);
    QCOMPARE(rig.replay.remainingMs(), 0);
    QCOMPARE(rig.replay.untilDueMs(), 0);
}

// Every line goes out as part of the Play that started it, so the gate can refuse it after
// an OFF; Stop's K is the user's own.
void TestSessionReplay::actsNameThePlay()
{
    Rig rig;
    QVERIFY(rig.load(kThree));
    rig.replay.play();
    rig.epoch = 9;
    rig.fire();
    rig.replay.stop();
    rig.replay.play();
    rig.replay.endRunning(QStringLiteral("watchdog"));
    QCOMPARE(rig.acts.size(), 3);
    // Every other end's K is the program's own, refused by no epoch.
    QCOMPARE(rig.acts[2].source, Act::Source::Program);
    QCOMPARE(rig.acts[0].source, Act::Source::SessionLine);
    QCOMPARE(rig.acts[0].epoch, quint64(3));
    QCOMPARE(rig.acts[1].source, Act::Source::User);
    QCOMPARE(rig.acts[1].epoch, quint64(9));
}

QTEST_GUILESS_MAIN(TestSessionReplay)

#include "tst_sessionreplay.moc"
