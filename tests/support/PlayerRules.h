#pragma once

// The Session Player's rules, stated once for the tests that predict what it does (the
// random-sequence test's WireModel and the session fuzzer): which lines a file holds,
// each line's wait and command, and which buttons each state leaves enabled. They are
// written from the player's own description (its table of states and button effects,
// the file format), not from the program. Where the program departs from that
// description on purpose, the departure is a rule of its own below, with its reason.

#include "SessionFile.h" // the byte-order mark: one rule for the reader and for this

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QString>

namespace travin::rules {

// ---- The session file ----

struct SessionLine
{
    QByteArray text;    // the kept line, as it stands
    qint64 waitMs = 0;  // its wait (waitMs below)
    QByteArray command; // field 1, what the line asks the unit to do
    QString shown;      // the text after the first space: what Current and Next show
};

struct SessionText
{
    QList<SessionLine> lines;
    bool valid = false; // the first kept line is "<wait> K" or "<wait> k"
    int unfinished = 0; // the number (from 1) of a last line left unread for want of its end
};

// The wait of a kept line: field 0 (the text before the first space) as a decimal number
// of seconds, times 1000, cut toward zero to whole milliseconds. What the description
// leaves open, as the program settles it: the field's leading decimal number counts (a
// sign, digits, a point and digits; at least one digit), text after it is ignored, a
// field without one or with a negative one waits 0, and no wait is longer than 10^12 ms
// (some 31 years), so that due times summed over a session stay in range.
inline qint64 waitMs(QByteArrayView line)
{
    static const QRegularExpression number(QStringLiteral("^([+-]?)0*([0-9]*)(?:\\.([0-9]*))?"));
    constexpr qint64 kLongest = 1'000'000'000'000;
    const qsizetype space = line.indexOf(' ');
    const QByteArrayView field = space < 0 ? line : line.first(space);
    const QRegularExpressionMatch m = number.match(QString::fromLatin1(field));
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if ((whole.isEmpty() && fraction.isEmpty()) || m.captured(1) == u"-")
        return 0;
    if (whole.size() > 10)
        return kLongest;
    const qint64 ms = whole.toLongLong() * 1000 + (fraction + QStringLiteral("000")).left(3).toLongLong();
    return qMin(ms, kLongest);
}

// The commands of the panel's own controls, written as the panel writes them: K, L, H, V,
// A0 to A100, B0 to B100, C2 to C98, D2 to D98, M0 to M13.
inline bool inCommandTable(QByteArrayView command)
{
    static const QRegularExpression table(QStringLiteral(
        "^(?:K|L|H|V|[AB](?:100|[1-9]?[0-9])|[CD](?:[2-9]|[1-8][0-9]|9[0-8])|M(?:1[0-3]|[0-9]))$"));
    return table.match(QString::fromLatin1(command)).hasMatch();
}

// A file's kept lines. Lines end in LF, CRLF or CR. Byte-order marks go by the reader's
// rule (withoutByteOrderMarks). A ";" starts a comment to the line's end; a line empty
// after that does not count. Every other line is kept as it stands and split at every
// space: field 0 the wait, field 1 the command. The writer ends every line, so a last
// line without an end is one cut short: it is not read, and its number is told. The file
// is a session when its first kept line splits into exactly two fields, the second "K"
// or "k".
inline SessionText readSession(QByteArrayView bytes)
{
    SessionText file;
    int number = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        ++number;
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        QByteArray text = withoutByteOrderMarks(bytes.sliced(start, end - start)).toByteArray();
        if (const qsizetype comment = text.indexOf(';'); comment >= 0)
            text.truncate(comment);
        if (end == bytes.size()) {
            if (!text.isEmpty())
                file.unfinished = number;
            break;
        }
        start = end + 1;
        if (bytes.at(end) == '\r' && start < bytes.size() && bytes.at(start) == '\n')
            ++start;
        if (text.isEmpty())
            continue;
        const QByteArrayList fields = text.split(' ');
        // Shown as UTF-8 text: decoded whole, then cut (a mark after the space stays).
        const QString decoded = QString::fromUtf8(text);
        const qsizetype space = decoded.indexOf(u' ');
        if (file.lines.isEmpty())
            file.valid = fields.size() == 2 && (fields.at(1) == "K" || fields.at(1) == "k");
        file.lines.append({text, waitMs(text), fields.value(1), space < 0 ? decoded : decoded.mid(space + 1)});
    }
    return file;
}

