#include "BuildInfo.h"

#include <QLocale>

namespace travin {

const BuildInfo &buildInfo()
{
    // __DATE__ and __TIME__ fix the moment this file was compiled into the program.
    static const BuildInfo info{
        TRAVIN_VERSION_MAJOR, TRAVIN_VERSION_MINOR, TRAVIN_VERSION_PATCH,
        QDateTime(QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(),
                                      QStringLiteral("MMM d yyyy")),
                  QTime::fromString(QStringLiteral(__TIME__), QStringLiteral("HH:mm:ss")))};
    return info;
}

} // namespace travin
