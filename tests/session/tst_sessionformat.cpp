#include "SessionFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QLocale>
#include <QTest>

#include <clocale>
#include <limits>

using namespace travin;

namespace {
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
}

class TestSessionFormat : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void recordsWorkedExample_data();
    void recordsWorkedExample();
    void waitHundredths_data();
    void waitHundredths();
    void nextLastEntry_data();
    void nextLastEntry();
    void formatWait_data();
    void formatWait();
    void waitMillis_data();
    void waitMillis();
    void timerWaitMs_data();
    void timerWaitMs();
    void countSession_data();
    void countSession();
    void showTime_data();
    void showTime();
    void displayAndCommand_data();
    void displayAndCommand();
    void suggestedName_data();
    void suggestedName();
};

// Writer, reader and duration must not follow a locale's decimal comma.
void useLocale(const QString &name)
{
    QLocale::setDefault(QLocale(name));
    const QByteArray c = name == u"C" ? QByteArray("C") : name.toLatin1() + ".UTF-8";
    std::setlocale(LC_ALL, c.constData()); // may be missing; QLocale's default still changes
}

void TestSessionFormat::cleanup()
{
    useLocale(QStringLiteral("C"));
}

void TestSessionFormat::recordsWorkedExample_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << QStringLiteral("C");
    QTest::newRow("de_DE") << QStringLiteral("de_DE");
}

// The recorder's loop, fed with microsecond clock readings, then read back.
void TestSessionFormat::recordsWorkedExample()
{
    QFETCH(QString, locale);
    useLocale(locale);
    struct Sent
    {
        qint64 micros;
        const char *command;
        const char *line; // nullptr: nothing written
        qint64 lastEntryAfter;
    };
    const Sent sent[] = {
        {1000004000, "K", "0.01 K", 1000010000},
        {1002372000, "A25", "2.37 A25", 1002380000},
        {1003905000, "B40", "1.53 B40", 1003910000},
        {1004100000, "V", nullptr, 1003910000},
        {1005000000, "v", nullptr, 1003910000},
        {1011246800, "H", "7.34 H", 1011250000},
        {1031503000, "A0", "20.26 A0", 1031510000},
        {1040002100, "K", "8.5 K", 1040010000},
    };

    qint64 lastEntry = 1000000000;
    QStringList written;
    for (const Sent &s : sent) {
        const QString command = QString::fromLatin1(s.command);
        if (isPollCommand(command)) {
            QVERIFY2(!s.line, s.command);
        } else {
            const QString line = sessionLine(travin::waitHundredths(lastEntry, s.micros), command);
            QCOMPARE(line, QString::fromLatin1(s.line));
            written << line;
            lastEntry = travin::nextLastEntry(s.micros);
        }
        QCOMPARE(lastEntry, s.lastEntryAfter);
    }
    QCOMPARE(written.size(), 6);
    QVERIFY(isValidSession(written));
    QByteArray file;
    for (const QString &line : written) {
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(appendSessionLine(device, line).ok);
    }
    QBuffer device(&file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QCOMPARE(readSession(device).lines, written);
    QList<qint64> waits;
    for (const QString &line : written)
        waits << travin::waitMillis(line);
    QCOMPARE(waits, (QList<qint64>{10, 2370, 1530, 7340, 20260, 8500}));
    // The waits add up to 40.01 s.
    QCOMPARE(CountSession(written), 40);
    QCOMPARE(travin::showTime(CountSession(written)), QStringLiteral("00:00:40"));
}

void TestSessionFormat::waitHundredths_data()
{
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("hundredths");
    QTest::newRow("same instant") << qint64(5000) << qint64(5000) << qint64(0);
    QTest::newRow("1 us") << qint64(0) << qint64(1) << qint64(1);
    QTest::newRow("exactly 10 ms") << qint64(0) << qint64(10000) << qint64(1);
    QTest::newRow("just over 10 ms") << qint64(0) << qint64(10001) << qint64(2);
    QTest::newRow("exactly 20.26 s") << qint64(1011250000) << qint64(1031510000) << qint64(2026);
    QTest::newRow("clock back 1 us") << qint64(10) << qint64(9) << qint64(0);
    QTest::newRow("clock back 15 ms") << qint64(15000) << qint64(0) << qint64(-1);
    QTest::newRow("clock back 20 ms") << qint64(20000) << qint64(0) << qint64(-2);
    QTest::newRow("extremes saturate") << kMin << kMax << kMax / 10000 + 1;
}

void TestSessionFormat::waitHundredths()
{
    QFETCH(qint64, last);
    QFETCH(qint64, now);
    QFETCH(qint64, hundredths);
    QCOMPARE(travin::waitHundredths(last, now), hundredths);
}

void TestSessionFormat::nextLastEntry_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("lastEntry");
    QTest::newRow("zero") << qint64(0) << qint64(0);
    QTest::newRow("1 us") << qint64(1) << qint64(10000);
    QTest::newRow("on the hundredth") << qint64(1000010000) << qint64(1000010000);
    QTest::newRow("just past") << qint64(1000010001) << qint64(1000020000);
    QTest::newRow("negative") << qint64(-15000) << qint64(-10000);
}