// What the unit receives when line index of a playable file falls due; empty when the
// line is skipped. Departures: a line whose command is not one of the panel's own is
// skipped (a session makes the unit do only what the panel's controls can), and the
// opening "k", which the validity test takes for the session's K, goes out as "K" (the
// player walks the lines from line 0 on; which command the first tick sends is left open).
inline QByteArray sentBy(const SessionText &file, qsizetype index)
{
    QByteArray command = file.lines.at(index).command;
    if (index == 0 && command == "k")
        command = "K";
    return inCommandTable(command) ? command : QByteArray();
}

// ---- The player's states and buttons ----

enum class State { NoSession, Ready, Running, Paused, Stopped, Ended };
enum Button : unsigned { Restart = 1, Stop = 2, Play = 4, Pause = 8, Fwd = 16 };

enum class Event {
    Opened,  // the window opens
    Load,    // a playable file is loaded
    Play,
    Tick,     // a line goes out and lines are left
    LastTick, // the last line goes out
    Pause,
    Stop,
    Restart,
    // Departures of the program:
    // An invalid or unread file leaves no session (the description keeps the old state
    // playing on the new lines, and leaves a stop to the implementer).
    Refused,
    // A replay halts: the link closed under it, or a line did not reach the unit (the
    // description plays on to nobody); the program's own end of a replay under way before
    // Load and Restart (with its K) is the same row.
    Halt,
};

// The description's table of the player's states: for each event, the state it leads to
// and what it does to each button: on, off, or kept as it was. Fwd changes nothing.
class Player
{
public:
    State state() const { return m_state; }

    // Whether a button can be pressed now. Departures: Play needs an open link (a replay
    // to nobody would look like one that worked); Fwd, which does nothing unless Running,
    // is enabled only then.
    bool enabled(Button b, bool linkOpen) const
    {
        if (!(m_on & b))
            return false;
        if (b == Play && !linkOpen)
            return false;
        if (b == Fwd && m_state != State::Running)
            return false;
        return true;
    }
    unsigned buttons(bool linkOpen) const
    {
        unsigned all = 0;
        for (Button b : {Restart, Stop, Play, Pause, Fwd})
            all |= enabled(b, linkOpen) ? unsigned(b) : 0u;
        return all;
    }
    // A replay under way: Running or Paused.
    bool underWay() const { return m_state == State::Running || m_state == State::Paused; }

    void apply(Event event)
    {
        enum Effect { Kept, On, Off };
        struct Row
        {
            Event event;
            State to;
            Effect play, stop, pause, fwd, restart;
        };
        static constexpr Row rows[] = {
            {Event::Opened, State::NoSession, Off, Off, Off, Off, Off},
            {Event::Load, State::Ready, On, Kept, Kept, On, On},
            {Event::Play, State::Running, Off, On, On, On, Kept},
            {Event::Tick, State::Running, Kept, Kept, Kept, Kept, Kept},
            {Event::LastTick, State::Ended, Off, Off, Off, Off, Kept},
            {Event::Pause, State::Paused, On, Kept, Kept, Off, Kept},
            {Event::Stop, State::Stopped, On, Kept, Off, Off, Kept},
            {Event::Restart, State::Ready, On, Off, Off, Off, Kept},
            {Event::Refused, State::NoSession, Off, Off, Off, Off, Off},
            {Event::Halt, State::Stopped, On, Kept, Off, Off, Kept},
        };
        for (const Row &row : rows) {
            if (row.event != event)
                continue;
            const auto set = [this](Button b, Effect e) {
                if (e == On)
                    m_on |= b;
                else if (e == Off)
                    m_on &= ~unsigned(b);
            };
            set(Play, row.play);
            set(Stop, row.stop);
            set(Pause, row.pause);
            set(Fwd, row.fwd);
            set(Restart, row.restart);
            m_state = row.to;
            return;
        }
    }

private:
    State m_state = State::NoSession;
    unsigned m_on = 0;
};

// The player's status line for a state; refused: the latest file could not be played.
inline QString statusText(State state, bool refused, int unfinished)
{
    QString text;
    switch (state) {
    case State::NoSession: text = refused ? QStringLiteral("Invalid Session File") : QStringLiteral("no session loaded"); break;
    case State::Ready: text = QStringLiteral("Ready"); break;
    case State::Running: text = QStringLiteral("Running"); break;
    case State::Paused: text = QStringLiteral("Pause"); break;
    case State::Stopped: text = QStringLiteral("Stopped"); break;
    case State::Ended: text = QStringLiteral("End"); break;
    }
    if (unfinished > 0)
        text = QStringLiteral("%1 - line %2 unfinished, not read").arg(text).arg(unfinished);
    return text;
}

} // namespace travin::rules
