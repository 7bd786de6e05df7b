// Letting go of the link leaves the unit off: every way out of the program sends K,
// written out, before the port closes.
#include "LinkedPanel.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace travin;
using namespace travin::test;

namespace {

// The state letter of /proc/PID/stat: 'T' while stopped; 0 when unreadable.
char stateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = stat.readAll();
    const qsizetype close = all.lastIndexOf(')');
    return close < 0 || close + 2 >= all.size() ? 0 : all[close + 2];
}

QByteArrayList withoutPolls(QByteArrayList lines)
{
    lines.removeAll(QByteArrayLiteral("V"));
    return lines;
}

} // namespace

class TestLetGo : public QObject
{
    Q_OBJECT

private slots:
    void waysOut_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("File > Quit") << QStringLiteral("quit") << 0;
        QTest::newRow("close box") << QStringLiteral("close") << 0;
        QTest::newRow("SIGTERM") << QStringLiteral("signal") << SIGTERM;
        QTest::newRow("SIGINT") << QStringLiteral("signal") << SIGINT;
        QTest::newRow("SIGHUP") << QStringLiteral("signal") << SIGHUP;
    }

    void waysOut()
    {
        QFETCH(QString, how);
        QFETCH(int, signalNumber);
        QTemporaryDir dir;
        VirtualQ7 sim;
        QVERIFY2(sim.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")),
                 qPrintable(sim.errorString()));

        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(TRAVIN_QUIT_CHILD), {sim.linkPath(), how});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        // The unit must keep answering while the child runs: wait in the event loop.
        if (signalNumber) {
            QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 10000);
            QCOMPARE(child.readLine(), QByteArray("ready\n"));
            QTRY_COMPARE(sim.receivedLines(), QByteArrayList{"K"});
            ::kill(pid_t(child.processId()), signalNumber);
        }
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        QTRY_COMPARE(sim.receivedLines(), (QByteArrayList{"K", "K"}));
        const QStringList log = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        const qsizetype closed = log.indexOf(QStringLiteral("Disconnect - Serial Port Closed"));
        QVERIFY2(closed > 0, qPrintable(log.join(QLatin1Char('|'))));
        QCOMPARE(log.count(QStringLiteral("Disconnect - Serial Port Closed")), 1);
        // The connect's K, then the one on the way out, before the port closed (a reply
        // read while K is written may come between).
        QCOMPARE(log.count(QStringLiteral("Tx:K")), 2);
        QVERIFY(log.lastIndexOf(QStringLiteral("Tx:K")) < closed);
        QCOMPARE(log.mid(log.lastIndexOf(QStringLiteral("Tx:K")), closed - log.lastIndexOf(QStringLiteral("Tx:K")))
                     .filter(QStringLiteral("Tx:")),
                 QStringList{QStringLiteral("Tx:K")});
    }

    // Ctrl+Z in the terminal: K on the wire, then the panel stops, still connected, its
    // guardian held (no K of its own however long the stop); after SIGCONT it polls again,
    // its levels at rest, and its reply time-out does not take the stop for the unit's
    // silence.
    void terminalStop()
    {
        QTemporaryDir dir;
        VirtualQ7 sim;
        QVERIFY2(sim.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")),
                 qPrintable(sim.errorString()));
        QProcess child;
        child.start(QStringLiteral(TRAVIN_QUIT_CHILD), {sim.linkPath(), QStringLiteral("stop")});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QTRY_COMPARE(withoutPolls(sim.receivedLines()), (QByteArrayList{"K", "A10"}));
        const qint64 pid = child.processId();

        ::kill(pid_t(pid), SIGTSTP);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(pid), 'T', 10000);
        // On the wire before the stop; the unit here reads it from this test's loop.
        QTRY_COMPARE(withoutPolls(sim.receivedLines()), (QByteArrayList{"K", "A10", "K"}));
        const qsizetype heard = sim.receivedLines().size();
        // Longer than the guardian's bound and the child's reply time-out.
        processEventsFor(2500);
        QCOMPARE(sim.receivedLines().size(), heard);
        QCOMPARE(stateOf(pid), 'T');

        ::kill(pid_t(pid), SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(sim.receivedLines().size() > heard, 10000);
        QCOMPARE(sim.receivedLines().mid(heard).first(), QByteArray("V"));
        processEventsFor(300);
        ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(withoutPolls(sim.receivedLines()), (QByteArrayList{"K", "A10", "K", "K"}));
        const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        QVERIFY2(out.contains(QStringLiteral("Levels A0 B0")), qPrintable(out.join(QLatin1Char('|'))));
        const qsizetype stopped = out.indexOf(QStringLiteral("Stopped from the terminal - OFF sent first"));
        QVERIFY(stopped > 0);
        QCOMPARE(out.value(stopped + 1), QStringLiteral("Tx:K"));
        QVERIFY(out.indexOf(QStringLiteral("Continued")) > stopped);
        QVERIFY(!out.contains(QStringLiteral("Timeout - No Response from Q7")));
        QVERIFY(out.filter(QStringLiteral("did not respond")).isEmpty());
    }

    // The second time as the first: Ctrl+Z, fg, Ctrl+Z again sends the panel's own K again
    // (its handler is set anew after each SIGCONT); after fg the panel beats to its guardian
    // again, so a later kill -STOP gets the guardian's K, at the product's own bound (no
    // override in the environment).
    void stopAgainAndStall()
    {
        qunsetenv("TRAVIN3_GUARDIAN_WATCHDOG_MS");
        QTemporaryDir dir;
        VirtualQ7 sim;
        QVERIFY2(sim.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")),
                 qPrintable(sim.errorString()));
        QProcess child;
        child.start(QStringLiteral(TRAVIN_QUIT_CHILD), {sim.linkPath(), QStringLiteral("stop")});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 10000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QTRY_COMPARE(withoutPolls(sim.receivedLines()), (QByteArrayList{"K", "A10"}));
        const pid_t pid = pid_t(child.processId());

        for (int round = 1; round <= 2; ++round) {
            ::kill(pid, SIGTSTP);
            QTRY_COMPARE_WITH_TIMEOUT(stateOf(pid), 'T', 10000);
            QTRY_COMPARE(withoutPolls(sim.receivedLines()).count("K"), 1 + round);
            const qsizetype heard = sim.receivedLines().size();
            ::kill(pid, SIGCONT);
            QTRY_VERIFY_WITH_TIMEOUT(sim.receivedLines().size() > heard, 10000);
        }

        // Stopped without a word: only the guardian can switch the unit off.
        const qsizetype before = withoutPolls(sim.receivedLines()).count("K");
        ::kill(pid, SIGSTOP);
        QTRY_COMPARE_WITH_TIMEOUT(withoutPolls(sim.receivedLines()).count("K"), before + 1, 10000);
        QCOMPARE(stateOf(pid), 'T');
        ::kill(pid, SIGCONT);
        // On resume the panel's own K follows, and it says why.
        QTRY_COMPARE_WITH_TIMEOUT(withoutPolls(sim.receivedLines()).count("K"), before + 2, 10000);
        ::kill(pid, SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 10000);
        const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(out.count(QStringLiteral("Stopped from the terminal - OFF sent first")), 2);
        QCOMPARE(out.filter(QStringLiteral("did not respond for")).size(), 1);
        const QByteArrayList commands = withoutPolls(sim.receivedLines());
        QCOMPARE(commands.mid(commands.indexOf("A10") + 1), QByteArrayList(before + 3 - 1, "K"));
    }

    // The user's Disconnect and the reply time-out tell the unit K before the port closes;
    // a port that has failed is only closed.
    void disconnectAndTimeOutSendOff()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        Panel &panel = link.panel;
        QVERIFY(link.connectAndSettle());
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QTRY_COMPARE(link.sim.receivedLines(), (QByteArrayList{"K", "K"}));
        QStringList log = panel.logMessages();
        QCOMPARE(log.mid(log.size() - 2),
                 (QStringList{QStringLiteral("Tx:K"), QStringLiteral("Disconnect - Serial Port Closed")}));

        link.sim.setSilent(true);
        panel->TimeOutCounter->setInterval(200);
        QTest::mouseClick(panel->OpenSerial, Qt::LeftButton);
        QTRY_VERIFY(!panel->LocalConnection);
        QTRY_COMPARE(link.sim.receivedLines(), (QByteArrayList{"K", "K", "K", "K"}));
        log = panel.logMessages();
        QCOMPARE(log.mid(log.size() - 3),
                 (QStringList{QStringLiteral("Timeout - No Response from Q7"), QStringLiteral("Tx:K"),
                              QStringLiteral("Disconnect - Serial Port Closed")}));

        link.sim.setSilent(false);
        QVERIFY(link.connectAndSettle());
        emit panel->serial1->errorOccurred(QSerialPort::ResourceError);
        QVERIFY(!panel->LocalConnection);
        log = panel.logMessages();
        QCOMPARE(log.constLast(), QStringLiteral("Disconnect - Serial Port Closed"));
        QVERIFY(log[log.size() - 2] != QStringLiteral("Tx:K"));
    }
};

QTEST_MAIN(TestLetGo)
#include "tst_letgo.moc"
