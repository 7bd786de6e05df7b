#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace travin {

// What a session will do to the unit, worked out from its kept lines before it plays.
//
// Each line is due its wait after the line before it was due, the first line its own
// wait after Play, as the player schedules them. A n and B n set a channel's level,
// K sets both to 0. The unit's state before a session is unknown; its first line
// turns both outputs off, so both levels start at 0 there.

// One kept line.
struct ProfileLine
{
    qint64 dueMs = 0;     // from Play
    int fileLine = 0;     // the line's number in the file, counted from 1
    int levelA = 0;       // channel A after the line, in percent
    int levelB = 0;       // channel B after the line
    bool skipped = false; // the player does not send it: not a command the unit accepts
    QString command;      // as the player shows it
};

// A line that changes something other than the two levels, or that is skipped.
struct ProfileEvent
{
    enum Kind { Mode, Power, ParameterC, ParameterD, Skipped };

    Kind kind = Mode;
    int line = 0;  // index into SessionProfile::lines
    int value = 0; // the mode, 0 for L and 1 for H, the C or D value; 0 when skipped
};

struct SessionProfile
{
    bool valid = false; // a session at all; when not, there are no lines
    QList<ProfileLine> lines;
    QList<ProfileEvent> events; // in line order
    qint64 durationMs = 0;      // when the last line is due
    int highestA = 0;
    int highestB = 0;
    int skippedCount = 0;

    // The last line due at or before ms; -1 before the first line.
    int lineAt(qint64 ms) const;
    // Lines due in [fromMs, toMs).
    int linesBetween(qint64 fromMs, qint64 toMs) const;
};

// fileLines, when given, holds each kept line's number in the file (parallel to
// lines); without it a line is numbered by its place among the kept lines.
SessionProfile makeSessionProfile(const QStringList &lines, const QList<int> &fileLines = {});

// "m:ss", minutes growing past two digits as needed.
QString profileTime(qint64 ms);
// "m:ss.cc", to the hundredth.
QString profileTimeExact(qint64 ms);

} // namespace travin
