#pragma once

#include <QString>

namespace travin {

// A command text: one letter, then the value in plain decimal (A37, M13).
inline QString valueCommand(char letter, int value)
{
    return QLatin1Char(letter) + QString::number(value);
}

inline QString powerCommand(int row) { return row == 0 ? QStringLiteral("L") : QStringLiteral("H"); }

inline const QString kOffCommand = QStringLiteral("K");
inline const QString kPollCommand = QStringLiteral("V");

} // namespace travin
