#include "FocusRing.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>

namespace travin {

void showFocusRing(QWidget *window)
{
    auto *ring = new QFocusFrame(window);
    ring->setObjectName(QStringLiteral("FocusRing"));
    QPalette palette = ring->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::Highlight));
    ring->setPalette(palette);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(qApp, &QApplication::focusChanged, ring, [ring, window](QWidget *, QWidget *now) {
        const bool framed = now && now->window() == window
                            && (qobject_cast<QAbstractSlider *>(now) || qobject_cast<QAbstractButton *>(now)
                                || qobject_cast<QComboBox *>(now));
        ring->setWidget(framed ? now : nullptr);
    });
}

} // namespace travin