void TestSessionFormat::nextLastEntry()
{
    QFETCH(qint64, now);
    QFETCH(qint64, lastEntry);
    QCOMPARE(travin::nextLastEntry(now), lastEntry);
}

void TestSessionFormat::formatWait_data()
{
    QTest::addColumn<qint64>("hundredths");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("0.01") << qint64(1) << "0.01";
    QTest::newRow("0.05") << qint64(5) << "0.05";
    QTest::newRow("0.1") << qint64(10) << "0.1";
    QTest::newRow("1") << qint64(100) << "1";
    QTest::newRow("2.5") << qint64(250) << "2.5";
    QTest::newRow("12.37") << qint64(1237) << "12.37";
    QTest::newRow("20.26") << qint64(2026) << "20.26";
    QTest::newRow("negative") << qint64(-150) << "-1.5";
    QTest::newRow("negative hundredth") << qint64(-1) << "-0.01";
    QTest::newRow("10^15") << qint64(1000000000000000) << "10000000000000";
    QTest::newRow("largest exact in ms") << kMax / 10 << "9223372036854775.8";
    QTest::newRow("largest") << kMax << "92233720368547758.07";
    QTest::newRow("smallest") << kMin << "-92233720368547758.08";
}

void TestSessionFormat::formatWait()
{
    QFETCH(qint64, hundredths);
    QFETCH(QString, text);
    QCOMPARE(travin::formatWait(hundredths), text);
    if (hundredths >= 0) {
        const qint64 expected = hundredths <= kMax / 10 ? hundredths * 10 : kMax;
        QCOMPARE(travin::waitMillis(text + QStringLiteral(" K")), expected);
    }
}

void TestSessionFormat::waitMillis_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<qint64>("millis");
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("empty field 0") << " K" << qint64(0);
    QTest::newRow("abc") << "abc K" << qint64(0);
    QTest::newRow("point only") << ". K" << qint64(0);
    QTest::newRow("sign only") << "- K" << qint64(0);
    QTest::newRow("negative") << "-3 K" << qint64(0);
    QTest::newRow("negative fraction") << "-0.5 K" << qint64(0);
    QTest::newRow("plus") << "+4 K" << qint64(4000);
    QTest::newRow("2.37") << "2.37 A25" << qint64(2370);
    QTest::newRow("no command") << "2.37" << qint64(2370);
    QTest::newRow("12abc") << "12abc K" << qint64(12000);
    QTest::newRow(".5") << ".5 K" << qint64(500);
    QTest::newRow("5.") << "5. K" << qint64(5000);
    QTest::newRow("digits cut") << "1.2345 K" << qint64(1234);
    QTest::newRow("digits cut, not rounded") << "1.9999 K" << qint64(1999);
    QTest::newRow("number only in field 0") << "x 5" << qint64(0);
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661 K") << qint64(0);
    QTest::newRow("huge whole") << QString(400, u'9') + " K" << kMax;
    QTest::newRow("huge fraction") << "1." + QString(400, u'9') + " K" << qint64(1999);
    QTest::newRow("leading zeros") << QString(400, u'0') + "7.5 K" << qint64(7500);
    QTest::newRow("just below saturation") << "9223372036854775.807 K" << kMax;
    QTest::newRow("just above saturation") << "9223372036854775.808 K" << kMax;
    QTest::newRow("below saturation") << "9223372036854775.806 K" << kMax - 1;
}

