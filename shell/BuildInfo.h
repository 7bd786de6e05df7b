#pragma once

#include <QDateTime>

namespace travin {

struct BuildInfo
{
    int major;
    int minor;
    int build;
    QDateTime builtAt; // local time at which the program was compiled
};

const BuildInfo &buildInfo();

} // namespace travin
