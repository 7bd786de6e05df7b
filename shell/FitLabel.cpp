#include "FitLabel.h"

#include "PlainText.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace travin {

namespace {

int widthOf(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

} // namespace

QFont FitLabel::shownFont() const
{
    const int room = contentsRect().width();
    if (widthOf(font(), text()) <= room)
        return font();
    QFont shown = font();
    const bool points = shown.pointSizeF() > 0;
    const double full = points ? shown.pointSizeF() : shown.pixelSize();
    // Half-point (or one-pixel) steps, so a text only just too wide loses little.
    const double step = points ? 0.5 : 1.0;
    for (double size = full - step; size >= full * kMinScale; size -= step) {
        if (points)
            shown.setPointSizeF(size);
        else
            shown.setPixelSize(int(size));
        if (widthOf(shown, text()) <= room)
            return shown;
    }
    return font(); // cut at its own size rather than small and cut as well
}

QString FitLabel::shownText() const
{
    return QFontMetrics(shownFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void FitLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(shownFont());
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

bool FitLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (shownText() != text())
            QToolTip::showText(help->globalPos(), plainToolTip(text()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

} // namespace travin
