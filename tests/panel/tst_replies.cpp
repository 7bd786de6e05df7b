#include "LinkedPanel.h"
#include "Pictures.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

using namespace travin;
using namespace travin::test;

namespace {

// What the panel shows of the unit, in one comparable list.
QStringList shown(MainWindow &w)
{
    return {w.ChA_Display->text(), QString::number(w.ChA_Slider->value()),
            w.ChB_Display->text(), QString::number(w.ChB_Slider->value()),
            w.ChC_Display->text(), QString::number(w.chC_Slider->value()),
            w.ChD_Display->text(), QString::number(w.chD_Slider->value()),
            w.mode->currentText(), w.CLabel->text(), w.DLabel->text(),
            w.power->currentText(), w.VersionStatus->text(), w.Battery->property("picture").toString()};
}

QStringList sent(const Panel &panel)
{
    return panel.logMessages().filter(QRegularExpression(QStringLiteral("^Tx:")));
}

QByteArray levels(int field)
{
    return "700:" + QByteArray::number(field) + ':' + QByteArray::number(field) + ":100:100:0:L:0:1.04\n";
}

QStringList levelsShown(const QString &text, int slider)
{
    const QString value = QString::number(slider);
    return {text, value, text, value, "50", "50", "50", "50", "Pulse", "Pulse Rate", "Pulse Feel",
            "Low", "V1.04", "batteryfull"};
}

const QByteArray Wave = "350:200:0:100:4:5:H:0:1.04\n";
const QStringList WaveShown{"MAX", "100", "OFF", "0", "50", "50", "2", "2", "Wave", "Flow", "Granularity",
                            "High", "V1.04", "batterylow"};

} // namespace

class TestReplies : public QObject
{
    Q_OBJECT

private slots:
    // Each row: replies put on the line one after the other by the unit, the panel's
    // verdict on the last one, and what the panel shows afterwards. The unit starts as
    // 700:0:0:100:100:0:L:0:1.04.
    void reply_data()
    {
        QTest::addColumn<QByteArrayList>("replies");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QStringList>("expected");
        const QString parsed = QStringLiteral("Display Parsed");
        const QString parseError = QStringLiteral("Parse Error");

        QTest::newRow("wave") << QByteArrayList{Wave} << parsed << WaveShown;
        QTest::newRow("field 7 holds anything")
            << QByteArrayList{"350:200:0:100:4:5:H:\x01?? \xff:1.04\n"} << parsed << WaveShown;
        QTest::newRow("version cleaned")
            << QByteArrayList{"618:80:120:6:196:13:l:0:\t2.\xc3\xa9" "10\x7f\r\n"} << parsed
            << QStringList{"40%", "40", "60%", "60", "3", "3", "98", "98", "Training", "Jump size",
                           "Pulse Feel", "Low", "V2.10", "batteryfull"};
        QTest::newRow("fractions and signs")
            << QByteArrayList{"527.9:199.9:-3:7:-8:3.7:h:0:1.04\n"} << parsed
            << QStringList{"99%", "99", "OFF", "0", "3", "3", "-4", "2", "A Split", "B Pulse Rate",
                           "Pulse Feel", "High", "V1.04", "battery25"};
        QTest::newRow("no numbers")
            << QByteArrayList{Wave, "x:y::z: :v:t:s:\n"} << parsed
            << QStringList{"OFF", "0", "OFF", "0", "0", "2", "0", "2", "Pulse", "Pulse Rate", "Pulse Feel",
                           "Low", "V", "batterylow"};
        QTest::newRow("mode 14 leaves the mode") << QByteArrayList{Wave, "350:20:0:100:4:14:H:0:1.04\n"}
                                                 << parsed
                                                 << QStringList{"10%", "10", "OFF", "0", "50", "50", "2", "2",
                                                                "Wave", "Flow", "Granularity", "High", "V1.04",
                                                                "batterylow"};
        QTest::newRow("mode -1 leaves the mode") << QByteArrayList{Wave, "350:21:0:100:4:-1:H:0:1.04\n"}
                                                 << parsed
                                                 << QStringList{"10%", "10", "OFF", "0", "50", "50", "2", "2",
                                                                "Wave", "Flow", "Granularity", "High", "V1.04",
                                                                "batterylow"};

        // Level words, on both channels at once.
        QTest::newRow("level 0") << QByteArrayList{levels(40), levels(0)} << parsed << levelsShown("OFF", 0);
        QTest::newRow("level field 1") << QByteArrayList{levels(40), levels(1)} << parsed << levelsShown("OFF", 0);
        QTest::newRow("level field 2") << QByteArrayList{levels(2)} << parsed << levelsShown("1%", 1);
        QTest::newRow("level field 199") << QByteArrayList{levels(199)} << parsed << levelsShown("99%", 99);
        QTest::newRow("level field 200") << QByteArrayList{levels(200)} << parsed << levelsShown("MAX", 100);
        QTest::newRow("level field 202") << QByteArrayList{levels(202)} << parsed << levelsShown("OFF", 100);

        // Power: only H, in either case, is high.
        auto powered = [](const QByteArray &field) { return "700:0:0:100:100:0:" + field + ":0:1.04\n"; };
        auto powerShown = [](const QString &power) {
            return QStringList{"OFF", "0", "OFF", "0", "50", "50", "50", "50", "Pulse", "Pulse Rate",
                               "Pulse Feel", power, "V1.04", "batteryfull"};
        };
        QTest::newRow("power h") << QByteArrayList{powered("h")} << parsed << powerShown("High");
        QTest::newRow("power L") << QByteArrayList{powered("H"), powered("L")} << parsed << powerShown("Low");
        QTest::newRow("power empty") << QByteArrayList{powered("H"), powered("")} << parsed << powerShown("Low");
        QTest::newRow("power HIGH") << QByteArrayList{powered("H"), powered("HIGH")} << parsed
                                    << powerShown("Low");

        // A reply that does not parse changes nothing.
        QTest::newRow("8 fields") << QByteArrayList{Wave, "618:80:120:6:196:13:L:1.05\n"} << parseError
                                  << WaveShown;
        QTest::newRow("10 fields") << QByteArrayList{Wave, "618:80:120:6:196:13:L:0:1.05:x\n"} << parseError
                                   << WaveShown;

        QTest::newRow("same as shown") << QByteArrayList{Wave, Wave} << parsed << WaveShown;
    }

