#include "LogStamp.h"

#include <QRegularExpression>

namespace travin {

namespace {

// Splits a format into unquoted pieces (fields and punctuation) and quoted literals,
// so only the unquoted pieces are edited.
struct Piece
{
    QString text;
    bool quoted;
};

QList<Piece> splitQuoted(const QString &format)
{
    QList<Piece> pieces;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format.at(i);
        if (ch == QLatin1Char('\'')) {
            if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('\'')) {
                current += QStringLiteral("''"); // a quote written as two, inside or outside quotes
                ++i;
                continue;
            }
            if (quoted) {
                pieces.append({current + ch, true});
                current.clear();
            } else {
                if (!current.isEmpty())
                    pieces.append({current, false});
                current = ch;
            }
            quoted = !quoted;
            continue;
        }
        current += ch;
    }
    if (!current.isEmpty())
        pieces.append({current, quoted});
    return pieces;
}

} // namespace

QString timeFormatWithoutZone(const QString &longTimeFormat)
{
    static const QRegularExpression zone(QStringLiteral("t+"));
    static const QRegularExpression emptyBrackets(QStringLiteral("\\s*[(\\[]\\s*[)\\]]"));
    static const QRegularExpression blanks(QStringLiteral("\\s{2,}"));
    static const QRegularExpression leading(QStringLiteral("^[\\s,;]+"));
    static const QRegularExpression trailing(QStringLiteral("[\\s,;]+$"));

    QList<Piece> pieces = splitQuoted(longTimeFormat);
    for (Piece &piece : pieces) {
        if (piece.quoted)
            continue;
        piece.text.remove(zone);
        piece.text.remove(emptyBrackets);
        piece.text.replace(blanks, QStringLiteral(" "));
    }
    // What stood between the zone and the edge of the format is left without a purpose.
    if (!pieces.isEmpty() && !pieces.constFirst().quoted)
        pieces.first().text.remove(leading);
    if (!pieces.isEmpty() && !pieces.constLast().quoted)
        pieces.last().text.remove(trailing);
    QString result;
    for (const Piece &piece : pieces)
        result += piece.text;
    return result;
}

QString logStamp(const QLocale &locale, const QDateTime &when)
{
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

const QByteArray &LogStamper::stampAndBlank(qint64 epochMicros)
{
    const qint64 millis = epochMicros >= 0 ? epochMicros / 1000 : -((-epochMicros + 999) / 1000);
    const qint64 second = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    const QLocale locale;
    if (second != m_second || locale != m_locale) {
        m_second = second;
        m_locale = locale;
        m_stamp = logStamp(locale, QDateTime::fromMSecsSinceEpoch(millis)).toUtf8() + ' ';
    }
    return m_stamp;
}

} // namespace travin
