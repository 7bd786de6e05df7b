#pragma once

#include <QApplication>
#include <QList>

class QLocale;
class QTranslator;

namespace travin {

class MainWindow;

// The application object: names, version, and nothing of its own beyond that.
class Travin3 : public QApplication
{
    Q_OBJECT

public:
    Travin3(int &argc, char **argv);

    // Every way out tells a connected unit K first: File > Quit and the close box do it
    // themselves; SIGTERM, SIGINT and SIGHUP take the menu's path; whatever else ends the
    // event loop is caught on the way out. SIGTSTP (Ctrl+Z) sends K and keeps the link
    // open, then stops the program.
    void letGoBeforeQuitting(MainWindow &window);

    // Qt's and the program's own texts in the locale's language, where a translation
    // exists; English otherwise. Called at start with the user's locale.
    void loadTranslations(const QLocale &locale);

private:
    QList<QTranslator *> m_translators;
};

} // namespace travin
