#include "ModeTable.h"

#include <QCoreApplication>

#include <array>

namespace travin {

namespace {

// Texts exactly as the unit's documentation names them ("Continous", "Jump size"). The
// mode names are the unit's names for its programs and stay as they are in every
// language; the captions are translated where they are shown (modeCaption).
constexpr std::array<ModeRow, kModeCount> kModes{{
    {"Pulse", QT_TRANSLATE_NOOP("ModeTable", "Pulse Rate"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), true, QT_TRANSLATE_NOOP("ModeTable", "Pulse Feel"), QT_TRANSLATE_NOOP("ModeTable", "Smooth"), QT_TRANSLATE_NOOP("ModeTable", "Hard")},
    {"Bounce", QT_TRANSLATE_NOOP("ModeTable", "Bounce Rate"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), true, QT_TRANSLATE_NOOP("ModeTable", "Pulse Feel"), QT_TRANSLATE_NOOP("ModeTable", "Smooth"), QT_TRANSLATE_NOOP("ModeTable", "Hard")},
    {"Continous", QT_TRANSLATE_NOOP("ModeTable", "Pulse Feel"), QT_TRANSLATE_NOOP("ModeTable", "Smooth"), QT_TRANSLATE_NOOP("ModeTable", "Hard"), false, "", "", ""},
    {"A Split", QT_TRANSLATE_NOOP("ModeTable", "B Pulse Rate"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), true, QT_TRANSLATE_NOOP("ModeTable", "Pulse Feel"), QT_TRANSLATE_NOOP("ModeTable", "Smooth"), QT_TRANSLATE_NOOP("ModeTable", "Hard")},
    {"B Split", QT_TRANSLATE_NOOP("ModeTable", "A Pulse Rate"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), true, QT_TRANSLATE_NOOP("ModeTable", "Pulse Feel"), QT_TRANSLATE_NOOP("ModeTable", "Smooth"), QT_TRANSLATE_NOOP("ModeTable", "Hard")},
    {"Wave", QT_TRANSLATE_NOOP("ModeTable", "Flow"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), true, QT_TRANSLATE_NOOP("ModeTable", "Granularity"), QT_TRANSLATE_NOOP("ModeTable", "Soft"), QT_TRANSLATE_NOOP("ModeTable", "Harsh")},
    {"Waterfall", QT_TRANSLATE_NOOP("ModeTable", "Flow"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), true, QT_TRANSLATE_NOOP("ModeTable", "Granularity"), QT_TRANSLATE_NOOP("ModeTable", "Soft"), QT_TRANSLATE_NOOP("ModeTable", "Harsh")},
    {"Squeeze", QT_TRANSLATE_NOOP("ModeTable", "Pulse Speed"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), true, QT_TRANSLATE_NOOP("ModeTable", "Feel"), QT_TRANSLATE_NOOP("ModeTable", "Soft"), QT_TRANSLATE_NOOP("ModeTable", "Harsh")},
    {"Milk", QT_TRANSLATE_NOOP("ModeTable", "Pulse Speed"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), true, QT_TRANSLATE_NOOP("ModeTable", "Feel"), QT_TRANSLATE_NOOP("ModeTable", "Soft"), QT_TRANSLATE_NOOP("ModeTable", "Harsh")},
    {"Throb", QT_TRANSLATE_NOOP("ModeTable", "Range"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), false, "", "", ""},
    {"Thrust", QT_TRANSLATE_NOOP("ModeTable", "Range"), QT_TRANSLATE_NOOP("ModeTable", "Fast"), QT_TRANSLATE_NOOP("ModeTable", "Slow"), false, "", "", ""},
    {"Random", QT_TRANSLATE_NOOP("ModeTable", "Range"), QT_TRANSLATE_NOOP("ModeTable", "Short"), QT_TRANSLATE_NOOP("ModeTable", "Long"), true, QT_TRANSLATE_NOOP("ModeTable", "Pulse Feel"), QT_TRANSLATE_NOOP("ModeTable", "Smooth"), QT_TRANSLATE_NOOP("ModeTable", "Hard")},
    {"Step", QT_TRANSLATE_NOOP("ModeTable", "Step Size"), QT_TRANSLATE_NOOP("ModeTable", "Short"), QT_TRANSLATE_NOOP("ModeTable", "Long"), true, QT_TRANSLATE_NOOP("ModeTable", "Pulse Feel"), QT_TRANSLATE_NOOP("ModeTable", "Smooth"), QT_TRANSLATE_NOOP("ModeTable", "Hard")},
    {"Training", QT_TRANSLATE_NOOP("ModeTable", "Jump size"), QT_TRANSLATE_NOOP("ModeTable", "Short"), QT_TRANSLATE_NOOP("ModeTable", "Long"), true, QT_TRANSLATE_NOOP("ModeTable", "Pulse Feel"), QT_TRANSLATE_NOOP("ModeTable", "Smooth"), QT_TRANSLATE_NOOP("ModeTable", "Hard")},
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

QString modeCaption(const char *caption)
{
    return QCoreApplication::translate("ModeTable", caption);
}

} // namespace travin
