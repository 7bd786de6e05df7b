#include "Travin3.h"

#include "BuildInfo.h"

#include <QIcon>

namespace travin {

Travin3::Travin3(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Travin 3"));
    setApplicationVersion(QStringLiteral(TRAVIN_VERSION_STRING));
    setDesktopFileName(QStringLiteral("io.github.travin.Travin3"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/travin3.svg")));
}

} // namespace travin
