#include "PopupMenu.h"

#include <QWheelEvent>

namespace travin {

PopupMenu::PopupMenu(QWidget *parent)
    : QComboBox(parent)
{
    // Nor does the wheel take the focus, which would hand the next key (End, an arrow)
    // to a menu the user never chose.
    setFocusPolicy(Qt::StrongFocus);
}

void PopupMenu::wheelEvent(QWheelEvent *event)
{
    // Left to whatever lies behind the menu; the open list scrolls by itself.
    event->ignore();
}

} // namespace travin
