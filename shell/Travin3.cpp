#include "Travin3.h"

#include "BuildInfo.h"
#include "MainWindow.h"
#include "TerminationSignals.h"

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

void Travin3::letGoBeforeQuitting(MainWindow &window)
{
    auto *signalWatch = new TerminationSignals(this);
    connect(signalWatch, &TerminationSignals::received, &window, &MainWindow::quitProgram);
    connect(this, &QCoreApplication::aboutToQuit, &window, &MainWindow::letGo);
}

} // namespace travin
