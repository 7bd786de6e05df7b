#pragma once

#include <QDateTime>

namespace travin {

struct BuildInfo
{
    int major;
    int minor;
    int build;
    QDateTime builtAt; // local time of the build that made the program
};

BuildInfo buildInfo();

// Called once, before main, by the stamp that every build of the program writes
// (the build's own time, or SOURCE_DATE_EPOCH). Programs without one (tests) take
// the time their executable was written.
bool setBuildTime(qint64 secondsSinceEpoch);

} // namespace travin
