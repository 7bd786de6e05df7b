#include "ActTracker.h"

#include "SessionCore.h"

#include "LoopWatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace travin {

ActTracker::ActTracker(SessionCore &core, QPushButton &offButton, std::function<void()> off, QMenuBar *menuBar)
    : m_core(core)
    , m_offButton(offButton)
    , m_off(std::move(off))
    , m_menuBar(menuBar)
    , m_latest(core.epoch())
{
    qApp->installEventFilter(this);
    // A key pressed in a window that closes on it (Escape in a box or a pop-up) is let go
    // of in another window, or nowhere: its release may never come. A key still held when
    // the keyboard moves on is one we never saw pressed, so its next press is a new one.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        m_heldKeys.clear();
        m_released = {};
    });
}

ActTracker::~ActTracker()
{
    qApp->removeEventFilter(this);
}

bool ActTracker::stale(quint64 act) const
{
    return act < m_core.epoch();
}

void ActTracker::noteStamp(Stamps &s, quint32 stamp, qint64 nowMs)
{
    const quint32 sample = quint32(nowMs) - stamp;
    if (!s.any) {
        s.any = true;
        s.newest = stamp;
        s.offset = sample;
        s.offsetAtMs = nowMs;
        return;
    }
    if (qint32(stamp - s.newest) > 0)
        s.newest = stamp;
    // The smallest delay seen, allowed to grow by a thousandth of the time since (two
    // clocks that drift apart), never by a stall's worth.
    const qint64 since = nowMs - s.offsetAtMs;
    const quint32 allowed = s.offset + quint32(std::clamp<qint64>(since / 1000, 0, 1000));
    s.offset = qint32(sample - allowed) < 0 ? sample : allowed;
    s.offsetAtMs = nowMs;
}

bool ActTracker::madeBefore(quint64 stamp, Device device)
{
    LoopWatch &watch = m_core.link().loopWatch();
    // A stall first noticed by this event goes through OFF now, before the event is judged.
    watch.check();
    Stamps &s = m_stamps[int(device)];
    m_judged = &s;
    // The first of its kind: the other kind's relation of the clocks stands in (one window
    // system stamps both on one clock).
    const Stamps &other = m_stamps[device == Device::Keyboard ? int(Device::Pointer) : int(Device::Keyboard)];
    if (!s.any && other.any && stamp != 0) {
        s.offset = other.offset;
        s.offsetAtMs = other.offsetAtMs;
        s.newest = quint32(stamp) - 1;
        s.any = true;
    }
    if (s.epoch != m_core.epoch()) {
        s.epoch = m_core.epoch();
        s.horizonSet = s.any;
        s.horizon = s.newest;
    }
    if (stamp == 0)
        return false;
    const quint32 time = quint32(stamp);
    const qint64 now = watch.monotonicMs();
    bool beforeOff = s.horizonSet && qint32(time - s.horizon) <= 0;
    bool inStall = false;
    if (!beforeOff && s.any && watch.resumedAtMs() >= 0) {
        // How long ago it was made, on this thread's clock.
        const qint64 age = qint32(quint32(now) - time - s.offset);
        inStall = now - age < watch.resumedAtMs();
    }
    noteStamp(s, time, now);
    m_verdict = inStall ? Verdict::InStall : beforeOff ? Verdict::BeforeOff : Verdict::Now;
    return beforeOff || inStall;
}

bool ActTracker::dropped()
{
    Stamps &s = *m_judged;
    const quint64 gap = m_core.link().loopWatch().gapCount();
    if (m_verdict == Verdict::InStall && m_toldGap != gap) {
        m_toldGap = gap;
        m_core.log(QStringLiteral("Dropped what was pressed while Travin 3 did not respond"));
    } else if (m_verdict == Verdict::BeforeOff && m_toldEpoch != s.epoch) {
        m_toldEpoch = s.epoch;
        m_core.log(QStringLiteral("Dropped what was pressed before OFF"));
    }
    return true;
}

