// Arbitrary bytes as a session file, loaded and played by the Session Player of a
// connected panel, with the user pressing the player's buttons, OFF and Disconnect, and
// the line going away, between the lines. The bytes the panel writes are read at the
// far end of a pseudo-terminal.
//
// What must happen is worked out here from the file format and the player's rules
// alone, without the program's reader, splitter or clock: which lines a file holds,
// which of them the unit may receive, when each is due, and what each button does.
// Every step's bytes on the line, the player's state, status text, due and received
// lines, due time and buttons must be exactly what that says. Each input gets a fresh
// panel, player and line.
//
// An input is the file; when it holds a NUL, the bytes after the last NUL are the
// script of what the user does (one step a byte) and the bytes before it the file.
#include "MainWindow.h"
#include "SessionFile.h"
#include "SessionPlayer.h"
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

// Crashes and sanitizer reports are the main catch; the checks below add the
// properties that must hold for any input.
#define REQUIRE(condition) require((condition), #condition, __LINE__)
void require(bool condition, const char *what, int line)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_session: line %d: %s\n", line, what);
        __builtin_trap();
    }
}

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


// The session file as its format describes it. Lines end in LF, CRLF or CR; the writer
// ends every line, so a last line without an end is one cut short and is not played.
// A ";" starts a comment; a line empty after that does not count. A line is split at
// every space: field 0 the wait in seconds, field 1 the command.
struct Expected
{
    struct Line
    {
        QByteArray text;
        qint64 waitMs = 0;
        QByteArray command; // what the unit receives; empty when the line sends nothing
    };
    QList<Line> lines;
    bool valid = false;
};

// The commands of the panel's own controls, and no other text.
bool panelCommand(const QByteArray &command)
{
    static const QRegularExpression table(QStringLiteral(
        "^(K|L|H|V|[AB](0|[1-9][0-9]?|100)|[CD]([2-9]|[1-8][0-9]|9[0-8])|M([0-9]|1[0-3]))$"));
    return table.match(QString::fromLatin1(command)).hasMatch();
}

// The leading decimal number of field 0 in whole milliseconds (further digits are
// dropped); 0 when there is none or it is negative; at most 10^12 ms (about 31 years).
qint64 waitOf(const QByteArray &field)
{
    static const QRegularExpression number(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?"));
    const QRegularExpressionMatch m = number.match(QString::fromLatin1(field));
    QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if ((whole.isEmpty() && fraction.isEmpty()) || m.captured(1) == u"-")
        return 0;
    while (whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.size() > 10)
        return 1'000'000'000'000;
    const qint64 ms = whole.toLongLong() * 1000 + (fraction + QStringLiteral("000")).left(3).toLongLong();
    return qMin<qint64>(ms, 1'000'000'000'000);
}

Expected expectedOf(QByteArray bytes)
{
    Expected file;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QByteArray current;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r') {
            current += c;
            continue;
        }
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            ++i;
        const qsizetype comment = current.indexOf(';');
        if (comment >= 0)
            current.truncate(comment);
        if (!current.isEmpty()) {
            const QByteArrayList fields = current.split(' ');
            Expected::Line line;
            line.text = current;
            line.waitMs = waitOf(fields.at(0));
            QByteArray command = fields.value(1);
            // The validity test takes "k" for the opening K; it goes out as K.
            if (file.lines.isEmpty()) {
                file.valid = fields.size() == 2 && (command == "K" || command == "k");
                if (command == "k")
                    command = "K";
            }
            if (panelCommand(command))
                line.command = command;
            file.lines.append(line);
        }
        current.clear();
    }
    return file;
}

qint64 plus(qint64 t, qint64 ms)
{
    qint64 sum = 0;
    return qAddOverflow(t, ms * kMs, &sum) ? kMax : sum;
}

// The player's rules: what each button does, when a line is due, and what is sent.
struct Model
{
    using State = travin::SessionPlayer::State;
    enum Button { Restart = 1, Stop = 2, Play = 4, Pause = 8, Fwd = 16 };

    const Expected *file = nullptr;
    State state = State::NoSession;
    bool linkOpen = true;
    bool refused = false; // a file was loaded and could not be played
    int due = 0;          // the line that goes out next; lines.size() once all are done
    int received = -1;    // the last line the unit received
    qint64 dueAt = 0;     // when the due line goes out, while Running
    qint64 dueWaitMs = 0; // its wait, run again in full by Play
    bool stopKept = false; // Stop stays enabled after a file replaced a session it served
    int unfinished = 0;    // the file's last line, unread for want of its line end

    // The buttons follow from the state alone, and Play from the link as well.
    int buttons() const
    {
        switch (state) {
        case State::NoSession:
            return 0;
        case State::Ready:
            return Restart | (stopKept ? Stop : 0) | (linkOpen ? Play : 0);
        case State::Running:
            return Restart | Stop | Pause | Fwd;
        case State::Paused:
            return Restart | Stop | Pause | (linkOpen ? Play : 0);
        case State::Stopped:
            return Restart | Stop | (linkOpen ? Play : 0);
        case State::Ended:
            return Restart;
        }
        return 0;
    }
    bool has(Button b) const { return buttons() & b; }
    bool halts() const { return state == State::Running || state == State::Paused; }
    QString status() const
    {
        if (unfinished > 0)
            return QStringLiteral("%1 - line %2 unfinished, not read").arg(stateText()).arg(unfinished);
        return stateText();
    }
    QString stateText() const
    {
        switch (state) {
        case State::NoSession:
            return refused ? QStringLiteral("Invalid Session File") : QStringLiteral("no session loaded");
        case State::Ready:
            return QStringLiteral("Ready");
        case State::Running:
            return QStringLiteral("Running");
        case State::Paused:
            return QStringLiteral("Pause");
        case State::Stopped:
            return QStringLiteral("Stopped");
        case State::Ended:
            return QStringLiteral("End");
        }
        return {};
    }

