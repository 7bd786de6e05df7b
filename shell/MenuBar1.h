#pragma once

#include <QMenuBar>

class QAction;

namespace travin {

// The one menu bar: File, View, Help. Items carry their names as objectName.
class MenuBar1 : public QMenuBar
{
    Q_OBJECT

public:
    explicit MenuBar1(QWidget *parent = nullptr);

    // Opens the first menu, as F10 does on other desktops; the arrows go on from there.
    void openFirstMenu();

    QAction *FileSessionPlayer = nullptr;
    QAction *FileQuit = nullptr;
    QAction *ViewActivity = nullptr;
    QAction *HelpABout = nullptr;
    QAction *HelpContents = nullptr; // the user's guide (F1)
    QAction *HelpKeys = nullptr;     // the list of keys
    QAction *HelpAboutQt = nullptr;
};

} // namespace travin
