#pragma once

#include <QStringView>

namespace travin {

// True for exactly the command texts the panel's own controls send: K, L, H, V,
// A0-A100, B0-B100, C2-C98, D2-D98 and M0-M13, an upper-case letter followed by
// plain decimal digits (no sign, space or leading zero).
bool isPanelCommand(QStringView command);

} // namespace travin