bool ActTracker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        m_inFlight = {};
        return mouseEvent(watched, static_cast<QMouseEvent *>(event));
    case QEvent::Wheel: {
        m_inFlight = {};
        auto *wheel = static_cast<QWheelEvent *>(event);
        // One notch reaches the window, then the widget and maybe its parents: judged once.
        if (wheel->timestamp() == 0 || wheel->timestamp() != m_wheelTime) {
            m_wheelTime = wheel->timestamp();
            m_wheelDropped = madeBefore(wheel->timestamp(), Device::Pointer) && dropped();
        }
        m_latest = m_wheelDropped ? 0 : m_core.epoch();
        if (m_wheelDropped)
            event->accept();
        return m_wheelDropped;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (m_redirecting)
            return false;
        return keyEvent(watched, static_cast<QKeyEvent *>(event));
    case QEvent::Timer:
        // The event loop has turned: no key event is still on its way.
        m_inFlight = {};
        return false;
    case QEvent::ApplicationStateChange:
        // Keys let go of while another program had the keyboard send us no release.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
            m_heldKeys.clear();
            m_inFlight = {};
        }
        return false;
    default:
        return false;
    }
}

bool ActTracker::mouseEvent(QObject *watched, QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // One press reaches the window, then the widget, then maybe its parents; a double
        // click's second press comes again as a double click. Same time, same button.
        const bool samePress =
            m_pressSeen && event->timestamp() == m_pressTime && event->button() == m_pressButton;
        if (samePress) {
            m_latest = m_mouseAct;
            return m_pressDropped;
        }
        m_pressSeen = true;
        m_pressTime = event->timestamp();
        m_pressButton = event->button();
        const bool first = (event->buttons() & ~event->button()) == Qt::NoButton;
        // Made before an OFF or during a stall: it never reaches a control. A press on
        // OFF itself always does.
        if (madeBefore(event->timestamp(), Device::Pointer) && !onOffButton(watched, *event)) {
            dropped();
            m_pressDropped = true;
            m_mouseAct = 0;
            m_latest = 0;
            return true;
        }
        if (first)
            m_pressDropped = false;
        // A second button while one is down belongs to the first one's act.
        if (first)
            m_mouseAct = m_core.epoch();
        m_latest = m_mouseAct;
        if (m_pressDropped)
            return true;
        return offThroughPopup(*event);
    }
    case QEvent::MouseMove:
        if (event->buttons() != Qt::NoButton) { // hovering asks for nothing
            m_latest = m_mouseAct;
            return m_pressDropped;
        }
        return false;
    default: // release
        m_latest = m_mouseAct;
        if (stale(m_mouseAct))
            disarm(watched);
        if (event->buttons() == Qt::NoButton) {
            m_pressSeen = false;
            m_pressDropped = false;
        }
        return false;
    }
}

namespace {

// The accessibility bridge holds back every key press and release that comes to a window
// while an AT-SPI listener runs, and posts a copy of it to that window once the listeners
// have let it pass: not spontaneous, without a time.
bool isHeldBackCopy(const QObject *watched, const QKeyEvent *event)
{
    return !event->spontaneous() && event->timestamp() == 0 && event->type() != QEvent::ShortcutOverride
           && watched->isWindowType();
}

// Key events the bridge may still deliver again; older ones were kept by a listener.
constexpr qsizetype kMaxPassed = 32;

// The physical key, as far as the window system tells it: a key's press and release may
// carry different key codes (Shift+Tab is pressed as Backtab and, once Shift is let go
// first, released as Tab), and a key held down stays held until that key comes up.
int physicalKey(const QKeyEvent *event)
{
    constexpr int kScanCode = 0x40000000; // apart from Qt's key codes
    return event->nativeScanCode() != 0 ? int(kScanCode | (event->nativeScanCode() & 0xffffff)) : event->key();
}

} // namespace

