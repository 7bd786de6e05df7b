#include "ModeTable.h"

#include <array>

namespace travin {

namespace {

// Texts exactly as the unit's documentation names them ("Continous", "Jump size").
constexpr std::array<ModeRow, kModeCount> kModes{{
    {"Pulse", "Pulse Rate", "Slow", "Fast", true, "Pulse Feel", "Smooth", "Hard"},
    {"Bounce", "Bounce Rate", "Slow", "Fast", true, "Pulse Feel", "Smooth", "Hard"},
    {"Continous", "Pulse Feel", "Smooth", "Hard", false, "", "", ""},
    {"A Split", "B Pulse Rate", "Slow", "Fast", true, "Pulse Feel", "Smooth", "Hard"},
    {"B Split", "A Pulse Rate", "Slow", "Fast", true, "Pulse Feel", "Smooth", "Hard"},
    {"Wave", "Flow", "Fast", "Slow", true, "Granularity", "Soft", "Harsh"},
    {"Waterfall", "Flow", "Fast", "Slow", true, "Granularity", "Soft", "Harsh"},
    {"Squeeze", "Pulse Speed", "Fast", "Slow", true, "Feel", "Soft", "Harsh"},
    {"Milk", "Pulse Speed", "Fast", "Slow", true, "Feel", "Soft", "Harsh"},
    {"Throb", "Range", "Fast", "Slow", false, "", "", ""},
    {"Thrust", "Range", "Fast", "Slow", false, "", "", ""},
    {"Random", "Range", "Short", "Long", true, "Pulse Feel", "Smooth", "Hard"},
    {"Step", "Step Size", "Short", "Long", true, "Pulse Feel", "Smooth", "Hard"},
    {"Training", "Jump size", "Short", "Long", true, "Pulse Feel", "Smooth", "Hard"},
}};

} // namespace

const ModeRow *modeRow(int mode)
{
    if (mode < 0 || mode >= kModeCount)
        return nullptr;
    return &kModes[std::size_t(mode)];
}

QStringList modeNames()
{
    QStringList names;
    for (const ModeRow &row : kModes)
        names << QString::fromLatin1(row.name);
    return names;
}

} // namespace travin
