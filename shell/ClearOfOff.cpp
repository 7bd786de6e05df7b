#include "ClearOfOff.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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

} // namespace

QRect ClearOfOff::placeClear(const QRect &screen, const QRect &keep, const QRect &wanted, const QSize &minimum)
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

namespace {

// The frame's margins of a window from its window manager; none while it is unknown.
// The native window's word first: the widget keeps a copy it refreshes only as it moves.
QMargins frameMargins(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle())
        return handle->frameMargins();
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

bool isPopup(const QWidget *window)
{
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return true;
    default:
        return false;
    }
}

} // namespace

ClearOfOff::ClearOfOff(QWidget *keep)
    : QObject(keep)
    , m_keep(keep)
{
    qApp->installEventFilter(this);
}

bool ClearOfOff::governs(const QWidget *window) const
{
    if (!m_keep || !window || !window->isWindow() || isPopup(window)
        || window->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const QWidget *main = m_keep->window();
    if (window == main)
        return false;
    const QWidget *top = window;
    while (top->parentWidget())
        top = top->parentWidget();
    return top == main || top == window;
}

void ClearOfOff::place(QWidget *window) const
{
    if (!m_keep || !m_keep->isVisible() || !window->isVisible() || !governs(window))
        return;
    const QRect kept(m_keep->mapToGlobal(QPoint(0, 0)), m_keep->size());
    // Before a window is first mapped it has no frame yet: it will have the one the main
    // window has, from the same window manager.
    QMargins margins = frameMargins(window);
    if (margins.isNull())
        margins = frameMargins(m_keep->window());
    const QRect inner = window->geometry();
    const QRect frame = inner.marginsAdded(margins);
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = m_keep->screen();
    if (!screen)
        return;
    const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect place = placeClear(screen->availableGeometry(), kept, frame, window->minimumSize() + frameExtra);
    if (place == frame)
        return;
    // The window's own rectangle, inside the frame: so a window whose frame Qt does not
    // know yet still ends with its frame where it was placed.
    window->setGeometry(place.marginsRemoved(margins));
}

QWidget *ClearOfOff::widgetOf(QWindow *window) const
{
    for (const QPointer<QWidget> &widget : m_unmapped) {
        if (widget && widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

bool ClearOfOff::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show: {
        if (!watched->isWidgetType() || watched == m_showing)
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!governs(window))
            return false;
        // The window's own handling comes first: a box takes its size and a dialog its
        // place over its parent as it is shown. Then it moves off OFF, before it appears.
        m_showing = window;
        QCoreApplication::sendEvent(window, event);
        m_showing = nullptr;
        place(window);
        m_unmapped.removeAll(nullptr);
        // Still a window of its own (not taken into the main window as it was shown).
        if (governs(window) && !m_unmapped.contains(window))
            m_unmapped.append(window);
        return true;
    }
    case QEvent::Expose:
        if (auto *handle = qobject_cast<QWindow *>(watched); handle && handle->isExposed()) {
            // On the screen at last, in the frame its window manager gave it: the frame counts.
            if (QWidget *window = widgetOf(handle)) {
                m_unmapped.removeAll(window);
                place(window);
            }
            // OFF itself on the screen for the first time: a box shown before the panel
            // (no ports at start) moves off it now.
            if (!m_keepShown && m_keep && handle == m_keep->window()->windowHandle()) {
                m_keepShown = true;
                for (QWidget *window : QApplication::topLevelWidgets())
                    place(window);
            }
        }
        return false;
    case QEvent::WindowActivate:
        // Brought forward again (its menu item, a second press of Record): off OFF, if
        // the panel has moved under it meanwhile.
        if (watched->isWidgetType() && m_keep) {
            auto *window = static_cast<QWidget *>(watched);
            const QRect kept(m_keep->mapToGlobal(QPoint(0, 0)), m_keep->size());
            if (governs(window) && window->frameGeometry().intersects(kept))
                place(window);
        }
        return false;
    default:
        return false;
    }
}

} // namespace travin
