#include "LevelSlider.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace travin {

namespace {

// A press in the track pages on every platform style, never sets the value under the
// pointer: a level must not jump.
class PageClickStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::NoButton;
        if (hint == SH_Slider_PageSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *pageClickStyle()
{
    // Shared by every slider and kept until the application ends, so it outlives them.
    static QPointer<QStyle> style;
    if (!style) {
        style = new PageClickStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

constexpr int kEighthsPerNotch = 120;

bool movesSlider(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

LevelSlider::LevelSlider(Kind kind, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
    , m_kind(kind)
{
    setStyle(pageClickStyle());
    setTracking(false); // a drag reports its value on release only
}

void LevelSlider::setUnitValue(int unitValue)
{
    if (!isSliderDown()) {
        setValue(unitValue);
        return;
    }
    const int hand = sliderPosition();
    if (unitValue != value())
        setValue(unitValue);
    setSliderPosition(hand);
}

void LevelSlider::letGo()
{
    endPress(true);
}

void LevelSlider::endPress(bool ignoreRest)
{
    if (!m_held)
        return;
    m_held = false;
    m_ignoring = ignoreRest;
    setRepeatAction(SliderNoAction);
    // Back to the value first, so that ending the press below finds nothing to report.
    setSliderPosition(value());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), mapToGlobal(QPointF()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QSlider::mouseReleaseEvent(&release);
}

bool LevelSlider::ignoringPress()
{
    // The release of a let-go press can be lost (the grab taken elsewhere): once the
    // button is up, the press is over whatever became of its release.
    if (m_ignoring && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        m_ignoring = false;
    return m_ignoring;
}

void LevelSlider::mousePressEvent(QMouseEvent *event)
{
    if (m_ignoring) {
        if (event->buttons() != event->button()) {
            event->accept(); // another button while the let-go press still holds
            return;
        }
        m_ignoring = false; // its release never came (the grab was lost): a fresh press
    }
    m_wheelEighths = 0;
    QSlider::mousePressEvent(event);
    if (!event->isAccepted())
        return;
    m_held = true;
    // The base class has paged once and would page again every 50 ms while the button
    // stays down, until the thumb reaches the pointer.
    setRepeatAction(SliderNoAction);
}

void LevelSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_ignoring) {
        event->accept();
        return;
    }
    QSlider::mouseMoveEvent(event);
}

void LevelSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_ignoring) {
        event->accept();
        if (event->buttons() == Qt::NoButton)
            m_ignoring = false;
        return;
    }
    if (event->buttons() == Qt::NoButton)
        m_held = false;
    QSlider::mouseReleaseEvent(event);
}

void LevelSlider::wheelEvent(QWheelEvent *event)
{
    // Taken here in every case: the wheel over a slider scrolls nothing behind it.
    event->accept();
    if (m_held || ignoringPress())
        return;
    if (event->phase() == Qt::ScrollBegin)
        m_wheelEighths = 0;
    const QPoint angle = event->angleDelta();
    // A wheel tilted to the right reports a negative x: it moves the slider up, as Qt's does.
    int delta = angle.y() != 0 ? angle.y() : -angle.x();
    if (event->inverted())
        delta = -delta;
    if (delta == 0)
        return;
    // Turning the other way starts a new notch.
    if (m_wheelEighths != 0 && (delta > 0) != (m_wheelEighths > 0))
        m_wheelEighths = 0;
    m_wheelEighths += delta;
    const int notches = m_wheelEighths / kEighthsPerNotch;
    if (notches == 0)
        return;
    m_wheelEighths -= notches * kEighthsPerNotch;
    // One change, so one report, however many notches this event carried.
    setSliderPosition(value() + notches * singleStep());
    triggerAction(SliderMove);
}

void LevelSlider::keyPressEvent(QKeyEvent *event)
{
    const bool level = m_kind == Kind::Level;
    const bool refused = level && (event->key() == Qt::Key_End || event->isAutoRepeat());
    if (movesSlider(event->key()) && (refused || m_held || ignoringPress())) {
        event->accept();
        return;
    }
    QSlider::keyPressEvent(event);
}

void LevelSlider::changeEvent(QEvent *event)
{
    // A disabled widget gets no mouse events: the release of a press in progress would
    // never arrive, and the slider would stay down under no hand.
    if (event->type() == QEvent::EnabledChange) {
        endPress(false);
        // Whatever happened to the press while disabled, this slider saw none of it.
        if (isEnabled())
            m_ignoring = false;
    }
    QSlider::changeEvent(event);
}

void LevelSlider::hideEvent(QHideEvent *event)
{
    // A thumb that goes out of sight (the mode has no D) is no longer under the hand.
    endPress(false);
    QSlider::hideEvent(event);
}

void LevelSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);

    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setBrush(Qt::NoBrush);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    painter.drawRect(handle.adjusted(0, 0, -1, -1));
    if (tickPosition() == NoTicks || tickInterval() <= 0 || orientation() != Qt::Horizontal)
        return;
    // Where the middle of the thumb stands at each tick's value.
    const int length = handle.width();
    const int span = option.rect.width() - length;
    const int top = tickPosition() == TicksAbove ? 0 : handle.bottom() + 2;
    const int bottom = tickPosition() == TicksAbove ? handle.top() - 2 : height() - 1;
    if (bottom < top)
        return;
    for (int value = minimum(); value <= maximum(); value += tickInterval()) {
        const int x = option.rect.x() + length / 2
                      + QStyle::sliderPositionFromValue(minimum(), maximum(), value, span, option.upsideDown);
        painter.drawLine(x, top, x, bottom);
    }
}

} // namespace travin
