#pragma once

#include <QString>

namespace travin {

// Control characters (0..31, 127, 128..159) become "x" and their decimal code, so
// every byte off the wire shows in the log; printable text is unchanged.
QString HexShow(const QString &text);

} // namespace travin
