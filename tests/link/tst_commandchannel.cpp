// The command channel on its own, without a window, over a pseudo-terminal with the
// virtual unit at the other end.
#include "CommandChannel.h"
#include "RawPty.h"
#include "VirtualQ7.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace travin;
using namespace travin::test;

namespace {

const QByteArray ReplyA = "700:80:0:100:100:0:L:0:1.04\n";
const QByteArray ReplyB = "690:20:40:100:100:3:H:0:1.04\n";

QByteArrayList everyByte(const QByteArray &bytes)
{
    QByteArrayList pieces;
    for (char c : bytes)
        pieces << QByteArray(1, c);
    return pieces;
}

// The channel opened on a running virtual unit.
struct OnUnit
{
    OnUnit()
    {
        started = sim.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim"))
                  && channel.open(sim.linkPath());
        QObject::connect(&channel, &CommandChannel::pieceArrived, &channel,
                         [this](const QByteArray &piece) { received += piece.size(); });
    }

    // Puts bytes on the line and waits until the channel has read every one of them, so
    // each piece arrives as a read of its own.
    bool deliver(const QByteArray &piece)
    {
        const qsizetype until = received + piece.size();
        sim.sendRaw(piece);
        return QTest::qWaitFor([&] { return received >= until; }, 5000);
    }

    QTemporaryDir dir;
    VirtualQ7 sim;
    CommandChannel channel;
    qsizetype received = 0;
    bool started = false;
};

// Runs the event loop for a while, so that late reports get their chance.
void runFor(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    QSignalSpy spy(&timer, &QTimer::timeout);
    timer.start(ms);
    spy.wait(ms + 5000);
}

} // namespace

class TestCommandChannel : public QObject
{
    Q_OBJECT

private slots:
    // Every whole line on its own, in order; what follows the last line feed waits.
    void framing_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("pending");
        QTest::addColumn<int>("dropped");

