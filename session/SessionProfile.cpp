#include "SessionProfile.h"

#include "PanelCommand.h"
#include "SessionFile.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace travin {

namespace {


struct Command
{
    char letter = 0;
    int value = -1; // -1 for the letters without a number
};

// The commands the panel's own controls send, and nothing else, with their number.
bool parseCommand(const QString &text, Command *command)
{
    if (!isPanelCommand(text))
        return false;
    *command = {char(text.at(0).unicode()), text.size() > 1 ? QStringView(text).mid(1).toInt() : -1};
    return true;
}

} // namespace

SessionProfile makeSessionProfile(const QStringList &lines, const QList<int> &fileLines)
{
    SessionProfile profile;
    profile.valid = isValidSession(lines);
    if (!profile.valid)
        return profile;

    profile.lines.reserve(lines.size());
    qint64 due = 0;
    int levelA = 0;
    int levelB = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &text = lines.at(i);
        const qint64 wait = cappedWaitMs(text);
        if (qAddOverflow(due, wait, &due))
            due = std::numeric_limits<qint64>::max();

        ProfileLine line;
        line.dueMs = due;
        line.fileLine = i < fileLines.size() ? fileLines.at(i) : int(i) + 1;
        line.command = DisplayCommand(text);

        const int index = int(i);
        Command command;
        if (!parseCommand(commandAt(lines, i), &command)) {
            line.skipped = true;
            ++profile.skippedCount;
            profile.events.append({ProfileEvent::Skipped, index, 0});
        } else {
            switch (command.letter) {
            case 'K':
                levelA = 0;
                levelB = 0;
                break;
            case 'A':
                levelA = command.value;
                break;
            case 'B':
                levelB = command.value;
                break;
            case 'M':
                profile.events.append({ProfileEvent::Mode, index, command.value});
                break;
            case 'L':
            case 'H':
                profile.events.append({ProfileEvent::Power, index, command.letter == 'H' ? 1 : 0});
                break;
            case 'C':
                profile.events.append({ProfileEvent::ParameterC, index, command.value});
                break;
            case 'D':
                profile.events.append({ProfileEvent::ParameterD, index, command.value});
                break;
            default: // V only asks for a status reply
                break;
            }
        }
        // Whatever the first line does, the session starts from both outputs off.
        if (i == 0) {
            levelA = 0;
            levelB = 0;
        }
        line.levelA = levelA;
        line.levelB = levelB;
        profile.highestA = qMax(profile.highestA, levelA);
        profile.highestB = qMax(profile.highestB, levelB);
        profile.lines.append(std::move(line));
    }
    profile.durationMs = due;
    return profile;
}

int SessionProfile::lineAt(qint64 ms) const
{
    const auto after = std::upper_bound(lines.cbegin(), lines.cend(), ms,
                                        [](qint64 t, const ProfileLine &line) { return t < line.dueMs; });
    return int(after - lines.cbegin()) - 1;
}

int SessionProfile::linesBetween(qint64 fromMs, qint64 toMs) const
{
    if (toMs <= fromMs)
        return 0;
    const auto byDue = [](const ProfileLine &line, qint64 t) { return line.dueMs < t; };
    const auto first = std::lower_bound(lines.cbegin(), lines.cend(), fromMs, byDue);
    const auto end = std::lower_bound(first, lines.cend(), toMs, byDue);
    return int(end - first);
}

QString profileTime(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(ms, 0) / 1000 + (qMax<qint64>(ms, 0) % 1000 >= 500 ? 1 : 0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString profileTimeExact(qint64 ms)
{
    const qint64 t = qMax<qint64>(ms, 0);
    const qint64 seconds = t / 1000;
    return QStringLiteral("%1:%2.%3")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(t % 1000 / 10, 2, 10, QLatin1Char('0'));
}

} // namespace travin
