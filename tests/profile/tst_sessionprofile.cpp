#include "SessionProfile.h"

#include <QLocale>
#include <QTest>

#include <clocale>

using travin::makeSessionProfile;
using travin::ProfileEvent;
using travin::SessionProfile;

namespace {

SessionProfile profileOf(const QString &file)
{
    return makeSessionProfile(file.split(u'\n'));
}

QString levels(const SessionProfile &p)
{
    QStringList out;
    for (const travin::ProfileLine &line : p.lines)
        out << QStringLiteral("%1/%2").arg(line.levelA).arg(line.levelB);
    return out.join(u' ');
}

QString dues(const SessionProfile &p)
{
    QStringList out;
    for (const travin::ProfileLine &line : p.lines)
        out << QString::number(line.dueMs);
    return out.join(u' ');
}

// "M13@4": mode 13 at line 4; P power (0 low, 1 high), C, D, X skipped.
QString events(const SessionProfile &p)
{
    QStringList out;
    for (const ProfileEvent &e : p.events) {
        static const char letters[] = {'M', 'P', 'C', 'D', 'X'};
        const QString value = e.kind == ProfileEvent::Skipped ? QString() : QString::number(e.value);
        out << QStringLiteral("%1%2@%3").arg(QLatin1Char(letters[e.kind])).arg(value).arg(e.line);
    }
    return out.join(u' ');
}

} // namespace

class TestSessionProfile : public QObject
{
    Q_OBJECT

private slots:
    void profile_data();
    void profile();
    void commandTable_data();
    void commandTable();
    void wait_underCommaLocale();
    void keepsFileLineNumbers();
    void notASession_data();
    void notASession();
    void findsTheLineAtATime();
    void times_data();
    void times();
};

void TestSessionProfile::profile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("dues");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("highest");
    QTest::addColumn<int>("skipped");

    QTest::newRow("worked example") << "0.01 K\n2.37 A25\n1.53 B40\n7.34 H\n20.26 A0\n8.5 K"
                                    << "10 2380 3910 11250 31510 40010"
                                    << "0/0 25/0 25/40 25/40 0/40 0/0" << "P1@3" << "25/40" << 0;
    QTest::newRow("K turns both off mid-session") << "0 K\n1 A50\n1 B60\n1 K\n1 A5"
                                                  << "0 1000 2000 3000 4000"
                                                  << "0/0 50/0 50/60 0/0 5/0" << "" << "50/60" << 0;
    QTest::newRow("C, D, M, L, H and V keep the levels")
        << "0 K\n1 A30\n1 C40\n1 D2\n1 M13\n1 L\n1 H\n1 V\n1 B100\n1 M0\n1 D98\n1 C98\n1 C2"
        << "0 1000 2000 3000 4000 5000 6000 7000 8000 9000 10000 11000 12000"
        << "0/0 30/0 30/0 30/0 30/0 30/0 30/0 30/0 30/100 30/100 30/100 30/100 30/100"
        << "C40@2 D2@3 M13@4 P0@5 P1@6 M0@9 D98@10 C98@11 C2@12" << "30/100" << 0;
    // What the player would not send changes nothing; field 1 alone is sent.
    QTest::newRow("skipped lines")
        << "0 K\n1 A20\n1 A101\n1 A020\n1 a30\n1 A+5\n1 A 30\n1  A30\n1\n1 Z9\n1 A25 extra\n1 B7"
        << "0 1000 2000 3000 4000 5000 6000 7000 8000 9000 10000 11000"
        << "0/0 20/0 20/0 20/0 20/0 20/0 20/0 20/0 20/0 20/0 25/0 25/7"
        << "X@2 X@3 X@4 X@5 X@6 X@7 X@8 X@9" << "25/7" << 8;
    // The opening k is the session's K, sent as K.
    QTest::newRow("first line a lower-case k") << "0.5 k\n0.5 A10" << "500 1000" << "0/0 10/0" << ""
                                               << "10/0" << 0;
    QTest::newRow("one line") << "0.25 K" << "250" << "0/0" << "" << "0/0" << 0;
    QTest::newRow("odd waits as the player reads them") << "0 K\n2,5 A10\nx A20\n-3 A30\n1.999 A40\n.5 A50"
                                                        << "0 2000 2000 2000 3999 4499"
                                                        << "0/0 10/0 20/0 30/0 40/0 50/0" << "" << "50/0" << 0;
    QTest::newRow("waits too long for the player") << "0 K\n99999999999999999999 A10\n5 A20"
                                                   << "0 1000000000000 1000000005000" << "0/0 10/0 20/0" << ""
                                                   << "20/0" << 0;
}

void TestSessionProfile::profile()
{
    QFETCH(QString, file);
    QFETCH(QString, dues);
    QFETCH(QString, levels);
    QFETCH(QString, events);
    QFETCH(QString, highest);
    QFETCH(int, skipped);

    const SessionProfile p = profileOf(file);
    QVERIFY(p.valid);
    QCOMPARE(::dues(p), dues);
    QCOMPARE(::levels(p), levels);
    QCOMPARE(::events(p), events);
    QCOMPARE(QStringLiteral("%1/%2").arg(p.highestA).arg(p.highestB), highest);
    QCOMPARE(p.skippedCount, skipped);
    QCOMPARE(p.durationMs, p.lines.constLast().dueMs);
}

