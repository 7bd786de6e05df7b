#include "BuildInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace travin {

namespace {

qint64 s_buildTime = -1; // constant-initialized: set safely from a static initializer

} // namespace

bool setBuildTime(qint64 secondsSinceEpoch)
{
    s_buildTime = secondsSinceEpoch;
    return true;
}

BuildInfo buildInfo()
{
    QDateTime builtAt = s_buildTime >= 0
        ? QDateTime::fromSecsSinceEpoch(s_buildTime)
        : QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    return {TRAVIN_VERSION_MAJOR, TRAVIN_VERSION_MINOR, TRAVIN_VERSION_PATCH, builtAt.toLocalTime()};
}

} // namespace travin
