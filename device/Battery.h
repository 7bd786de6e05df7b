#pragma once

namespace travin {

// The picture name for a raw battery reading: 438 and below low, then bands of 90.
const char *batteryPictureName(int reading);

} // namespace travin
