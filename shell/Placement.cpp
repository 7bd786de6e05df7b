#include "Placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>

namespace travin {

namespace {

// Room left between a window and OFF, so that a frame's shadow or a slip of the hand
// near the edge does not land on the window.
constexpr int kGap = 8;

// The position nearest to wanted at which size fits inside room, each side taken alone;
// where it cannot fit, the side next to keep (so the rest runs past the screen's edge).
int nearest(int wanted, int size, int roomStart, int roomEnd, bool keepAtEnd)
{
    const int roomSize = roomEnd - roomStart + 1;
    if (size > roomSize)
        return keepAtEnd ? roomEnd - size + 1 : roomStart;
    return std::clamp(wanted, roomStart, roomEnd - size + 1);
}

class ClearOnShow : public QObject
{
public:
    ClearOnShow(QWidget *window, const QWidget *keep)
        : QObject(window)
        , m_keep(keep)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || watched != parent() || m_inside)
            return false;
        // The window's own handling comes first: a box takes its size and a dialog its
        // place over its parent as it is shown. Then it moves off OFF, before it appears.
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        moveClear(static_cast<QWidget *>(watched), m_keep);
        return true;
    }

private:
    QPointer<const QWidget> m_keep;
    bool m_inside = false;
};

} // namespace

QRect placeClear(const QRect &screen, const QRect &keep, const QRect &wanted, const QSize &minimum)
{
    // Where it wants to stand, kept on the screen where it fits.
    const QRect onScreen(QPoint(nearest(wanted.x(), wanted.width(), screen.left(), screen.right(), false),
                                nearest(wanted.y(), wanted.height(), screen.top(), screen.bottom(), false)),
                         wanted.size());
    const QRect guarded = keep.adjusted(-kGap, -kGap, kGap, kGap);
    if (keep.isEmpty() || !onScreen.intersects(guarded))
        return onScreen;

    // The room on each side of keep: the screen's whole breadth, beyond keep and its gap.
    struct Side
    {
        QRect room;
        bool towardsEndX; // keep lies past the room's right end
        bool towardsEndY; // keep lies past the room's bottom end
    };
    const std::array<Side, 4> sides{{
        {QRect(QPoint(guarded.right() + 1, screen.top()), screen.bottomRight()), false, false},
        {QRect(screen.topLeft(), QPoint(guarded.left() - 1, screen.bottom())), true, false},
        {QRect(QPoint(screen.left(), guarded.bottom() + 1), screen.bottomRight()), false, false},
        {QRect(screen.topLeft(), QPoint(screen.right(), guarded.top() - 1)), false, true},
    }};
    const auto placeIn = [&wanted](const Side &side, const QSize &size) {
        return QRect(QPoint(nearest(wanted.x(), size.width(), side.room.left(), side.room.right(), side.towardsEndX),
                            nearest(wanted.y(), size.height(), side.room.top(), side.room.bottom(), side.towardsEndY)),
                     size);
    };

    // A side with room for the whole window: the one nearest to where it wanted to be.
    QRect best;
    int bestDistance = -1;
    for (const Side &side : sides) {
        if (side.room.width() < wanted.width() || side.room.height() < wanted.height())
            continue;
        const QRect place = placeIn(side, wanted.size());
        const int distance = (place.topLeft() - wanted.topLeft()).manhattanLength();
        if (bestDistance < 0 || distance < bestDistance) {
            best = place;
            bestDistance = distance;
        }
    }
    if (bestDistance >= 0)
        return best;

    // No side has room: the side that keeps most of the window, shrunk to it.
    const Side *roomiest = nullptr;
    qint64 roomiestArea = -1;
    for (const Side &side : sides) {
        if (side.room.isEmpty())
            continue;
        const qint64 area = qint64(std::min(side.room.width(), wanted.width()))
                            * std::min(side.room.height(), wanted.height());
        if (area > roomiestArea) {
            roomiest = &side;
            roomiestArea = area;
        }
    }
    if (!roomiest)
        return onScreen; // keep fills the screen: there is nowhere else
    const QSize shrunk(std::max(std::min(wanted.width(), roomiest->room.width()), minimum.width()),
                       std::max(std::min(wanted.height(), roomiest->room.height()), minimum.height()));
    return placeIn(*roomiest, shrunk);
}

void moveClear(QWidget *window, const QWidget *keep)
{
    // A hidden window is placed as it is shown, once it knows its size and Qt's place.
    if (!keep || !keep->isVisible() || !window || !window->isVisible() || window == keep->window())
        return;
    // A window taken into the main window (SideColumn) is placed by the column's layout.
    if (!window->isWindow())
        return;
    QScreen *screen = keep->screen();
    if (!screen)
        return;
    const QRect kept(keep->mapToGlobal(QPoint(0, 0)), keep->size());
    // Before its first showing a window has no frame yet: it will have the one the main
    // window has, from the same window manager.
    QRect frame = window->frameGeometry();
    QMargins margins(window->geometry().left() - frame.left(), window->geometry().top() - frame.top(),
                     frame.right() - window->geometry().right(), frame.bottom() - window->geometry().bottom());
    if (!window->testAttribute(Qt::WA_WState_Created) || margins.isNull()) {
        const QWidget *main = keep->window();
        const QRect mainFrame = main->frameGeometry();
        const QRect mainInner = main->geometry();
        margins = QMargins(mainInner.left() - mainFrame.left(), mainInner.top() - mainFrame.top(),
                           mainFrame.right() - mainInner.right(), mainFrame.bottom() - mainInner.bottom());
        frame = QRect(window->pos(), window->size().grownBy(margins));
    }
    const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect place = placeClear(screen->availableGeometry(), kept, frame, window->minimumSize() + frameExtra);
    if (place == frame)
        return;
    if (place.size() != frame.size())
        window->resize(place.size() - frameExtra);
    // A window's position is its frame's.
    window->move(place.topLeft());
}

void moveClearOnShow(QWidget *window, const QWidget *keep)
{
    window->installEventFilter(new ClearOnShow(window, keep));
}

void showClear(QWidget *window, const QWidget *keep)
{
    moveClear(window, keep);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace travin
