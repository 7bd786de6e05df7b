// Arbitrary bytes as a session file, loaded and played by the Session Player of a
// connected panel, with the user pressing the player's buttons, OFF and Disconnect, and
// the line going away, between the lines. The bytes the panel writes are read at the
// far end of a pseudo-terminal.
//
// What must happen is worked out here from the file format and the player's rules
// alone (PlayerRules.h), without the program's reader, splitter or clock: which lines a
// file holds, which of them the unit may receive, when each is due, what the replay's
// timer is armed with, and what each button does. Every step's bytes on the line, the
// player's state, status text, due and received lines, due time, timer and buttons must
// be exactly what that says. Each input gets a fresh panel, player and line.
//
// An input is the file; when it holds a NUL, the bytes after the last NUL are the
// script of what the user does (one step a byte) and the bytes before it the file.
#include "MainWindow.h"
#include "SessionFile.h"
#include "SessionPlayer.h"
#include "PlayerRules.h"
#include "PtyLine.h"
#include "TestSeams.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {

constexpr qint64 kMs = 1'000'000; // the player's clock counts nanoseconds
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Never destroyed: Qt's test pointer device must not outlive it at exit.
QApplication &application()
{
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
        static int argc = 1;
        static char name[] = "fuzz_session";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}


using Expected = travin::rules::SessionText;

qint64 plus(qint64 t, qint64 ms)
{
    qint64 sum = 0;
    return qAddOverflow(t, ms * kMs, &sum) ? kMax : sum;
}

// The player's rules (PlayerRules.h), with the due line and its time: what each button
// does, when a line is due, what is sent, and what the timer is armed with.
struct Model
{
    using State = travin::rules::State;
    using Event = travin::rules::Event;
    enum Button { Restart = travin::rules::Restart, Stop = travin::rules::Stop, Play = travin::rules::Play,
                  Pause = travin::rules::Pause, Fwd = travin::rules::Fwd };

    const Expected *file = nullptr;
    travin::rules::Player player;
    bool linkOpen = true;
    bool refused = false; // a file was loaded and could not be played
    int due = 0;          // the line that goes out next; lines.size() once all are done
    int received = -1;    // the last line the unit received
    qint64 dueAt = 0;     // when the due line goes out, while Running
    qint64 dueWaitMs = 0; // its wait, run again in full by Play
    qint64 armedMs = 0;   // the single shot the timer was last armed with, while Running

    State state() const { return player.state(); }
    int buttons() const { return int(player.buttons(linkOpen)); }
    bool has(Button b) const { return player.enabled(travin::rules::Button(b), linkOpen); }
    bool halts() const { return player.underWay(); }
    QString status() const { return travin::rules::statusText(state(), refused, file->unfinished); }

    // The timer runs at most what a single shot takes, and is armed again for the rest;
    // whole milliseconds, rounded up, none when the line is already due.
    void arm(qint64 now)
    {
        const qint64 left = dueAt - now;
        armedMs = left <= 0 ? 0 : qMin<qint64>(left / kMs + (left % kMs ? 1 : 0), std::numeric_limits<int>::max());
    }
    void toStart()
    {
        due = 0;
        received = -1;
        dueWaitMs = file->lines.first().waitMs;
    }
    // A replay under way ends with K: what the unit receives.
    QByteArray end()
    {
        if (!halts())
            return {};
        stopped();
        return linkOpen ? QByteArray("K\r") : QByteArray();
    }
    void load()
    {
        refused = !file->valid;
        if (refused) {
            player.apply(Event::Refused);
            due = 0;
            received = -1;
            return;
        }
        player.apply(Event::Load);
        toStart();
    }
    void restart()
    {
        player.apply(Event::Restart);
        toStart();
    }
    void play(qint64 now)
    {
        player.apply(Event::Play);
        dueAt = plus(now, dueWaitMs);
        arm(now);
    }
    void pause() { player.apply(Event::Pause); }
    void stop() { player.apply(Event::Stop); }
    void stopped()
    {
        if (halts())
            player.apply(Event::Halt);
    }
    void forward(qint64 now)
    {
        dueWaitMs = 10;
        dueAt = plus(now, dueWaitMs);
        arm(now);
    }
    // The tick at the due time: what the unit receives. A line that does not reach it
    // stops the replay at that line.
    QByteArray tick(qint64 now)
    {
        const QByteArray command = travin::rules::sentBy(*file, due);
        if (!command.isEmpty()) {
            if (!linkOpen) {
                stopped();
                return {};
            }
            received = due;
        }
        ++due;
        if (due < file->lines.size()) {
            player.apply(Event::Tick);
            dueWaitMs = file->lines.at(due).waitMs;
            // The file's clock: the next line is due its wait after this one was due; a
            // stall moves the rest on, so the next keeps its whole wait from now.
            const bool stall = now - dueAt > travin::SessionReplay::kStallMs * kMs;
            dueAt = plus(stall ? now : dueAt, dueWaitMs);
            arm(now);
        } else {
            player.apply(Event::LastTick);
        }
        return command;
    }
};

