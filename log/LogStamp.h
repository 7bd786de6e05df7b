#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace travin {

// The locale's long time format without its time-zone name, and without the brackets
// or separator that went with it: "H:mm:ss (t)" gives "H:mm:ss", "t HH:mm:ss" gives
// "HH:mm:ss", "HH:mm:ss, t" gives "HH:mm:ss". Quoted text is left as it stands.
QString timeFormatWithoutZone(const QString &longTimeFormat);

// "<short date> <long time>" of one clock reading, as every log line starts.
QString logStamp(const QLocale &locale, const QDateTime &when);

// The same stamp, kept for the second it names: a burst of lines in one second
// formats the date and time once.
class LogStamper
{
public:
    // The stamp of one clock reading in UTF-8, followed by the blank that separates it
    // from the message. Local time is worked out only when the second changes: it is
    // the costly part.
    const QByteArray &stampAndBlank(qint64 epochMicros);

private:
    qint64 m_second = -1;
    QLocale m_locale;
    QByteArray m_stamp;
};

} // namespace travin
