#pragma once

#include <QString>
#include <QUrl>

class QMessageBox;
class QWidget;

namespace travin {

// What the Help menu shows besides the About window.

// The keys of the program, as Help > Keys lists them.
QString keysText();
// Where Help finds the user's guide: the installed README, else the source tree's.
QUrl helpUrl();
// Help > Keys and Help > About Qt: boxes that close themselves and, unlike Qt's own
// About Qt, leave the panel free, so that OFF stays within reach while they are open.
QMessageBox *makeKeysBox(QWidget *parent);
QMessageBox *makeAboutQtBox(QWidget *parent);

} // namespace travin
