#include "StatusReply.h"

#include <QCoreApplication>

#include <array>
#include <limits>

namespace travin {

int leadingNumber(QByteArrayView field)
{
    qsizetype i = 0;
    const qsizetype n = field.size();
    while (i < n && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    constexpr qint64 limit = std::numeric_limits<int>::max();
    qint64 value = 0;
    for (; i < n && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > limit) {
            value = limit + (negative ? 1 : 0);
            break;
        }
    }
    return int(negative ? -value : value);
}

QString levelText(int level)
{
    if (level == 100)
        return QCoreApplication::translate("StatusReply", "MAX");
    if (level >= 1 && level <= 99)
        return QString::number(level) + QLatin1Char('%');
    return QCoreApplication::translate("StatusReply", "OFF");
}

QString Clean(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() >= 32 && ch.unicode() <= 126)
            out.append(ch);
    }
    return out;
}

std::optional<StatusReply> parseStatusReply(const QByteArray &line)
{
    // Views into the line, not copies: a reply comes in every poll, several a second
    // while a slider moves.
    std::array<QByteArrayView, 9> fields;
    qsizetype count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != ':')
            continue;
        if (count == qsizetype(fields.size()))
            return std::nullopt;
        fields[std::size_t(count++)] = QByteArrayView(line).sliced(start, i - start);
        start = i + 1;
    }
    if (count != qsizetype(fields.size()))
        return std::nullopt;
    StatusReply reply;
    reply.battery = leadingNumber(fields[0]);
    reply.levelA = halve(leadingNumber(fields[1]));
    reply.levelB = halve(leadingNumber(fields[2]));
    reply.c = halve(leadingNumber(fields[3]));
    reply.d = halve(leadingNumber(fields[4]));
    reply.mode = leadingNumber(fields[5]);
    reply.high = fields[6].compare("H", Qt::CaseInsensitive) == 0;
    // Bytes, one character each: whatever is not printable ASCII is dropped by Clean.
    reply.version = Clean(QString::fromLatin1(fields[8]));
    return reply;
}

} // namespace travin