bool ActTracker::keyEvent(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    if (event->spontaneous()) {
        // The bridge puts its filter first whenever a listener comes; ours goes back in
        // front, so that every key is seen (and Escape is OFF) before it can be held back.
        qApp->installEventFilter(this);
        if (m_inFlight.copy)
            m_inFlight = {};
    }
    if (isHeldBackCopy(watched, event))
        return copiedKey(watched, event);
    if (m_inFlight.copy && m_inFlight.key == key && !event->spontaneous() && event->timestamp() == 0) {
        // The copy on its way from the window to the widget, through the shortcuts again.
        m_inFlight.phase = event->type();
        m_latest = m_inFlight.act;
        if (event->type() == QEvent::KeyRelease && stale(m_latest))
            disarm(watched);
        if (m_inFlight.swallow) {
            event->accept();
            return true;
        }
        return false;
    }

    const bool eaten = judgeKey(watched, event);
    if (event->spontaneous() && event->type() != QEvent::ShortcutOverride) {
        if (watched->isWindowType()) {
            if (!eaten) {
                if (m_passed.size() >= kMaxPassed)
                    m_passed.removeFirst();
                m_passed.append({event->type(), key, m_latest,
                                 event->type() == QEvent::KeyPress && m_inFlight.repeat});
            }
        } else {
            // It reached the widget: not held back.
            for (qsizetype i = m_passed.size() - 1; i >= 0; --i) {
                if (m_passed.at(i).type == event->type() && m_passed.at(i).key == key) {
                    m_passed.removeAt(i);
                    break;
                }
            }
        }
    }
    return eaten;
}

bool ActTracker::copiedKey(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    qsizetype found = -1;
    for (qsizetype i = 0; i < m_passed.size() && found < 0; ++i) {
        if (m_passed.at(i).type == event->type() && m_passed.at(i).key == key)
            found = i;
    }
    if (found < 0) {
        // Its original went by before the tracker was in front: judged as it comes.
        const bool eaten = judgeKey(watched, event);
        m_inFlight.copy = true;
        m_inFlight.key = key;
        m_inFlight.act = m_latest;
        return eaten;
    }
    const Passed original = m_passed.at(found);
    m_passed.remove(0, found + 1);
    m_inFlight = {};
    m_inFlight.key = key;
    m_inFlight.phase = event->type();
    m_inFlight.copy = true;
    m_inFlight.repeat = original.repeat;
    m_inFlight.act = original.act;
    m_latest = original.act;
    // A repeat still acts only within its press's act and on the control it was pressed on.
    if (original.repeat
        && (stale(original.act) || m_keyTargets.value(physicalKey(event)) != QApplication::focusWidget())) {
        m_inFlight.swallow = true;
        event->accept();
        return true;
    }
    return false;
}

