#include "LinkedPanel.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include <QFile>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <memory>

using travin::SessionPlayer;
using State = SessionPlayer::State;

namespace {

QString enabledButtons(const SessionPlayer &p)
{
    const std::pair<QToolButton *, const char *> buttons[] = {
        {p.LoadButton, "Load"}, {p.RestartButton, "Restart"}, {p.StopButton, "Stop"},
        {p.PlayButton, "Play"}, {p.PauseButton, "Pause"},     {p.ForwardButton, "Fwd"}};
    QStringList names;
    for (const auto &[button, name] : buttons) {
        if (button->isEnabled())
            names << QLatin1String(name);
    }
    return names.join(u' ');
}

} // namespace

// Every end of a replay under way sends K before anything else happens, and only then;
// the link's own ends (a reconnect) send theirs from the link. Each row puts the player
// in a state, does one act as a person does it, and reads the unit's end of the line.
class TestReplayEnds : public QObject
{
    Q_OBJECT

private slots:
    void endsSendK_data();
    void endsSendK();
};

void TestReplayEnds::endsSendK_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QByteArrayList>("wire");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("buttons");

    const QByteArrayList none;
    const QByteArrayList k{"K"};
    const QByteArrayList linkKs{"K", "K"}; // letting go, then the opening K
    const QString ready = QStringLiteral("Load Restart Play");
    const QString readyStop = QStringLiteral("Load Restart Stop Play");
    const QString stopped = QStringLiteral("Load Restart Stop Play");

    struct Row
    {
        const char *act;
        QByteArrayList wire;
        State state;
        QString buttons;
    };
    const QList<std::pair<const char *, QList<Row>>> table = {
        {"Ready",
         {{"Stop", none, State::Ready, ready},
          {"Restart", none, State::Ready, ready},
          {"Load", none, State::Ready, ready},
          {"handed", none, State::Ready, ready},
          {"close", none, State::Ready, QString()},
          {"reconnect", linkKs, State::Ready, ready},
          {"watchdog", none, State::Ready, ready}}},
        {"Running",
         {{"Stop", k, State::Stopped, stopped},
          {"Restart", k, State::Ready, ready},
          {"Load", k, State::Ready, readyStop},
          {"handed", k, State::Ready, readyStop},
          {"close", k, State::Stopped, QString()},
          {"reconnect", linkKs, State::Stopped, stopped},
          {"watchdog", k, State::Stopped, stopped}}},
        {"Paused",
         {{"Stop", k, State::Stopped, stopped},
          {"Restart", k, State::Ready, ready},
          {"Load", k, State::Ready, readyStop},
          {"handed", k, State::Ready, readyStop},
          {"close", k, State::Stopped, QString()},
          {"reconnect", linkKs, State::Stopped, stopped},
          {"watchdog", k, State::Stopped, stopped}}},
        {"Stopped",
         {{"Stop", k, State::Stopped, stopped}, // Stop is how the user makes sure
          {"Restart", none, State::Ready, ready},
          {"Load", none, State::Ready, readyStop},
          {"handed", none, State::Ready, readyStop},
          {"close", none, State::Stopped, QString()},
          {"reconnect", linkKs, State::Stopped, stopped},
          {"watchdog", none, State::Stopped, stopped}}},
        {"Ended",
         {{"Stop", none, State::Ended, QStringLiteral("Load Restart")},
          {"Restart", none, State::Ready, ready},
          {"Load", none, State::Ready, ready},
          {"handed", none, State::Ready, ready},
          {"close", none, State::Ended, QString()},
          {"reconnect", linkKs, State::Ended, QStringLiteral("Load Restart")},
          {"watchdog", none, State::Ended, QStringLiteral("Load Restart")}}},
    };
    for (const auto &[from, rows] : table) {
        for (const Row &row : rows)
            QTest::addRow("%s, %s", from, row.act) << from << row.act << row.wire << row.state << row.buttons;
    }
}

