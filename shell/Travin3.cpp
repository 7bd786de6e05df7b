#include "Travin3.h"

#include "BuildInfo.h"
#include "MainWindow.h"
#include "TerminationSignals.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <utility>

namespace travin {

Travin3::Travin3(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Travin 3"));
    setApplicationVersion(QStringLiteral(TRAVIN_VERSION_STRING));
    setDesktopFileName(QStringLiteral("io.github.travin.Travin3"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/travin3.svg")));
    loadTranslations(QLocale());
}

void Travin3::loadTranslations(const QLocale &locale)
{
    for (QTranslator *old : std::as_const(m_translators)) {
        removeTranslator(old);
        delete old;
    }
    m_translators.clear();
    // Qt's own dialogs and buttons first, then the program's texts, which win where both
    // translate the same words.
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const std::pair<QString, QString> catalogues[] = {{QStringLiteral("qtbase"), qtFolder},
                                                      {QStringLiteral("travin3"), QStringLiteral(":/i18n")}};
    for (const auto &[name, folder] : catalogues) {
        auto translator = std::make_unique<QTranslator>(this);
        if (translator->load(locale, name, QStringLiteral("_"), folder) && installTranslator(translator.get()))
            m_translators.append(translator.release());
    }
}

void Travin3::letGoBeforeQuitting(MainWindow &window)
{
    auto *signalWatch = new TerminationSignals(this);
    connect(signalWatch, &TerminationSignals::received, &window, &MainWindow::quitProgram);
    connect(signalWatch, &TerminationSignals::stopping, &window, [&window] { window.link().stopping(); });
    connect(signalWatch, &TerminationSignals::continued, &window, [&window] { window.link().continued(); });
    connect(this, &QCoreApplication::aboutToQuit, &window, &MainWindow::letGo);
}

} // namespace travin
