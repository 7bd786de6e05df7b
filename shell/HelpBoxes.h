#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>

class QMessageBox;
class QWidget;

namespace travin {

// What the Help menu shows beside the About window. The boxes are not modal: they leave
// the panel free, so OFF stays within reach while one is open.
class HelpBoxes
{
    Q_DECLARE_TR_FUNCTIONS(travin::HelpBoxes)

public:
    // The keys of the program, as Help lists them.
    static QString keysText();
    // A box of them, deleted when closed.
    static QMessageBox *keys(QWidget *parent);
    // About Qt, deleted when closed. Qt's own (QApplication::aboutQt) is application-modal.
    static QMessageBox *aboutQt(QWidget *parent);
    // Where Help finds the user's guide: the installed README, else the source tree's.
    static QUrl helpUrl();
};

} // namespace travin
