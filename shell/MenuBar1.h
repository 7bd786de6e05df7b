#pragma once

#include <QMenuBar>

class QAction;
class QKeyEvent;

namespace travin {

// The one menu bar: File, View, Help. Items carry their names as objectName.
class MenuBar1 : public QMenuBar
{
    Q_OBJECT

public:
    explicit MenuBar1(QWidget *parent = nullptr);

    // Opens the first menu, as F10 does on other desktops; the arrows go on from there.
    void openFirstMenu();
    // Lets the menus' shortcuts through a field that would claim their keys for itself
    // (a line edit takes Ctrl+A and others): they must work whatever has the focus.
    void passShortcutsFrom(QWidget *field);

    QAction *FileSessionPlayer = nullptr;
    QAction *FileQuit = nullptr;
    QAction *ViewActivity = nullptr;
    QAction *HelpABout = nullptr;
    QAction *HelpContents = nullptr; // the user's guide (F1)
    QAction *HelpKeys = nullptr;     // the list of keys
    QAction *HelpAboutQt = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isShortcut(const QKeyEvent &key) const;
};

} // namespace travin