bool ActTracker::judgeKey(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    const int physical = physicalKey(event);
    const auto swallow = [event] {
        event->accept(); // also keeps a swallowed key from matching a shortcut
        return true;
    };

    if (event->type() == QEvent::KeyRelease) {
        if (event->isAutoRepeat()) {
            const auto held = m_heldKeys.constFind(physical);
            return held == m_heldKeys.cend() || stale(*held) ? swallow() : false;
        }
        const bool swallowed = m_inFlight.key == key && m_inFlight.swallow;
        m_inFlight = {};
        const auto held = m_heldKeys.constFind(physical);
        if (held != m_heldKeys.cend()) {
            m_latest = *held;
            m_released = {physical, event->timestamp(), *held};
            m_heldKeys.erase(held);
        }
        if (stale(m_latest))
            disarm(watched);
        return swallowed ? swallow() : false;
    }

    // One key event is seen several times: as a shortcut override (passed on to the
    // parents), then as the press, by the window and then the widget and its parents. The
    // next event of a key starts again with an override, or with a press to a window.
    const bool sameEvent = m_inFlight.key == key
                           && (event->type() == QEvent::ShortcutOverride
                                   ? m_inFlight.phase == QEvent::ShortcutOverride
                                   : m_inFlight.phase == QEvent::ShortcutOverride || !watched->isWindowType());
    m_inFlight.phase = event->type();
    if (!sameEvent || event->isAutoRepeat()) {
        m_inFlight.key = key;
        m_inFlight.swallow = false;
        // X servers send a held key's repeats unmarked at times: as presses without
        // releases, or as a release and a press at the same moment.
        const bool pair = m_released.key == physical && m_released.time != 0 && m_released.time == event->timestamp();
        if (pair)
            m_heldKeys.insert(physical, m_released.act);
        m_inFlight.repeat = event->isAutoRepeat() || pair || m_heldKeys.contains(physical);
        if (key == Qt::Key_Escape)
            m_core.link().loopWatch().check(); // a stall's own OFF first
        else if (!m_inFlight.repeat && madeBefore(event->timestamp(), Device::Keyboard)) {
            // Made before an OFF or during a stall: dropped, and so are its repeats.
            dropped();
            m_latest = 0;
            m_heldKeys.insert(physical, 0);
            m_keyTargets.insert(physical, QApplication::focusWidget());
            m_inFlight.swallow = true;
            return swallow();
        }
        if (!m_inFlight.repeat) {
            m_latest = m_core.epoch();
            m_heldKeys.insert(physical, m_latest);
            m_keyTargets.insert(physical, QApplication::focusWidget());
            if (key == Qt::Key_Escape && escape()) {
                m_inFlight.swallow = true;
                return swallow();
            }
            return false;
        }
    }
    if (!m_inFlight.repeat) {
        m_latest = m_heldKeys.value(physical, m_latest);
        return m_inFlight.swallow ? swallow() : false;
    }

    const auto held = m_heldKeys.constFind(physical);
    // A repeat whose first press came before the OFF, or that we never saw pressed, or
    // whose first press went to another control.
    if (held == m_heldKeys.cend() || stale(*held) || m_keyTargets.value(physical) != QApplication::focusWidget())
        return swallow();
    m_latest = *held;
    if (event->isAutoRepeat())
        return false;
    // Passed on marked as the repeat it is, so that every widget can tell.
    QKeyEvent repeat(event->type(), key, event->modifiers(), event->nativeScanCode(), event->nativeVirtualKey(),
                     event->nativeModifiers(), event->text(), true, event->count());
    repeat.setTimestamp(event->timestamp());
    repeat.setAccepted(event->isAccepted());
    m_redirecting = true;
    QCoreApplication::sendEvent(watched, &repeat);
    m_redirecting = false;
    event->setAccepted(repeat.isAccepted());
    return true;
}

bool ActTracker::escape()
{
    m_off();
    if (!QApplication::activePopupWidget())
        return false; // the window, box or dialog closes with Escape as it always does
    closePopupsAndMenus();
    return true;
}

bool ActTracker::onOffButton(const QObject *watched, const QMouseEvent &event) const
{
    const QPushButton *off = &m_offButton;
    if (watched == off)
        return true;
    if (!off->isVisible() || !off->isEnabled())
        return false;
    const QPoint global = event.globalPosition().toPoint();
    return off->rect().contains(off->mapFromGlobal(global)) && QApplication::widgetAt(global) == off;
}

bool ActTracker::offThroughPopup(const QMouseEvent &event)
{
    if (!QApplication::activePopupWidget())
        return false;
    QPushButton *off = &m_offButton;
    if (!off->isVisible() || !off->isEnabled())
        return false;
    const QPoint global = event.globalPosition().toPoint();
    if (!off->rect().contains(off->mapFromGlobal(global)))
        return false;
    // A pop-up or another window lying over the button there takes the click itself.
    const QWidget *top = QApplication::widgetAt(global);
    if (top && top != off && !off->isAncestorOf(top))
        return false;
    closePopupsAndMenus();
    m_off();
    return true;
}

void ActTracker::closePopupsAndMenus()
{
    // Bounded, in case a pop-up refuses to close.
    for (int i = 0; i < 16; ++i) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        if (!popup->close())
            popup->hide();
    }
    // A menu bar entered from the keyboard keeps it until it is told to let go.
    QMenuBar *bar = m_menuBar;
    if (bar && bar->hasFocus()) {
        QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        m_redirecting = true;
        QCoreApplication::sendEvent(bar, &leave);
        m_redirecting = false;
    }
}

void ActTracker::disarm(QObject *watched) const
{
    // Pressed before the OFF: the release must not click it.
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (button && button != &m_offButton && button->isDown())
        button->setDown(false);
}

} // namespace travin