int buttonsOf(const travin::SessionPlayer &p)
{
    return (p.RestartButton->isEnabled() ? Model::Restart : 0) | (p.StopButton->isEnabled() ? Model::Stop : 0)
           | (p.PlayButton->isEnabled() ? Model::Play : 0) | (p.PauseButton->isEnabled() ? Model::Pause : 0)
           | (p.ForwardButton->isEnabled() ? Model::Fwd : 0);
}

// The reader against the format's own statement, and the writer's waits read back.
void checkReader(const QByteArray &bytes, const Expected &expected)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    REQUIRE(buffer.open(QIODevice::ReadOnly));
    const travin::SessionRead read = travin::readSession(buffer);
    REQUIRE(read.ok && read.lines.size() == expected.lines.size());
    REQUIRE(read.unfinishedLine == expected.unfinished);
    for (qsizetype i = 0; i < read.lines.size(); ++i) {
        REQUIRE(read.lines.at(i) == QString::fromUtf8(expected.lines.at(i).text));
        REQUIRE(travin::cappedWaitMs(read.lines.at(i)) == expected.lines.at(i).waitMs);
        const qint64 hundredths = qMin<qint64>(expected.lines.at(i).waitMs / 10, kMax / 10);
        REQUIRE(travin::waitMillis(travin::formatWait(hundredths)) == hundredths * 10);
    }
    REQUIRE(travin::isValidSession(read.lines) == expected.valid);
    REQUIRE(travin::CountSession(read.lines) >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.lastIndexOf('\0');
    const QByteArray bytes = nul < 0 ? input : input.left(nul);
    const QByteArray script = nul < 0 ? QByteArray() : input.mid(nul + 1);
    const Expected expected = travin::rules::readSession(bytes);
    checkReader(bytes, expected);

    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fuzz.tsf"));
    {
        QFile file(path);
        REQUIRE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    travin::fuzz::PtyLine line;
    travin::test::Panel panel({{QStringLiteral("fuzz"), line.slave, {}}});
    travin::MainWindow &window = *panel;
    enum class Link { Up, Closed, Lost } link = Link::Up;
    auto click = [](QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); };
    auto quiet = [&window] {
        // No unit answers on this line: no polls, and no time-out from a missing reply.
        window.AutoPoll->stop();
        window.TimeOutCounter->stop();
    };
    window.OpenSerial_Action();
    REQUIRE(window.LocalConnection);
    quiet();
    REQUIRE(line.drain(3) == "\rK\r");

    REQUIRE(window.FileSessionPlayer());
    travin::SessionPlayer *player = window.sessionPlayer();
    REQUIRE(player);
    const QTimer &timer = *player->replay().timer();
    qint64 now = 1'000'000 * kMs;
    player->clockNs = [&now] { return now; };

    Model model;
    model.file = &expected;
    auto load = [&] {
        panel.dialogs.answers << path;
        click(player->LoadButton);
        REQUIRE(travin::test::sessionRead(*player));
        model.load();
    };
    // The tick that sends the due line: a little before its time nothing goes out.
    auto tick = [&]() -> QByteArray {
        if (model.dueAt - 3 * kMs > now) {
            now = model.dueAt - 3 * kMs;
            player->SessionTimer_Action();
            REQUIRE(line.drain().isEmpty());
            REQUIRE(int(player->state()) == int(Model::State::Running));
            REQUIRE(player->replay().dueLine() == model.due);
            // Too early: the timer is armed for the rest of the wait.
            model.arm(now);
            REQUIRE(timer.isActive() && timer.interval() == model.armedMs);
        }
        now = qMax(now, model.dueAt);
        player->SessionTimer_Action();
        const QByteArray sent = model.tick(now);
        return sent.isEmpty() ? QByteArray() : sent + '\r';
    };
    auto shown = [&expected](int index) { return expected.lines.at(index).shown; };
    auto check = [&](const QByteArray &wire) {
        REQUIRE(line.drain(wire.size()) == wire);
        REQUIRE(int(player->state()) == int(model.state()));
        // The replay's timer runs exactly while Running, armed with what is left of the
        // due line's wait when it was armed: it, not this test, sends the lines.
        REQUIRE(timer.isActive() == (model.state() == Model::State::Running));
        if (timer.isActive())
            REQUIRE(timer.interval() == model.armedMs);
        REQUIRE(buttonsOf(*player) == model.buttons());
        REQUIRE(player->FilenameLabel->text() == model.status());
        REQUIRE(window.LocalConnection == (link == Link::Up));
        if (model.state() == Model::State::NoSession)
            return;
        const travin::SessionReplay &replay = player->replay();
        REQUIRE(replay.dueLine() == model.due);
        REQUIRE(replay.receivedLine() == model.received);
        if (model.state() == Model::State::Running)
            REQUIRE(replay.dueAtNs() == model.dueAt);
        const int size = int(expected.lines.size());
        REQUIRE(player->PositionLabel->text() == QStringLiteral("%1/%2").arg(model.due).arg(size));
        REQUIRE(player->CurrentLabel->text()
                == (model.received < 0 ? QStringLiteral("Start") : shown(model.received)));
        REQUIRE(player->NextLabel->text()
                == (model.due < size ? shown(model.due) : QStringLiteral("End")));
    };
    auto linkGoes = [&](Link to) {
        link = to;
        model.linkOpen = to == Link::Up;
        if (!model.linkOpen)
            model.stopped();
    };

    load();
    check({});
    for (const char c : script) {
        const auto step = uchar(c);
        now = plus(now, step / 10);
        QByteArray wire;
        const QByteArray off = link == Link::Up ? "K\r" : "";
        switch (step % 10) {
        case 0:
            if (model.state() == Model::State::Running)
                wire = tick();
            break;
        case 1:
            click(player->PauseButton);
            if (model.has(Model::Pause))
                model.pause();
            break;
        case 2:
            click(player->PlayButton);
            if (model.has(Model::Play))
                model.play(now);
            break;
        case 3:
            click(player->StopButton);
            if (model.has(Model::Stop)) {
                model.stop();
                wire = off;
            }
            break;
        case 4:
            click(player->ForwardButton);
            if (model.has(Model::Fwd))
                model.forward(now);
            break;
        case 5:
            click(player->RestartButton);
            if (model.has(Model::Restart)) {
                wire = model.end();
                model.restart();
            }
            break;
        case 6: // OFF ends the replay; its K is the only one
            click(window.BevelButton1);
            model.stopped();
            wire = off;
            break;
        case 7:
            wire = model.end();
            load();
            break;
        case 8: // Disconnect or Connect, as the user presses it; either halts the replay
            if (link == Link::Lost)
                break;
            click(window.OpenSerial);
            quiet();
            model.stopped();
            // A connection's first command has a CR before it.
            wire = link == Link::Up ? "K\r" : "\rK\r";
            linkGoes(link == Link::Up ? Link::Closed : Link::Up);
            break;
        default: // the line goes away; what was due by now has gone out first
            if (link != Link::Up)
                break;
            while (model.state() == Model::State::Running && model.dueAt <= now + 2 * kMs)
                wire += tick();
            check(wire);
            wire.clear();
            line.cut();
            // The next line comes due before the panel has seen the line go: it does
            // not reach the unit, and the replay stops at it.
            model.linkOpen = false;
            if (model.state() == Model::State::Running)
                tick();
            REQUIRE(QTest::qWaitFor([&window] { return !window.LocalConnection; }, 5000));
            linkGoes(Link::Lost);
            break;
        }
        check(wire);
    }
    // Then the rest of the session plays out.
    if (model.has(Model::Play)) {
        click(player->PlayButton);
        model.play(now);
    }
    while (model.state() == Model::State::Running)
        check(tick());
    check({});
    return 0;
}
