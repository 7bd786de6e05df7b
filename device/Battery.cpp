#include "Battery.h"

namespace travin {

const char *batteryPictureName(int reading)
{
    if (reading >= 618)
        return "batteryfull";
    if (reading >= 528)
        return "battery75";
    if (reading > 438)
        return "battery25";
    return "batterylow";
}

} // namespace travin
