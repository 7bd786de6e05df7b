#include "HexShow.h"
#include "LogStamp.h"

#include <QRegularExpression>
#include <QtTest>

using namespace travin;

// What a log line shows: control characters made visible, and the date and time that
// start every line, in every locale Qt knows.
class TestLogStamp : public QObject
{
    Q_OBJECT

private slots:
    void hexShow_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("carriage return") << QStringLiteral("abc\r") << QStringLiteral("abcx13");
        QTest::newRow("crlf at end") << QStringLiteral("K\r\n") << QStringLiteral("Kx13x10");
        QTest::newRow("nul") << QString(QChar(0)) << QStringLiteral("x0");
        QTest::newRow("30 and 31") << (QString(QChar(30)) + QChar(31)) << QStringLiteral("x30x31");
        QTest::newRow("del") << QStringLiteral("a\x7f") << QStringLiteral("ax127");
        QTest::newRow("C1 ends") << (QString(QChar(128)) + QChar(159)) << QStringLiteral("x128x159");
        QTest::newRow("printable kept") << QStringLiteral(" ~\u00a0\u00e9\u20ac") << QStringLiteral(" ~\u00a0\u00e9\u20ac");
        QTest::newRow("empty") << QString() << QString();
    }
    void hexShow()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(HexShow(in), out);
    }

    void zoneRemoved_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "HH:mm:ss t" << "HH:mm:ss";
        QTest::newRow("in brackets") << "H:mm:ss (t)" << "H:mm:ss";
        QTest::newRow("square, no blank") << "APh:mm:ss [t]" << "APh:mm:ss";
        QTest::newRow("first") << "t HH:mm:ss" << "HH:mm:ss";
        QTest::newRow("after a comma") << "h:mm:ss AP, t" << "h:mm:ss AP";
        QTest::newRow("quoted kept") << "'Klock' H.mm:ss (t)" << "'Klock' H.mm:ss";
        QTest::newRow("quoted t and dot kept") << "H:mm:ss 'ч'. t" << "H:mm:ss 'ч'.";
        QTest::newRow("quoted quote") << "HH 'o''clock' mm:ss t" << "HH 'o''clock' mm:ss";
        QTest::newRow("long zone name") << "HH:mm:ss tttt" << "HH:mm:ss";
        QTest::newRow("in the middle") << "h:mm:ss t AP" << "h:mm:ss AP";
        QTest::newRow("no zone") << "HH:mm:ss" << "HH:mm:ss";
    }
    void zoneRemoved()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(timeFormatWithoutZone(format), expected);
    }

    // No empty brackets, no doubled or dangling blanks and separators, seconds shown:
    // in every locale, for a time of day whose fields all differ.
    void everyLocale()
    {
        const QDateTime when(QDate(2026, 12, 17), QTime(13, 4, 5));
        static const QRegularExpression empty(QStringLiteral("[(\\[]\\s*[)\\]]"));
        static const QRegularExpression stray(QStringLiteral("^[\\s,;:.]|[\\s,;:]$|\\s\\s|\\s[,;]"));
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        QVERIFY(locales.size() > 300);
        QStringList faults;
        for (const QLocale &locale : locales) {
            const QString time = locale.toString(when.time(), timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
            const QString zoneName = locale.toString(when, QStringLiteral("t"));
            const QString seconds = locale.toString(5); // in the locale's digits
            const QString stamp = logStamp(locale, when);
            if (time.contains(empty) || time.contains(stray) || time.contains(zoneName) || !time.contains(seconds)
                || stamp != locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time)
                faults << locale.name() + QStringLiteral(": [") + stamp + QLatin1Char(']');
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void stamperKeepsTheSecond()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        LogStamper stamper;
        const qint64 t0 = QDateTime(QDate(2026, 12, 17), QTime(13, 4, 5, 10)).toMSecsSinceEpoch() * 1000;
        QCOMPARE(stamper.stampAndBlank(t0), QByteArray("17.12.26 13:04:05 "));
        QCOMPARE(stamper.stampAndBlank(t0 + 989'999), QByteArray("17.12.26 13:04:05 "));
        QCOMPARE(stamper.stampAndBlank(t0 + 990'000), QByteArray("17.12.26 13:04:06 "));
        QCOMPARE(stamper.stampAndBlank(t0 - 10'001), QByteArray("17.12.26 13:04:04 "));
        // A change of locale is seen at once, within the same second.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QByteArray english = stamper.stampAndBlank(t0 - 10'001);
        QCOMPARE(english, logStamp(QLocale(), QDateTime::fromMSecsSinceEpoch(t0 / 1000 - 11)).toUtf8() + ' ');
        QVERIFY(english.startsWith("12/17/26 1:04:04"));
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_MAIN(TestLogStamp)
#include "tst_logstamp.moc"