void TestSessionFormat::waitMillis()
{
    QFETCH(QString, line);
    QFETCH(qint64, millis);
    QCOMPARE(travin::waitMillis(line), millis);
}

void TestSessionFormat::timerWaitMs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("millis");
    QTest::newRow("2.37") << "2.37 A25" << 2370;
    QTest::newRow("negative") << "-1 K" << 0;
    QTest::newRow("int max") << "2147483.647 K" << kIntMax;
    QTest::newRow("int max + 1") << "2147483.648 K" << kIntMax;
    QTest::newRow("huge") << QString(100, u'9') + " K" << kIntMax;
}

void TestSessionFormat::timerWaitMs()
{
    QFETCH(QString, line);
    QFETCH(int, millis);
    QCOMPARE(travin::timerWaitMs(line), millis);
}

void TestSessionFormat::countSession_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("none") << QStringList() << qint64(0);
    QTest::newRow("six halves") << QStringList(6, QStringLiteral("0.5 A1")) << qint64(3);
    QTest::newRow("fractions add up") << QStringList{"1.99 K", "1.99 A1"} << qint64(4);
    QTest::newRow("half a second rounds up") << QStringList{"0.25 K", "0.25 A1"} << qint64(1);
    QTest::newRow("just under half") << QStringList{"0.49 K"} << qint64(0);
    QTest::newRow("hundredths") << QStringList(101, QStringLiteral("0.01 A1")) << qint64(1);
    QTest::newRow("junk and negative count 0") << QStringList{"abc K", "-5 A1", "3 A2"} << qint64(3);
    const QString huge = QString(30, u'9') + QStringLiteral(" A1");
    QTest::newRow("saturates") << QStringList{huge, huge, "1 K"} << kMax / 1000;
}

void TestSessionFormat::countSession()
{
    QFETCH(QStringList, lines);
    QFETCH(qint64, seconds);
    QCOMPARE(CountSession(lines), seconds);
}

void TestSessionFormat::showTime_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "00:00:00";
    QTest::newRow("38") << qint64(38) << "00:00:38";
    QTest::newRow("3599") << qint64(3599) << "00:59:59";
    QTest::newRow("3725") << qint64(3725) << "01:02:05";
    QTest::newRow("360000") << qint64(360000) << "100:00:00";
    QTest::newRow("negative") << qint64(-5) << "00:00:00";
    QTest::newRow("largest") << kMax << "2562047788015215:30:07";
}

void TestSessionFormat::showTime()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(travin::showTime(seconds), text);
}

void TestSessionFormat::displayAndCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("command");
    QTest::newRow("plain") << "2.37 A25" << "A25" << "A25";
    QTest::newRow("extra fields") << "1.5 A25 extra" << "A25 extra" << "A25";
    QTest::newRow("no space") << "K" << "K" << "";
    QTest::newRow("two spaces") << "0.01  K" << " K" << "";
    QTest::newRow("all spaces") << "   " << "  " << "";
}

void TestSessionFormat::displayAndCommand()
{
    QFETCH(QString, line);
    QFETCH(QString, display);
    QFETCH(QString, command);
    QCOMPARE(DisplayCommand(line), display);
    QCOMPARE(commandOf(line), command);
}

void TestSessionFormat::suggestedName_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("name");
    const QDate day(2019, 11, 5);
    QTest::newRow("morning") << QDateTime(day, QTime(9, 5, 3)) << "Travin Session 2019-11-05-953.tsf";
    QTest::newRow("afternoon") << QDateTime(day, QTime(14, 37, 21)) << "Travin Session 2019-11-05-143721.tsf";
    QTest::newRow("midnight") << QDateTime(day, QTime(0, 0, 0)) << "Travin Session 2019-11-05-000.tsf";
}

void TestSessionFormat::suggestedName()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, name);
    QCOMPARE(suggestedSessionName(time), name);
}

QTEST_GUILESS_MAIN(TestSessionFormat)
#include "tst_sessionformat.moc"
