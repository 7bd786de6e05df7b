#include "LinkedPanel.h"
#include "RawPty.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace travin;
using namespace travin::test;

namespace {

const QByteArray Initial = "700:0:0:100:100:0:L:0:1.04\n";
const QString NoResponse = QStringLiteral("No Response from Q7 - Have you selected the correct serial port? "
                                          "Is your Q7 plugged in and switched on? Is Travin enabled?");

QStringList startingWith(const QStringList &lines, const QString &prefix)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

// The whole buffer, logged between asterisks when a line feed has arrived.
QStringList bufferLines(const QStringList &lines)
{
    return lines.filter(QRegularExpression(QStringLiteral("^\\*.*x10.*\\*$")));
}

} // namespace

class TestChannel : public QObject
{
    Q_OBJECT

private slots:
    // The exact bytes on the line: the command text and one carriage return; a
    // connection's first command has one before it too, so that whatever the line held
    // before (noise, an echo) ends as an empty line of its own.
    void commandFrame()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        Panel panel({{QStringLiteral("raw"), pty.slavePath(), {}}});
        panel->OpenSerial->click();
        QVERIFY(panel->LocalConnection);
        panel->AutoPoll->stop();
        QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
        QVERIFY(panel->TimeOutCounter->isActive());

        panel->Send(QStringLiteral("A37"));
        panel->Send(QStringLiteral("V"));
        QCOMPARE(pty.readUntil("A37\rV\r"), QByteArray("A37\rV\r"));
        const QStringList log = panel.logMessages();
        QCOMPARE(log.mid(log.size() - 2), (QStringList{QStringLiteral("Tx:A37"), QStringLiteral("Tx:V")}));
    }

    // Shortened periods: a unit that answers every poll is polled on and on and never
    // times out, although the polls together last longer than the time-out.
    void answeredPollsKeepTheLinkOpen()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        panel->AutoPoll->setInterval(50);
        panel->TimeOutCounter->setInterval(300);
        QVERIFY(link.connectAndSettle(true));

        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(QTest::qWaitFor([&] { return link.sim.receivedLines().count("V") >= 12; }, 10000));
        QVERIFY(elapsed.elapsed() > panel->TimeOutCounter->interval());
        QVERIFY(panel->LocalConnection);
        QVERIFY(panel.dialogs.boxes.isEmpty());
        QCOMPARE(link.commands(), QByteArrayList{"K"});
        QTRY_VERIFY(panel.logMessages().count(QStringLiteral("Display Parsed")) >= 12);
        QVERIFY(!panel.logMessages().contains(QStringLiteral("Timeout - No Response from Q7")));
    }

    // Design periods: with the unit silent the link ends 5000 ms after the first
    // unanswered command; the polls at 2000 and 4000 ms do not push the time-out back.
    void silentUnitTimesOut()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QCOMPARE(panel->AutoPoll->interval(), 2000);
        QCOMPARE(panel->TimeOutCounter->interval(), 5000);
        link.sim.setSilent(true);

        QObject context;
        QList<qint64> received;
        qint64 timedOutAt = 0;
        connect(&link.sim, &VirtualQ7::lineReceived, &context,
                [&](const QByteArray &, qint64 at) { received << at; });
        connect(panel->TimeOutCounter, &QTimer::timeout, &context,
                [&] { timedOutAt = QDateTime::currentMSecsSinceEpoch(); });
        bool closedBeforeBox = false;
        QString statusAtBox;
        panel.dialogs.whileOpen = [&] {
            closedBeforeBox = !panel->LocalConnection;
            statusAtBox = panel->status->text();
        };

        panel->OpenSerial->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->LocalConnection, 10000);

        QTRY_COMPARE(link.sim.receivedLines(), (QByteArrayList{"K", "V", "V", "K"}));
        QVERIFY(timedOutAt > 0);
        const qint64 afterFirstCommand = timedOutAt - received.value(0);
        QVERIFY2(afterFirstCommand >= 4900 && afterFirstCommand <= 5600,
                 qPrintable(QString::number(afterFirstCommand)));

        QCOMPARE(panel.dialogs.texts(), QStringList{lostLinkText(NoResponse)});
        QVERIFY(!panel.dialogs.boxes[0].stop);
        QVERIFY(closedBeforeBox);
        QCOMPARE(statusAtBox, QStringLiteral("Q7 link lost"));
        const QStringList log = panel.logMessages();
        QCOMPARE(log.mid(log.size() - 3), (QStringList{QStringLiteral("Timeout - No Response from Q7"),
                                                       QStringLiteral("Tx:K"),
                                                       QStringLiteral("Disconnect - Serial Port Closed")}));
        QCOMPARE(panel->status->text(), QStringLiteral("Q7 link lost"));
        QCOMPARE(panel->OpenSerial->text(), QStringLiteral("Connect"));
        QVERIFY(!panel->AutoPoll->isActive());
        QVERIFY(!panel->serial1->isOpen());

        // Nothing goes out until the next connect.
        panel->Send(QStringLiteral("A5"));
        processEventsFor(100);
        QCOMPARE(panel.logMessages(), log);
        QCOMPARE(link.sim.receivedLines().size(), 4);
    }

    // A line that answers with bytes but never a line feed is no answer: the link ends
    // after the time-out with the design's message, not "Q7 Connected" for ever.
    void babblingUnitTimesOut()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        link.sim.setSilent(true);
        panel->TimeOutCounter->setInterval(300);
        QTimer babble;
        QObject::connect(&babble, &QTimer::timeout, &link.sim, [&] { link.sim.sendRaw("\x7f\x01noise"); });
        babble.start(20);

        panel->OpenSerial->click();
        QVERIFY(panel->LocalConnection);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->LocalConnection, 10000);
        QCOMPARE(panel.dialogs.texts(), QStringList{lostLinkText(NoResponse)});
        QVERIFY(panel.logMessages().contains(QStringLiteral("Timeout - No Response from Q7")));
        QVERIFY(panel->buffer.isEmpty());
        QVERIFY(panel->channel().pending().isEmpty());
    }

    // Bytes left from one connection never glue onto the first reply of the next.
    void bufferAcrossDisconnectAndConnect()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        link.sim.sendRaw("618:80:0:");
        QTRY_COMPARE(panel->buffer, QByteArray("618:80:0:"));

        panel->OpenSerial->click();
        QVERIFY(panel->buffer.isEmpty());
        QTRY_COMPARE(link.sim.receivedLines(), (QByteArrayList{"K", "K"}));
        processEventsFor(100); // the unit's answer to that K finds the port closed
        QVERIFY(link.connectAndSettle());
        const QStringList log = panel.logMessages();
        QCOMPARE(log.count(QStringLiteral("Parse Error")), 0);
        QCOMPARE(log.count(QStringLiteral("Display Parsed")), 2);
        QVERIFY(log.contains(QStringLiteral("*700:0:0:100:100:0:L:0:1.04x10*")));
    }

    // Bytes that never end a line are dropped past 4 KiB, with one log line.
    void overlongLineDropped()
    {
        Panel panel;
        for (int i = 0; i < 5; ++i)
            panel->receive(QByteArray(1024, 'x'));
        const QStringList log = panel.logMessages();
        QCOMPARE(log.filter(QStringLiteral("Receive buffer dropped")),
                 QStringList{QStringLiteral("Receive buffer dropped - 5120 bytes without a line feed")});
        QCOMPARE(log.count(QStringLiteral("Parse Error")), 0);
        QVERIFY(panel->buffer.isEmpty());
        panel->receive("700:80:0:100:100:0:L:0:1.04\n");
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("40%"));
    }

    // A time-out still pending when the user disconnects must not report a lost unit.
    void noTimeOutAfterDisconnect()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        link.sim.setSilent(true);
        panel->TimeOutCounter->setInterval(200);
        panel->OpenSerial->click();
        QVERIFY(panel->TimeOutCounter->isActive());
        panel->OpenSerial->click();
        QVERIFY(!panel->LocalConnection);

        processEventsFor(600);
        QVERIFY(panel.dialogs.boxes.isEmpty());
        QVERIFY(!panel.logMessages().contains(QStringLiteral("Timeout - No Response from Q7")));
    }

    // A reply in two pieces: each piece is logged and stops the time-out; the parser sees
    // them joined, once.
    void replyInTwoPieces()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        link.sim.setSplit(true);
        QVERIFY(link.connectAndSettle());

        const QStringList log = panel.logMessages();
        const QStringList pieces = startingWith(log, QStringLiteral("sRx:["));
        QCOMPARE(pieces.size(), 2);
        QString joined;
        for (const QString &piece : pieces)
            joined += piece.mid(5).chopped(1);
        QCOMPARE(joined, QStringLiteral("700:0:0:100:100:0:L:0:1.04x10"));
        QCOMPARE(bufferLines(log),
                 QStringList{QStringLiteral("*700:0:0:100:100:0:L:0:1.04x10*")});
        QCOMPARE(log.count(QStringLiteral("Display Parsed")), 1);
        QCOMPARE(log.count(QStringLiteral("Parse Error")), 0);
        QVERIFY(panel->buffer.isEmpty());

        // The first piece alone: kept, and no answer yet; the line's end is.
        panel->TimeOutCounter->start();
        panel->receive("618:80:0:");
        QVERIFY(panel->TimeOutCounter->isActive());
        QCOMPARE(panel->buffer, QByteArray("618:80:0:"));
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("OFF"));
        panel->receive("100:100:0:L:0:1.05\n");
        QVERIFY(!panel->TimeOutCounter->isActive());
        QVERIFY(panel->buffer.isEmpty());
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("40%"));
        QCOMPARE(panel->VersionStatus->text(), QStringLiteral("V1.05"));
    }

    // Through the whole panel, once: two replies, CR LF and LF, the second in two pieces.
    // Every whole line is logged and parsed on its own, in order; the bytes after the
    // last line feed wait for the rest of their line. The channel's own tests hold the
    // other ways a line can arrive.
    void framing()
    {
        const QStringList outcome{QStringLiteral("Display Parsed"), QStringLiteral("Display Parsed")};
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        const qsizetype logStart = panel.logMessages().size();

        QVERIFY(link.reply("700:80:0:100:100:0:L:0:1.04\r\n700:6"));
        QTRY_COMPARE(panel->buffer, QByteArray("700:6"));
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("40%"));
        QVERIFY(link.reply("0:0:100:100:0:L:0:1.04\n"));

        const QStringList log = panel.logMessages().mid(logStart);
        QStringList handled;
        for (const QString &line : log) {
            if (line == QLatin1String("Display Parsed") || line == QLatin1String("Parse Error"))
                handled << line;
        }
        QCOMPARE(handled, outcome);
        // Each line between asterisks, right before its outcome.
        QCOMPARE(bufferLines(log).size(), outcome.size());
        for (const QString &line : bufferLines(log))
            QVERIFY(outcome.contains(log.value(log.indexOf(line) + 1)));
        QVERIFY(panel->buffer.isEmpty());
        QCOMPARE(panel->ChA_Display->text(), QStringLiteral("30%"));
        QCOMPARE(link.commands(), QByteArrayList{"K"});
    }

    // Whatever arrives is logged one character per byte, control bytes spelled out.
    void receivedBytesInTheLog_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not text") << QByteArray("\xff\x01") << QStringLiteral("sRx:[\u00ffx1]");
        QTest::newRow("latin-1") << QByteArray("\xe9t\xe9") << QStringLiteral("sRx:[\u00e9t\u00e9]");
        QTest::newRow("utf-8 stays bytes") << QByteArray("\xc3\xa9") << QStringLiteral("sRx:[\u00c3\u00a9]");
        QTest::newRow("control codes") << QByteArray("\x00\x1e\x1f\r", 4) << QStringLiteral("sRx:[x0x30x31x13]");
    }

    void receivedBytesInTheLog()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());

        link.sim.sendRaw(bytes);
        QTRY_COMPARE(panel->buffer, bytes);
        QCOMPARE(panel.logMessages().constLast(), logged);
    }
};

QTEST_MAIN(TestChannel)
#include "tst_channel.moc"
