#include "Grid.h"

#include <QFontInfo>
#include <QWidget>

#include <cmath>

namespace travin {

Grid::Grid(const QFont &font)
    : m_factor(std::max(1.0, QFontInfo(font).pixelSize() / kDesignPixelSize))
{
}

Grid::Grid(double factor)
    : m_factor(std::max(1.0, factor))
{
}

int Grid::operator()(int design) const
{
    return int(std::lround(design * m_factor));
}

QSize Grid::size(int width, int height) const
{
    return {(*this)(width), (*this)(height)};
}

QRect Grid::rect(int left, int top, int width, int height) const
{
    const int l = (*this)(left);
    const int t = (*this)(top);
    return {l, t, (*this)(left + width) - l, (*this)(top + height) - t};
}

void Grid::place(QWidget *widget, int left, int top, int width, int height) const
{
    widget->setGeometry(rect(left, top, width, height));
}

} // namespace travin
