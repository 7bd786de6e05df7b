#pragma once

#include <QLabel>

namespace travin {

// The battery's canvas: a transparent label that shows the picture of the band a
// battery reading falls in, with that picture's name in its "picture" property and
// what it shows in words as its accessible description.
class BatteryCanvas : public QLabel
{
    Q_OBJECT

public:
    explicit BatteryCanvas(QWidget *parent = nullptr);

    void showReading(int reading);

private:
    const char *m_shown = nullptr; // the band whose picture is drawn
    qreal m_ratio = 0;             // and the pixel ratio it was drawn for
};

} // namespace travin