    void toStart()
    {
        state = State::Ready;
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
        stopKept = has(Stop);
        if (!file->valid) {
            state = State::NoSession;
            refused = true;
            due = 0;
            received = -1;
            return;
        }
        toStart();
    }
    void play(qint64 now)
    {
        state = State::Running;
        dueAt = plus(now, dueWaitMs);
    }
    void pause() { state = State::Paused; }
    void stopped() { state = State::Stopped; }
    void forward(qint64 now)
    {
        dueWaitMs = 10;
        dueAt = plus(now, dueWaitMs);
    }
    // The tick at the due time: what the unit receives. A line that does not reach it
    // stops the replay at that line.
    QByteArray tick(qint64 now)
    {
        const QByteArray command = file->lines.at(due).command;
        if (!command.isEmpty()) {
            if (!linkOpen) {
                stopped();
                return {};
            }
            received = due;
        }
        ++due;
        if (due < file->lines.size()) {
            dueWaitMs = file->lines.at(due).waitMs;
            // Never a burst: a line sent late gives the next its whole wait from then.
            dueAt = plus(qMax(dueAt, now), dueWaitMs);
        } else {
            state = State::Ended;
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
    for (qsizetype i = 0; i < read.lines.size(); ++i) {
        REQUIRE(read.lines.at(i) == QString::fromUtf8(expected.lines.at(i).text));
        REQUIRE(travin::waitMillis(read.lines.at(i)) >= 0);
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
    const Expected expected = expectedOf(bytes);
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
    REQUIRE(line.drain() == "\rK\r");

    REQUIRE(window.FileSessionPlayer());
    travin::SessionPlayer *player = window.sessionPlayer();
    REQUIRE(player);
    qint64 now = 1'000'000 * kMs;
    player->clockNs = [&now] { return now; };

    int unfinishedLine = 0;
    {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        REQUIRE(buffer.open(QIODevice::ReadOnly));
        unfinishedLine = travin::readSession(buffer).unfinishedLine;
    }
    Model model;
    model.file = &expected;
    auto load = [&] {
        panel.dialogs.answers << path;
        click(player->LoadButton);
        REQUIRE(travin::test::sessionRead(*player));
        model.load();
        model.unfinished = unfinishedLine;
    };
    // The tick that sends the due line: a little before its time nothing goes out.
    auto tick = [&]() -> QByteArray {
        if (model.dueAt - 3 * kMs > now) {
            now = model.dueAt - 3 * kMs;
            player->SessionTimer_Action();
            REQUIRE(line.drain().isEmpty());
            REQUIRE(player->state() == Model::State::Running);
            REQUIRE(player->replay().dueLine() == model.due);
        }
        now = qMax(now, model.dueAt);
        player->SessionTimer_Action();
        const QByteArray sent = model.tick(now);
        return sent.isEmpty() ? QByteArray() : sent + '\r';
    };
    auto lineText = [&expected](int index) { return QString::fromUtf8(expected.lines.at(index).text); };
    auto afterSpace = [](const QString &text) {
        const qsizetype space = text.indexOf(u' ');
        return space < 0 ? text : text.mid(space + 1);
    };
    auto check = [&](const QByteArray &wire) {
        REQUIRE(line.drain() == wire);
        REQUIRE(player->state() == model.state);
        REQUIRE(buttonsOf(*player) == model.buttons());
        REQUIRE(player->FilenameLabel->text() == model.status());
        REQUIRE(window.LocalConnection == (link == Link::Up));
        if (model.state == Model::State::NoSession)
            return;
        const travin::SessionReplay &replay = player->replay();
        REQUIRE(replay.dueLine() == model.due);
        REQUIRE(replay.receivedLine() == model.received);
        if (model.state == Model::State::Running)
            REQUIRE(replay.dueAtNs() == model.dueAt);
        const int size = int(expected.lines.size());
        REQUIRE(player->PositionLabel->text() == QStringLiteral("%1/%2").arg(model.due).arg(size));
        REQUIRE(player->CurrentLabel->text()
                == (model.received < 0 ? QStringLiteral("Start") : afterSpace(lineText(model.received))));
        REQUIRE(player->NextLabel->text()
                == (model.due < size ? afterSpace(lineText(model.due)) : QStringLiteral("End")));
    };
    auto linkGoes = [&](Link to) {
        link = to;
        model.linkOpen = to == Link::Up;
        if (!model.linkOpen && model.halts())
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
            if (model.state == Model::State::Running)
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
                model.stopped();
                model.stopKept = false;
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
                model.toStart();
                model.stopKept = false;
            }
            break;
        case 6: // OFF ends the replay; its K is the only one
            click(window.BevelButton1);
            if (model.halts())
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
            if (model.halts())
                model.stopped();
            // A connection's first command has a CR before it.
            wire = link == Link::Up ? "K\r" : "\rK\r";
            linkGoes(link == Link::Up ? Link::Closed : Link::Up);
            break;
        default: // the line goes away; what was due by now has gone out first
            if (link != Link::Up)
                break;
            while (model.state == Model::State::Running && model.dueAt <= now + 2 * kMs)
                wire += tick();
            check(wire);
            wire.clear();
            line.cut();
            // The next line comes due before the panel has seen the line go: it does
            // not reach the unit, and the replay stops at it.
            model.linkOpen = false;
            if (model.state == Model::State::Running)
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
    while (model.state == Model::State::Running)
        check(tick());
    check({});
    return 0;
}
