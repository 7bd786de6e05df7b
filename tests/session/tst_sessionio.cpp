#include "FailDevice.h"
#include "SessionFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace travin;
using travin::test::FailDevice;

namespace {

SessionRead readBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readSession(buffer);
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestSessionIo : public QObject
{
    Q_OBJECT

private slots:
    void validity_data();
    void validity();
    void reading_data();
    void reading();
    void readingInvalidUtf8();
    void readingStopsAtReadError();
    void readingFiles();
    void appendsToFile();
    void appendReportsFailure();
    void appendReportsDeviceFailure();
};

void TestSessionIo::validity_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0.01 K") << QByteArray("0.01 K\n2.37 A25\n") << true;
    QTest::newRow("0.01 k") << QByteArray("0.01 k") << true;
    QTest::newRow("abc K") << QByteArray("abc K") << true;
    QTest::newRow("space before comment") << QByteArray("0.01 K ;note") << false;
    QTest::newRow("comment") << QByteArray("0.01 K;note") << true;
    QTest::newRow("extra field") << QByteArray("0.01 K extra") << false;
    QTest::newRow("two spaces") << QByteArray("0.01  K") << false;
    QTest::newRow("K alone") << QByteArray("K") << false;
    QTest::newRow("empty file") << QByteArray("") << false;
    QTest::newRow("only comments") << QByteArray(";a\n\n;b\n") << false;
    QTest::newRow("comments before first line") << QByteArray("; recorded\n\n0.01 K\n") << true;
    QTest::newRow("all-space first line") << QByteArray("   \n0.01 K\n") << false;
    QTest::newRow("CRLF") << QByteArray("0.01 K\r\n1 A1\r\n") << true;
    QTest::newRow("other command first") << QByteArray("0.01 A25\n0.01 K\n") << false;
    QTest::newRow("Kelvin sign") << QByteArray("0.01 \xE2\x84\xAA") << false;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF" "0.01 K\n") << true;
}

void TestSessionIo::validity()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    const SessionRead read = readBytes(content);
    QVERIFY(read.ok);
    QCOMPARE(isValidSession(read.lines), valid);
}

void TestSessionIo::reading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("numbers"); // in the file, from 1
    QTest::newRow("LF") << QByteArray("0.01 K\n2.37 A25\n") << QStringList{"0.01 K", "2.37 A25"}
                        << QList<int>{1, 2};
    QTest::newRow("CRLF") << QByteArray("0.01 K\r\n2.37 A25\r\n") << QStringList{"0.01 K", "2.37 A25"}
                          << QList<int>{1, 2};
    QTest::newRow("mixed, no last line end")
        << QByteArray("0.01 K\r\n2.37 A25\n1 H") << QStringList{"0.01 K", "2.37 A25", "1 H"} << QList<int>{1, 2, 3};
    QTest::newRow("comments and empty lines")
        << QByteArray("; header\n\n0.01 K ; first\n;\n\r\n2.37 A25;x;y\n\n")
        << QStringList{"0.01 K ", "2.37 A25"} << QList<int>{3, 6};
    QTest::newRow("spaces kept") << QByteArray("0.01 K\n   \n  1  A1 \n")
                                 << QStringList{"0.01 K", "   ", "  1  A1 "} << QList<int>{1, 2, 3};
    QTest::newRow("only first CR dropped") << QByteArray("1 K\r\r\n2 A\rB\n")
                                           << QStringList{"1 K\r", "2 A\rB"} << QList<int>{1, 2};
    QTest::newRow("UTF-8") << QByteArray("1 \xC3\xA9\n") << QStringList{QString::fromUtf8("1 \u00e9")}
                           << QList<int>{1};
}

void TestSessionIo::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, numbers);
    const SessionRead read = readBytes(content);
    QVERIFY(read.ok);
    QCOMPARE(read.lines, lines);
    QCOMPARE(read.lineNumbers, numbers);
}

void TestSessionIo::readingInvalidUtf8()
{
    const SessionRead read = readBytes("0.01 K\n\xFF\xFE A\xC3\n\xC3\n1 B");
    QVERIFY(read.ok);
    QCOMPARE(read.lines.size(), 4);
    QCOMPARE(read.lines.at(0), QStringLiteral("0.01 K"));
    QVERIFY(read.lines.at(1).contains(QChar::ReplacementCharacter));
    QVERIFY(read.lines.at(1).endsWith(QStringLiteral(" A") + QChar(QChar::ReplacementCharacter)));
    QCOMPARE(read.lines.at(2), QString(QChar::ReplacementCharacter));
    QCOMPARE(read.lines.at(3), QStringLiteral("1 B"));
}

void TestSessionIo::readingStopsAtReadError()
{
    FailDevice device("0.01 K\n2.37 A25\n1 H\n", 16);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const SessionRead read = readSession(device);
    QVERIFY(!read.ok);
    QCOMPARE(read.error, QStringLiteral("simulated read failure"));
    QCOMPARE(read.lines, (QStringList{"0.01 K", "2.37 A25"}));
}

void TestSessionIo::readingFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("s.tsf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0.01 K\n2.37 A25\n");
    }
    const SessionRead good = readSessionFile(path);
    QVERIFY(good.ok);
    QCOMPARE(good.lines, (QStringList{"0.01 K", "2.37 A25"}));

    for (const QString &bad : {dir.filePath(QStringLiteral("missing.tsf")), dir.path()}) {
        const SessionRead read = readSessionFile(bad);
        QVERIFY2(!read.ok, qPrintable(bad));
        QVERIFY2(!read.error.isEmpty(), qPrintable(bad));
        QVERIFY(read.lines.isEmpty());
    }
}

void TestSessionIo::appendsToFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("s.tsf"));

    AppendResult result = appendSessionLine(path, QStringLiteral("0.01 K"));
    QVERIFY2(result.ok, qPrintable(result.error));
    result = appendSessionLine(path, QStringLiteral("2.37 A25"));
    QVERIFY2(result.ok, qPrintable(result.error));
#ifdef Q_OS_WIN
    QCOMPARE(fileContent(path), QByteArray("0.01 K\r\n2.37 A25\r\n"));
#else
    QCOMPARE(fileContent(path), QByteArray("0.01 K\n2.37 A25\n"));
#endif
    const SessionRead read = readSessionFile(path);
    QCOMPARE(read.lines, (QStringList{"0.01 K", "2.37 A25"}));
}

void TestSessionIo::appendReportsFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const AppendResult missingFolder =
        appendSessionLine(dir.filePath(QStringLiteral("gone/s.tsf")), QStringLiteral("0.01 K"));
    QVERIFY(!missingFolder.ok);
    QVERIFY(!missingFolder.error.isEmpty());

    // Opening succeeds and the write is buffered; only the flush meets the full
    // disk. (Qt warns that it cannot seek to the end of this device.)
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    const AppendResult full = appendSessionLine(QStringLiteral("/dev/full"), QStringLiteral("0.01 K"));
    QVERIFY(!full.ok);
    QVERIFY(!full.error.isEmpty());
}

void TestSessionIo::appendReportsDeviceFailure()
{
    FailDevice device(QByteArray(), 4);
    QVERIFY(device.open(QIODevice::WriteOnly));
    const AppendResult result = appendSessionLine(device, QStringLiteral("2.37 A25"));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("simulated write failure"));
}

QTEST_GUILESS_MAIN(TestSessionIo)
#include "tst_sessionio.moc"
