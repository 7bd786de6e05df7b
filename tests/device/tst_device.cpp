#include "Battery.h"
#include "ModeTable.h"
#include "StatusReply.h"

#include <QtTest>

using namespace travin;

class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void leadingNumber_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << QByteArray("350") << 350;
        QTest::newRow("trailing text") << QByteArray("12abc") << 12;
        QTest::newRow("no number") << QByteArray("abc") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("negative") << QByteArray("-3") << -3;
        QTest::newRow("fraction dropped") << QByteArray("3.9") << 3;
        QTest::newRow("negative fraction") << QByteArray("-3.9") << -3;
        QTest::newRow("line end after") << QByteArray("104\r\n") << 104;
        QTest::newRow("huge saturates") << QByteArray("99999999999999999999999") << std::numeric_limits<int>::max();
        QTest::newRow("huge negative") << QByteArray("-99999999999999999999") << std::numeric_limits<int>::min();
        QTest::newRow("sign alone") << QByteArray("-") << 0;
        // At the int's limits and one past them: the value saturates, never wraps.
        constexpr int max = std::numeric_limits<int>::max();
        constexpr int min = std::numeric_limits<int>::min();
        QTest::newRow("largest") << QByteArray("2147483647") << max;
        QTest::newRow("one past the largest") << QByteArray("2147483648") << max;
        QTest::newRow("largest, signed") << QByteArray("+2147483647") << max;
        QTest::newRow("smallest") << QByteArray("-2147483648") << min;
        QTest::newRow("one past the smallest") << QByteArray("-2147483649") << min;
        QTest::newRow("one above the smallest") << QByteArray("-2147483647") << min + 1;
    }
    void leadingNumber()
    {
        QFETCH(QByteArray, field);
        QFETCH(int, value);
        QCOMPARE(travin::leadingNumber(field), value);
    }

    void halving()
    {
        QCOMPARE(halve(199), 99);
        QCOMPARE(halve(1), 0);
        QCOMPARE(halve(-3), -1);
        QCOMPARE(halve(std::numeric_limits<int>::min()), std::numeric_limits<int>::min() / 2);
    }

    void levelText_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "OFF";
        QTest::newRow("1") << 1 << "1%";
        QTest::newRow("99") << 99 << "99%";
        QTest::newRow("100") << 100 << "MAX";
        QTest::newRow("101") << 101 << "OFF";
        QTest::newRow("negative") << -1 << "OFF";
    }
    void levelText()
    {
        QFETCH(int, level);
        QFETCH(QString, text);
        QCOMPARE(travin::levelText(level), text);
    }

    void clean()
    {
        QCOMPARE(Clean(QStringLiteral("1.04\r\n")), QStringLiteral("1.04"));
        QCOMPARE(Clean(QStringLiteral("\t2.\u00e910~\x7f")), QStringLiteral("2.10~"));
        QCOMPARE(Clean(QStringLiteral(" !")), QStringLiteral(" !"));
    }

    void reply_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::newRow("worked") << QByteArray("350:200:0:100:4:5:H:0:1.04\n") << true;
        QTest::newRow("empty fields") << QByteArray("::::::::\n") << true;
        QTest::newRow("8 fields") << QByteArray("1:2:3:4:5:6:7:8\n") << false;
        QTest::newRow("10 fields") << QByteArray("1:2:3:4:5:6:7:8:9:10\n") << false;
        QTest::newRow("two replies") << QByteArray("1:2:3:4:5:6:H:0:1\n1:2:3:4:5:6:H:0:1\n") << false;
        QTest::newRow("nothing") << QByteArray("\n") << false;
    }
    void reply()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QCOMPARE(parseStatusReply(line).has_value(), valid);
    }

    void workedReply()
    {
        const auto reply = parseStatusReply("350:200:0:100:4:5:H:0:1.04\n");
        QVERIFY(reply);
        QCOMPARE(reply->battery, 350);
        QCOMPARE(reply->levelA, 100);
        QCOMPARE(reply->levelB, 0);
        QCOMPARE(reply->c, 50);
        QCOMPARE(reply->d, 2);
        QCOMPARE(reply->mode, 5);
        QVERIFY(reply->high);
        QCOMPARE(reply->version, QStringLiteral("1.04"));
        // Bytes that are not text never reach the label.
        QCOMPARE(parseStatusReply("0:0:0:0:0:0:h:x:\t2.\xff" "1\r\n")->version, QStringLiteral("2.1"));
    }

    void battery_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("picture");
        QTest::newRow("438") << 438 << "batterylow";
        QTest::newRow("439") << 439 << "battery25";
        QTest::newRow("527") << 527 << "battery25";
        QTest::newRow("528") << 528 << "battery75";
        QTest::newRow("617") << 617 << "battery75";
        QTest::newRow("618") << 618 << "batteryfull";
        QTest::newRow("0") << 0 << "batterylow";
        QTest::newRow("-5") << -5 << "batterylow";
        QTest::newRow("5000") << 5000 << "batteryfull";
    }
    void battery()
    {
        QFETCH(int, reading);
        QFETCH(QString, picture);
        QCOMPARE(QString::fromLatin1(batteryPictureName(reading)), picture);
    }

    void modes()
    {
        QCOMPARE(modeNames(),
                 QStringList({"Pulse", "Bounce", "Continous", "A Split", "B Split", "Wave", "Waterfall",
                              "Squeeze", "Milk", "Throb", "Thrust", "Random", "Step", "Training"}));
        QVERIFY(!modeRow(-1));
        QVERIFY(!modeRow(14));
    }
};

QTEST_APPLESS_MAIN(TestDevice)
#include "tst_device.moc"