void TestSessionProfile::commandTable_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("sent");

    for (const char *ok : {"K", "L", "H", "V", "A0", "A7", "A100", "B0", "B100", "C2", "C98", "D2", "D98", "M0", "M13"})
        QTest::newRow(ok) << QString::fromLatin1(ok) << true;
    for (const char *bad : {"k", "l", "v", "KK", "K0", "A", "A101", "A00", "A01", "A-1", "A+1", "A1.5", "B1000",
                            "C1", "C0", "C99", "D1", "D99", "M14", "M01", "X", "0", "a5"})
        QTest::newRow(bad) << QString::fromLatin1(bad) << false;
    QTest::newRow("full-width digit") << QStringLiteral("A\uFF15") << false;
    QTest::newRow("Arabic-Indic digit") << QStringLiteral("A\u0665") << false;
    QTest::newRow("control character") << QStringLiteral("A5\r") << false;
    QTest::newRow("tab") << QStringLiteral("A5\t") << false;
}

void TestSessionProfile::commandTable()
{
    QFETCH(QString, command);
    QFETCH(bool, sent);

    const SessionProfile p = makeSessionProfile({QStringLiteral("0 K"), QStringLiteral("1 ") + command});
    QCOMPARE(p.lines.at(1).skipped, !sent);
    QCOMPARE(p.skippedCount, sent ? 0 : 1);
    QCOMPARE(p.lines.at(1).command, command);
}

void TestSessionProfile::wait_underCommaLocale()
{
    const QLocale before;
    const QByteArray cBefore = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool cGerman = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;

    const SessionProfile p = profileOf(QStringLiteral("0.01 K\n2.37 A25\n1.53 B40\n0,5 B1"));

    std::setlocale(LC_ALL, cBefore.constData());
    QLocale::setDefault(before);
    QCOMPARE(dues(p), QStringLiteral("10 2380 3910 3910"));
    QCOMPARE(levels(p), QStringLiteral("0/0 25/0 25/40 25/1"));
    if (!cGerman)
        qInfo("de_DE.UTF-8 is not installed; only Qt's default locale was German");
}

void TestSessionProfile::keepsFileLineNumbers()
{
    const QStringList lines = {QStringLiteral("0 K"), QStringLiteral("1 A5"), QStringLiteral("1 X")};
    const SessionProfile numbered = makeSessionProfile(lines, {2, 5, 9});
    QCOMPARE(numbered.lines.at(0).fileLine, 2);
    QCOMPARE(numbered.lines.at(2).fileLine, 9);
    const SessionProfile counted = makeSessionProfile(lines);
    QCOMPARE(counted.lines.at(0).fileLine, 1);
    QCOMPARE(counted.lines.at(2).fileLine, 3);
    // A short list numbers the rest by place.
    QCOMPARE(makeSessionProfile(lines, {4}).lines.at(2).fileLine, 3);
}

void TestSessionProfile::notASession_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no line") << QStringList{};
    QTest::newRow("first line not K") << QStringList{"0.01 A5", "0.01 K"};
    QTest::newRow("K alone") << QStringList{"K"};
    QTest::newRow("three fields") << QStringList{"0.01 K extra"};
}

void TestSessionProfile::notASession()
{
    QFETCH(QStringList, lines);
    const SessionProfile p = makeSessionProfile(lines);
    QVERIFY(!p.valid);
    QVERIFY(p.lines.isEmpty());
    QVERIFY(p.events.isEmpty());
    QCOMPARE(p.durationMs, qint64(0));
}

void TestSessionProfile::findsTheLineAtATime()
{
    const SessionProfile p = profileOf(QStringLiteral("0.01 K\n2.37 A25\n0 B40\n2.62 H"));
    QCOMPARE(dues(p), QStringLiteral("10 2380 2380 5000"));
    QCOMPARE(p.lineAt(0), -1);
    QCOMPARE(p.lineAt(10), 0);
    QCOMPARE(p.lineAt(2379), 0);
    QCOMPARE(p.lineAt(2380), 2); // the last of the lines due together
    QCOMPARE(p.lineAt(999999), 3);
    QCOMPARE(p.linesBetween(0, 10), 0);
    QCOMPARE(p.linesBetween(0, 11), 1);
    QCOMPARE(p.linesBetween(2380, 2381), 2);
    QCOMPARE(p.linesBetween(11, 5001), 3);
    QCOMPARE(p.linesBetween(5001, 0), 0);
}

void TestSessionProfile::times_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("rounded");
    QTest::addColumn<QString>("exact");
    QTest::newRow("zero") << qint64(0) << "0:00" << "0:00.00";
    QTest::newRow("hundredth") << qint64(2379) << "0:02" << "0:02.37";
    QTest::newRow("half up") << qint64(59500) << "1:00" << "0:59.50";
    QTest::newRow("worked example") << qint64(40010) << "0:40" << "0:40.01";
    QTest::newRow("past an hour") << qint64(3725000) << "62:05" << "62:05.00";
    QTest::newRow("negative") << qint64(-5) << "0:00" << "0:00.00";
}

void TestSessionProfile::times()
{
    QFETCH(qint64, ms);
    QFETCH(QString, rounded);
    QFETCH(QString, exact);
    QCOMPARE(travin::profileTime(ms), rounded);
    QCOMPARE(travin::profileTimeExact(ms), exact);
}

QTEST_GUILESS_MAIN(TestSessionProfile)
#include "tst_sessionprofile.moc"
