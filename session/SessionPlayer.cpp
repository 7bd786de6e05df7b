#include "SessionPlayer.h"

#include "MainWindow.h"

namespace travin {

SessionPlayer::SessionPlayer(MainWindow &main, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_main(main)
{
    setObjectName(QStringLiteral("SessionPlayer"));
    setWindowTitle(QStringLiteral("Travin Session Player"));
    setAttribute(Qt::WA_DeleteOnClose);
}

} // namespace travin
