#pragma once

#include <QString>
#include <QStringList>

namespace travin {

// What a program mode makes of the parameters C and D.
struct ModeRow
{
    const char *name;
    const char *cCaption;
    const char *cLow;  // left, minimum end of the slider
    const char *cHigh; // right, maximum end
    bool dShown;
    const char *dCaption;
    const char *dLow;
    const char *dHigh;
};

constexpr int kModeCount = 14;

// The row of a mode number, or nullptr outside 0..13.
const ModeRow *modeRow(int mode);

// The fourteen mode names in row order, as the mode list shows them.
QStringList modeNames();

// A caption or slider end of a row in the user's language.
QString modeCaption(const char *caption);

} // namespace travin
