#pragma once

#include <QString>

namespace travin {

// A tooltip that shows text from outside (a file, the unit, a port's name) as it is.
// Qt takes a tooltip that looks like markup for rich text, and an escaped one that does
// not for plain text, so the text is escaped and marked as rich text both.
QString plainToolTip(const QString &text);

} // namespace travin