    void reply()
    {
        QFETCH(QByteArrayList, replies);
        QFETCH(QString, verdict);
        QFETCH(QStringList, expected);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());

        for (const QByteArray &reply : replies)
            QVERIFY(link.reply(reply));
        QCOMPARE(panel.logMessages().constLast(), verdict);
        QCOMPARE(shown(*panel), expected);
        QVERIFY(!panel->Battery->isHidden());
        QVERIFY(!panel->VersionStatus->isHidden());

        // Nothing went back to the unit, and the next move of the user is sent at once.
        QVERIFY(!panel->nosend);
        QCOMPARE(sent(panel), QStringList{"Tx:K"});
        QCOMPARE(link.commands(), QByteArrayList{"K"});
        const int from = panel->ChA_Slider->value();
        const int to = from < 100 ? from + 1 : from - 1;
        QTest::keyClick(panel->ChA_Slider, from < 100 ? Qt::Key_Right : Qt::Key_Left);
        QCOMPARE(panel.logMessages().constLast(), QStringLiteral("Tx:A%1").arg(to));
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "A" + QByteArray::number(to)}));
    }

    void battery_data()
    {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<QString>("picture");
        QTest::newRow("438") << QByteArray("438") << "batterylow";
        QTest::newRow("439") << QByteArray("439") << "battery25";
        QTest::newRow("527") << QByteArray("527") << "battery25";
        QTest::newRow("528") << QByteArray("528") << "battery75";
        QTest::newRow("617") << QByteArray("617") << "battery75";
        QTest::newRow("618") << QByteArray("618") << "batteryfull";
        QTest::newRow("0") << QByteArray("0") << "batterylow";
        QTest::newRow("-5") << QByteArray("-5") << "batterylow";
        QTest::newRow("5000") << QByteArray("5000") << "batteryfull";
        QTest::newRow("no number") << QByteArray("full") << "batterylow";
    }

    void battery()
    {
        QFETCH(QByteArray, reading);
        QFETCH(QString, picture);
        Panel panel;
        // Start from another picture, so that every row shows a change.
        panel->receive(picture == QLatin1String("batterylow") ? "5000:0:0:100:100:0:L:0:1\n"
                                                               : "0:0:0:100:100:0:L:0:1\n");
        panel->Battery->hide();
        panel->receive(reading + ":0:0:100:100:0:L:0:1\n");
        QCOMPARE(panel->Battery->property("picture").toString(), picture);
        QVERIFY(!panel->Battery->isHidden());
        // The picture itself follows the band, not only its name.
        const QImage shownPicture = panel->Battery->pixmap().toImage();
        QVERIFY(!shownPicture.isNull());
        QCOMPARE(shownPicture, Pictures::instance()
                                   .picture(picture)
                                   .pixmap(panel->Battery->size(), panel->devicePixelRatioF())
                                   .toImage());
    }

    // The unit's answer to A40 reports 80, which the panel shows as 40%; the reply
    // moves the slider without echoing anything to the unit.
    void endToEnd()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("OFF"));

        const int before = link.handled();
        panel->ChA_Slider->setValue(40);
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("OFF"));
        QTRY_COMPARE(link.handled(), before + 1);
        QCOMPARE(link.sim.unit().levelA(), 40);
        QVERIFY(panel.logMessages().contains(QStringLiteral("*700:80:0:100:100:0:L:0:1.04x10*")));
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("40%"));
        QCOMPARE(panel->ChA_Slider->value(), 40);

        QCOMPARE(sent(panel), (QStringList{"Tx:K", "Tx:A40"}));
        QCOMPARE(link.commands(), (QByteArrayList{"K", "A40"}));
        QVERIFY(!panel->nosend);
    }
};

QTEST_MAIN(TestReplies)
#include "tst_replies.moc"