        QTest::newRow("two replies in one piece") << QByteArrayList{ReplyA + ReplyB} << QByteArrayList{ReplyA, ReplyB}
                                                  << QByteArray() << 0;
        QTest::newRow("a reply split at every byte") << everyByte(ReplyA) << QByteArrayList{ReplyA} << QByteArray() << 0;
        QTest::newRow("glued behind another's line feed")
            << QByteArrayList{ReplyA + ReplyB.left(5), ReplyB.mid(5)} << QByteArrayList{ReplyA, ReplyB} << QByteArray()
            << 0;
        QTest::newRow("a reply and half of the next")
            << QByteArrayList{ReplyA + ReplyB.left(9)} << QByteArrayList{ReplyA} << ReplyB.left(9) << 0;
        QTest::newRow("CR LF") << QByteArrayList{"700:80:0:100:100:0:L:0:1.04\r\n"}
                               << QByteArrayList{"700:80:0:100:100:0:L:0:1.04\r\n"} << QByteArray() << 0;
        QTest::newRow("lone line feed") << QByteArrayList{"\n"} << QByteArrayList{"\n"} << QByteArray() << 0;
        QTest::newRow("line feeds only") << QByteArrayList{"\n\n\n"} << QByteArrayList{"\n", "\n", "\n"}
                                         << QByteArray() << 0;
        const QByteArray kib(1024, 'x');
        QTest::newRow("4 KiB without a line feed") << QByteArrayList{kib, kib, kib, kib} << QByteArrayList{}
                                                   << QByteArray(4096, 'x') << 0;
        QTest::newRow("5 KiB without a line feed, then a reply")
            << QByteArrayList{kib, kib, kib, kib, kib, ReplyA} << QByteArrayList{ReplyA} << QByteArray() << 1;
    }

    void framing()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, pending);
        QFETCH(int, dropped);
        OnUnit link;
        QVERIFY2(link.started, qPrintable(link.sim.errorString()));
        QByteArrayList got;
        QObject::connect(&link.channel, &CommandChannel::lineArrived, &link.channel,
                         [&](const QByteArray &line) { got << line; });
        QSignalSpy drops(&link.channel, &CommandChannel::overflowDropped);

        for (const QByteArray &piece : pieces)
            QVERIFY(link.deliver(piece));

        QCOMPARE(got, lines);
        QCOMPARE(link.channel.pending(), pending);
        QCOMPARE(drops.size(), dropped);
        if (dropped)
            QVERIFY(drops[0][0].value<qsizetype>() > CommandChannel::kMaxPending);
    }

    // The time-out times the oldest unanswered command and only a whole line answers it:
    // bytes without a line feed (a wrong device, a wrong speed, noise) do not.
    void babblingUnitTimesOut()
    {
        OnUnit link;
        QVERIFY2(link.started, qPrintable(link.sim.errorString()));
        link.sim.setSilent(true);
        QSignalSpy timedOut(&link.channel, &CommandChannel::timedOut);
        QVERIFY(link.channel.send("V", 1000));
        QTimer *timeOut = link.channel.timeOutTimer();
        QVERIFY(timeOut->isActive());
        QCOMPARE(timeOut->interval(), CommandChannel::kTimeOutMs);
        QVERIFY(timeOut->isSingleShot());

        QVERIFY(link.deliver("\x01\x02 noise 700:80"));
        QVERIFY(timeOut->isActive());
        // A later command does not push the time-out back.
        const int left = timeOut->remainingTime();
        QVERIFY(link.channel.send("V", 1000));
        QVERIFY(timeOut->remainingTime() <= left);

        timeOut->setInterval(100);
        timeOut->start();
        QTimer babble;
        const qsizetype beforeBabble = link.received;
        qsizetype babbled = 0;
        QObject::connect(&babble, &QTimer::timeout, &link.sim, [&] {
            link.sim.sendRaw("babble");
            babbled += 6;
        });
        babble.start(10);
        QVERIFY(timedOut.wait(5000));
        QCOMPARE(timedOut.size(), 1);
        // Announced only: whoever owns the link decides how to let it go.
        QVERIFY(link.channel.isOpen());

        // A whole line stops it (once the babble still on its way has been read).
        babble.stop();
        QVERIFY(QTest::qWaitFor([&] { return link.received >= beforeBabble + babbled; }, 5000));
        QVERIFY(link.channel.send("V", 1000));
        QVERIFY(link.deliver(":0:1\n"));
        QVERIFY(!timeOut->isActive());
    }

    // No fragment survives the link: the next connection starts with an empty buffer.
    void bufferEmptiedOnCloseAndOpen()
    {
        OnUnit link;
        QVERIFY2(link.started, qPrintable(link.sim.errorString()));
        QByteArrayList got;
        QObject::connect(&link.channel, &CommandChannel::lineArrived, &link.channel,
                         [&](const QByteArray &line) { got << line; });
        QVERIFY(link.deliver("618:80:0:"));
        QCOMPARE(link.channel.pending(), QByteArray("618:80:0:"));
        link.channel.close();
        QVERIFY(link.channel.pending().isEmpty());
        QVERIFY(!link.channel.pollTimer()->isActive());

        link.channel.receive("left over");
        QSignalSpy opened(&link.channel, &CommandChannel::opened);
        QVERIFY(link.channel.open(link.sim.linkPath()));
        QCOMPARE(opened.size(), 1);
        QVERIFY(link.channel.pending().isEmpty());
        QVERIFY(link.deliver(ReplyA));
        QCOMPARE(got, QByteArrayList{ReplyA});
    }

    // A handler that closes the link (a failure, a time-out) ends the delivery: no line
    // of the old link is handed out afterwards.
    void closeFromAHandlerStopsDelivery()
    {
        CommandChannel channel;
        QByteArrayList got;
        QObject::connect(&channel, &CommandChannel::lineArrived, &channel, [&](const QByteArray &line) {
            got << line;
            channel.close();
        });
        channel.receive(ReplyA + ReplyB + "7");
        QCOMPARE(got, QByteArrayList{ReplyA});
        QVERIFY(channel.pending().isEmpty());
    }

    // The exact frame on the line, and one failure report for a port that does not drain.
    void sendFrameAndStuckPort()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        CommandChannel channel;
        QVERIFY(channel.open(pty.slavePath()));
        QVERIFY(channel.send("A37", 1000));
        QVERIFY(channel.send("V", 1000));
        QCOMPARE(pty.readAll(), QByteArray("\rA37\rV\r"));

        QSignalSpy failed(&channel, &CommandChannel::failed);
        QSignalSpy closed(&channel, &CommandChannel::closed);
        channel.port()->write(QByteArray(1 << 20, 'x'));
        QVERIFY(!channel.send("K", 200));
        QVERIFY(!channel.isOpen());
        QVERIFY(!channel.timeOutTimer()->isActive());
        QCOMPARE(failed.size(), 1);
        emit channel.port()->errorOccurred(QSerialPort::ResourceError);
        channel.close();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!channel.send("K", 200));
    }

    // The cable pulled: one report, the port closed, however often the dead descriptor
    // complains.
    void unitVanishes()
    {
        OnUnit link;
        QVERIFY2(link.started, qPrintable(link.sim.errorString()));
        QSignalSpy failed(&link.channel, &CommandChannel::failed);
        link.channel.startPolling();
        link.sim.vanish();
        QVERIFY(failed.wait(5000));
        QVERIFY(!link.channel.isOpen());
        QVERIFY(!link.channel.pollTimer()->isActive());
        runFor(200);
        QCOMPARE(failed.size(), 1);
    }

    void openFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // A name of its own: the port's lock file is named after it, and other test
        // programs may be running at the same time.
        QTest::newRow("no such device")
            << QStringLiteral("/nonexistent/ttyQ7-%1").arg(QCoreApplication::applicationPid())
            << QStringLiteral("No such file or directory");
        // A character device that is no terminal: it opens, and then cannot be set up.
        QTest::newRow("not a terminal") << QStringLiteral("null") << QStringLiteral("Inappropriate ioctl for device");
    }

    void openFailureSaysWhy()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (path == u"null") {
            path = dir.filePath(QStringLiteral("null-%1").arg(QCoreApplication::applicationPid()));
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        }
        CommandChannel channel;
        QSignalSpy failed(&channel, &CommandChannel::failed);
        QVERIFY(!channel.open(path));
        QVERIFY(!channel.isOpen());
        QCOMPARE(channel.openErrorString(), reason);
        QVERIFY(channel.openError() != QSerialPort::NoError);
        QVERIFY(failed.isEmpty()); // a failed open is the caller's to report, not a lost link
    }
};

QTEST_GUILESS_MAIN(TestCommandChannel)
#include "tst_commandchannel.moc"
