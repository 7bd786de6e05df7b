#include "MenuBar1.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>

namespace travin {

namespace {

QAction *addItem(QMenu *menu, const char *name, const QString &text, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    // The menu bar belongs to the main window, but its commands work from every window
    // of the program, as they would from a menu bar shared by all of them.
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

} // namespace

MenuBar1::MenuBar1(QWidget *parent)
    : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBar1"));

    // Qt::CTRL is the Command key on macOS, Control elsewhere. The underlined letters
    // open a menu with Alt, and pick an item in an open menu.
    QMenu *file = addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    FileSessionPlayer = addItem(file, "FileSessionPlayer", tr("&Session Player"),
                                QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator()->setObjectName(QStringLiteral("UntitledSeparator0"));
    FileQuit = addItem(file, "FileQuit", tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    FileQuit->setMenuRole(QAction::QuitRole);

    QMenu *view = addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    ViewActivity = addItem(view, "ViewActivity", tr("&Activity Window"),
                           QKeySequence(Qt::CTRL | Qt::Key_A));
    ViewActivity->setCheckable(true);

    QMenu *help = addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    // The Help menu opens with a separator line; Qt would drop it as leading.
    help->setSeparatorsCollapsible(false);
    help->addSeparator()->setObjectName(QStringLiteral("UntitledSeparator"));
    HelpABout = addItem(help, "HelpABout", tr("&About Travin 3"),
                        QKeySequence(Qt::CTRL | Qt::Key_H));
    HelpContents = addItem(help, "HelpContents", tr("Travin 3 &Help"), QKeySequence::HelpContents);
    HelpKeys = addItem(help, "HelpKeys", tr("&Keys"), QKeySequence());
    HelpAboutQt = addItem(help, "HelpAboutQt", tr("About &Qt"), QKeySequence());
    HelpAboutQt->setMenuRole(QAction::AboutQtRole);
}

void MenuBar1::openFirstMenu()
{
    setActiveAction(actions().value(0));
}

void MenuBar1::passShortcutsFrom(QWidget *field)
{
    field->installEventFilter(this);
}

bool MenuBar1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && isShortcut(*static_cast<QKeyEvent *>(event))) {
        event->ignore(); // not taken here: the menu's shortcut runs
        return true;
    }
    return QMenuBar::eventFilter(watched, event);
}

bool MenuBar1::isShortcut(const QKeyEvent &key) const
{
    const QKeySequence pressed(key.keyCombination());
    const auto actions = findChildren<QAction *>();
    for (const QAction *action : actions) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
            return true;
    }
    return false;
}

} // namespace travin
