#include "HexShow.h"

namespace travin {

QString HexShow(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        // C0, DEL and C1 control codes show as their number; everything printable stays.
        if (code < 32 || (code >= 127 && code < 160)) {
            out.append(QLatin1Char('x'));
            out.append(QString::number(ch.unicode()));
        } else {
            out.append(ch);
        }
    }
    return out;
}

} // namespace travin
