#include "Q7Unit.h"

#include <QTest>

class TestQ7Unit : public QObject
{
    Q_OBJECT

private slots:
    void feed_data();
    void feed();
    void recordsLinesWithoutCarriageReturn();
    void batteryAndVersionAreReported();
    void overlongLineIsBoundedAndNotObeyed();
};

void TestQ7Unit::feed_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArray>("replies");

    const QByteArray initial = "700:0:0:100:100:0:L:0:1.04\n";

    QTest::newRow("status request") << QByteArrayList{"V\r"} << initial;
    QTest::newRow("levels are reported doubled")
        << QByteArrayList{"A40\rB7\r"}
        << QByteArray("700:80:0:100:100:0:L:0:1.04\n"
                      "700:80:14:100:100:0:L:0:1.04\n");
    QTest::newRow("C, D and mode")
        << QByteArrayList{"C20\rD98\rM13\r"}
        << QByteArray("700:0:0:40:100:0:L:0:1.04\n"
                      "700:0:0:40:196:0:L:0:1.04\n"
                      "700:0:0:40:196:13:L:0:1.04\n");
    QTest::newRow("power high then low")
        << QByteArrayList{"H\rL\r"}
        << QByteArray("700:0:0:100:100:0:H:0:1.04\n"
                      "700:0:0:100:100:0:L:0:1.04\n");
    QTest::newRow("K turns both outputs off and keeps the rest")
        << QByteArrayList{"A40\rB30\rC10\rK\r"}
        << QByteArray("700:80:0:100:100:0:L:0:1.04\n"
                      "700:80:60:100:100:0:L:0:1.04\n"
                      "700:80:60:20:100:0:L:0:1.04\n"
                      "700:0:0:20:100:0:L:0:1.04\n");
    QTest::newRow("clamped high")
        << QByteArrayList{"A150\rB101\rC99\rD1000\rM14\r"}
        << QByteArray("700:200:0:100:100:0:L:0:1.04\n"
                      "700:200:200:100:100:0:L:0:1.04\n"
                      "700:200:200:196:100:0:L:0:1.04\n"
                      "700:200:200:196:196:0:L:0:1.04\n"
                      "700:200:200:196:196:13:L:0:1.04\n");
    QTest::newRow("clamped low") << QByteArrayList{"C0\rD1\r"}
                                 << QByteArray("700:0:0:4:100:0:L:0:1.04\n"
                                               "700:0:0:4:4:0:L:0:1.04\n");
    QTest::newRow("huge number saturates, then clamps")
        << QByteArrayList{"A99999999999999999999999\r"}
        << QByteArray("700:200:0:100:100:0:L:0:1.04\n");
    QTest::newRow("leading zeros") << QByteArrayList{"A007\r"}
                                   << QByteArray("700:14:0:100:100:0:L:0:1.04\n");
    QTest::newRow("malformed and unknown lines change nothing but are answered")
        << QByteArrayList{"A40\rA\rA-5\rA4x\ra10\rA 10\rB+3\rX\rVV\rK1\rM1.5\r"}
        << QByteArray("700:80:0:100:100:0:L:0:1.04\n").repeated(11);
    QTest::newRow("binary garbage")
        << QByteArrayList{QByteArray("\x00\xff\x01\x1b[A", 6) + '\r'} << initial;
    QTest::newRow("line feeds are ignored, even inside a line")
        << QByteArrayList{"\nA4\n0\r\n"} << QByteArray("700:80:0:100:100:0:L:0:1.04\n");
    QTest::newRow("empty lines get no answer") << QByteArrayList{"\r\r\n\n\r"} << QByteArray();
    QTest::newRow("no carriage return, no answer") << QByteArrayList{"A40", "\n"} << QByteArray();
    QTest::newRow("line split byte by byte")
        << QByteArrayList{"A", "4", "0", "\r"} << QByteArray("700:80:0:100:100:0:L:0:1.04\n");
    QTest::newRow("pieces cut across lines")
        << QByteArrayList{"A4", "0\rB", "5\rM", "3"}
        << QByteArray("700:80:0:100:100:0:L:0:1.04\n"
                      "700:80:10:100:100:0:L:0:1.04\n");
}

void TestQ7Unit::feed()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArray, replies);

    Q7Unit unit;
    QByteArray out;
    for (const QByteArray &piece : pieces)
        out += unit.feed(piece);
    QCOMPARE(out, replies);
    if (!replies.isEmpty())
        QCOMPARE(unit.statusReply(), replies.mid(replies.lastIndexOf('\n', replies.size() - 2) + 1));
}

void TestQ7Unit::recordsLinesWithoutCarriageReturn()
{
    Q7Unit unit;
    unit.feed("A40\r\r\nX\rV");
    QCOMPARE(unit.receivedLines(), QByteArrayList({"A40", "X"}));
    QCOMPARE(unit.levelA(), 40);
    unit.feed("\r");
    QCOMPARE(unit.receivedLines(), QByteArrayList({"A40", "X", "V"}));
}

void TestQ7Unit::batteryAndVersionAreReported()
{
    Q7Unit unit;
    unit.setBattery(512);
    unit.setVersion("2.00");
    QCOMPARE(unit.feed("M5\r"), QByteArray("512:0:0:100:100:5:L:0:2.00\n"));
    QCOMPARE(unit.battery(), 512);
    QCOMPARE(unit.version(), QByteArray("2.00"));
}

void TestQ7Unit::overlongLineIsBoundedAndNotObeyed()
{
    Q7Unit unit;
    // Garbage without any carriage return must not pile up.
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(unit.feed(QByteArray(1000, 'A')), QByteArray());
    QCOMPARE(unit.feed("\r"), unit.statusReply());
    QCOMPARE(unit.receivedLines().constLast().size(), Q7Unit::MaxLineLength);

    // A valid command stretched past the limit is not obeyed, even if its head looks fine.
    QCOMPARE(unit.feed("A4" + QByteArray(Q7Unit::MaxLineLength, '0') + "\r"),
             QByteArray("700:0:0:100:100:0:L:0:1.04\n"));
    QCOMPARE(unit.levelA(), 0);

    // The line after it starts clean.
    QCOMPARE(unit.feed("A40\r"), QByteArray("700:80:0:100:100:0:L:0:1.04\n"));
    QCOMPARE(unit.receivedLines().constLast(), QByteArray("A40"));
}

QTEST_APPLESS_MAIN(TestQ7Unit)
#include "tst_q7unit.moc"
