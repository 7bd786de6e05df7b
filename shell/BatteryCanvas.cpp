#include "BatteryCanvas.h"

#include "Battery.h"
#include "Pictures.h"

namespace travin {

BatteryCanvas::BatteryCanvas(QWidget *parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void BatteryCanvas::showReading(int reading)
{
    const char *band = batteryPictureName(reading);
    const qreal ratio = devicePixelRatioF();
    // Most readings fall in the band already shown; drawing its picture again would
    // change nothing and costs more than the rest of the reply.
    if (m_shown && qstrcmp(band, m_shown) == 0 && ratio == m_ratio)
        return;
    const QString name = QString::fromLatin1(band);
    const QIcon picture = Pictures::instance().picture(name);
    setPixmap(picture.isNull() ? QPixmap() : picture.pixmap(size(), ratio));
    setProperty("picture", name);
    setAccessibleDescription(Pictures::description(name));
    m_shown = band;
    m_ratio = ratio;
}

} // namespace travin
