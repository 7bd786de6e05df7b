#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace travin {

// The windows keep the design's fixed arrangement, whose texts just fit a desktop font
// of 9 pt at 96 dpi (12 pixels). With a larger desktop font every length of that
// arrangement grows by the same factor (the font's pixel size over 12), so each text
// keeps the room the design gave it and nothing moves onto anything else; a smaller
// font keeps the design as drawn. Edges are rounded one by one, so controls that touched
// still touch.
class Grid
{
public:
    static constexpr double kDesignPixelSize = 12.0;

    explicit Grid(const QFont &font);
    explicit Grid(double factor);

    // A design length (or position), scaled.
    int operator()(int design) const;
    QSize size(int width, int height) const;
    QRect rect(int left, int top, int width, int height) const;
    // Sets the widget's geometry from design coordinates given from its parent's top left.
    void place(QWidget *widget, int left, int top, int width, int height) const;

private:
    double m_factor;
};

} // namespace travin
