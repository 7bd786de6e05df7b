#pragma once

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace travin::test {

// Where a person would put the pointer on a slider, worked out the way the slider's
// style lays it out.
inline QStyleOptionSlider sliderOption(const QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.maximum = slider->maximum();
    option.minimum = slider->minimum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->invertedAppearance() != (option.direction == Qt::RightToLeft);
    option.direction = Qt::LeftToRight;
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    return option;
}

inline QRect subRect(const QSlider *slider, QStyle::SubControl part)
{
    const QStyleOptionSlider option = sliderOption(slider);
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
}

inline QRect handleRect(const QSlider *slider)
{
    return subRect(slider, QStyle::SC_SliderHandle);
}

// Where the handle's left edge stands, in slider pixels, when the slider holds value.
inline int handleLeftAt(const QSlider *slider, int value)
{
    const QStyleOptionSlider option = sliderOption(slider);
    const QRect groove = subRect(slider, QStyle::SC_SliderGroove);
    const int span = groove.width() - handleRect(slider).width();
    return groove.x()
           + QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, span, option.upsideDown);
}

// A point in the track, well clear of the handle on the given side (+1 right, -1 left).
inline QPoint trackPoint(const QSlider *slider, int side)
{
    const QRect handle = handleRect(slider);
    const int x = side > 0 ? (handle.right() + slider->width()) / 2 : handle.left() / 2;
    return {x, handle.center().y()};
}

} // namespace travin::test