void TestReplayEnds::endsSendK()
{
    QFETCH(QString, from);
    QFETCH(QString, act);
    QFETCH(QByteArrayList, wire);
    QFETCH(State, state);
    QFETCH(QString, buttons);

    travin::test::LinkedPanel link;
    QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
    QVERIFY(link.connectAndSettle());
    travin::MainWindow &main = *link.panel;
    auto write = [&link](const QString &name, const QByteArray &content) {
        QFile file(link.dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    };
    main.FileSessionPlayer();
    QPointer<SessionPlayer> p = main.sessionPlayer();
    QVERIFY(p);
    // A line every 30 s after A10: nothing of the session comes during a row.
    link.panel.dialogs.answers << write(QStringLiteral("first.tsf"), from == u"Ended" ? "0.01 K\n0.01 A10\n"
                                                                                      : "0.01 K\n0.01 A10\n30 A20\n");
    QTest::mouseClick(p->LoadButton, Qt::LeftButton);
    QVERIFY(travin::test::sessionRead(*p));
    if (from != u"Ready") {
        QTest::mouseClick(p->PlayButton, Qt::LeftButton);
        QTRY_VERIFY(link.commands().endsWith("A10"));
    }
    if (from == u"Paused")
        QTest::mouseClick(p->PauseButton, Qt::LeftButton);
    if (from == u"Stopped")
        QTest::mouseClick(p->StopButton, Qt::LeftButton);
    if (from == u"Ended")
        QTRY_COMPARE(p->state(), State::Ended);
    QTRY_VERIFY(!link.commands().isEmpty() && link.commands().constLast() == (from == u"Stopped" ? "K" : from == u"Ready" ? "K" : "A10"));
    link.sim.unit().clearReceivedLines();
    const qsizetype mark = link.panel.logMessages().size();

    const QString second = write(QStringLiteral("second.tsf"), "0.01 K\n0.01 B5\n");
    if (act == u"Stop") {
        QTest::mouseClick(p->StopButton, Qt::LeftButton);
    } else if (act == u"Restart") {
        QTest::mouseClick(p->RestartButton, Qt::LeftButton);
    } else if (act == u"Load") {
        link.panel.dialogs.answers << second;
        QTest::mouseClick(p->LoadButton, Qt::LeftButton);
        QVERIFY(travin::test::sessionRead(*p));
    } else if (act == u"handed") {
        main.showHanded({second});
        QVERIFY(travin::test::sessionRead(*p));
    } else if (act == u"close") {
        p->close();
    } else if (act == u"reconnect") {
        QTest::mouseClick(main.OpenSerial, Qt::LeftButton);
        QVERIFY(!main.LocalConnection);
        QVERIFY(link.connectAndSettle());
    } else if (act == u"watchdog") {
        p->replay().endRunning(QStringLiteral("watchdog"));
    } else {
        QFAIL(qPrintable(act));
    }

    // A poll behind whatever the act sent: once it is in, all before it is too.
    main.Send(QStringLiteral("V"));
    QTRY_VERIFY(link.sim.receivedLines().contains("V"));
    QCOMPARE(link.commands(), wire);
    if (act == u"close") {
        QTRY_VERIFY(!p);
        return;
    }
    QCOMPARE(p->state(), state);
    QCOMPARE(enabledButtons(*p), buttons);
    // The new file is shown only after the K that ended the old one.
    if (act == u"Load" || act == u"handed") {
        QCOMPARE(p->windowTitle(), QStringLiteral("second.tsf"));
        const QStringList log = link.panel.logMessages().mid(mark);
        const qsizetype shown = log.indexOf(QStringLiteral("Session Loaded 2 lines stored"));
        QVERIFY(shown >= 0);
        QCOMPARE(log.indexOf(QStringLiteral("Tx:K")) >= 0 && log.indexOf(QStringLiteral("Tx:K")) < shown,
                 wire == QByteArrayList{"K"});
    }
}

QTEST_MAIN(TestReplayEnds)

#include "tst_replayends.moc"
