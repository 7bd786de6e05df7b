#include "PopupMenu.h"

#include <QWheelEvent>

namespace travin {

PopupMenu::PopupMenu(QWidget *parent)
    : QComboBox(parent)
{
}

void PopupMenu::wheelEvent(QWheelEvent *event)
{
    // Left to whatever lies behind the menu; the open list scrolls by itself.
    event->ignore();
}

} // namespace travin
