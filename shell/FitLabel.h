#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace travin {

// A one-line label in a fixed place that never cuts its text off unseen: a text too
// wide for it is drawn in a smaller font, down to kMinScale of the label's own; one
// that does not fit even then ends in "…" at the label's own size, with the whole text
// in a tooltip. text() stays the text set.
class FitLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr double kMinScale = 0.75;

    using QLabel::QLabel;

    // The font and the text as drawn.
    QFont shownFont() const;
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

} // namespace travin
