#include "FitLabel.h"
#include "ProfileGraph.h"
#include "FailDevice.h"
#include "../link/RawPty.h"
#include "SessionFile.h"
#include "SessionPlayer.h"
#include "LinkedPanel.h"
#include "MenuBar1.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <memory>

using travin::SessionPlayer;
using travin::test::Panel;

namespace {

// Tiny waits, so a whole session plays in a blink.
const QByteArray ShortExample = "0.01 K\n0.02 A25\n0.03 B40\n0.02 H\n0.01 A0\n0.02 K\n";
const QByteArrayList ShortExampleCommands = {"K", "A25", "B40", "H", "A0", "K"};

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

class TestSessionPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithNothingLoaded();
    void loadsWorkedExample();
    void transportFollowsState_data();
    void transportFollowsState();
    void playsEveryCommandOnceInOrder_data();
    void playsEveryCommandOnceInOrder();
    void endThenRestartReplays();
    void pauseThenPlayRunsTheWholeWaitAgain();
    void forwardThenStop();
    void invalidFileStopsPlayback();
    void unreadableFile();
    void playNeedsTheLink();
    void showsWhatTheUnitHas();
    void timesMoveWhilePlaying();
    void lineLostWithThePortIsSentAgain();
    void fileTextIsPlain();
    void recentSessions();
    void opensBeforeAnyConnection();
    void closingEndsPlayback();
    void recordingReplaysToTheUnit();
    void loadingWhilePlayingStops();
    void readFailsPartWay();
    void linkClosingHaltsPlayback_data();
    void linkClosingHaltsPlayback();
    void offDuringReplay();
    void longValuesReadWhole();
    void timesAddUpToTheEnd();

private:
    bool connectPanel();
    SessionPlayer &player();
    QString writeFile(const QString &name, const QByteArray &content) const;
    void load(const QString &path);
    QByteArrayList unitCommands() const;
    // The unit's replies (which may come in while a file is read) left out.
    QStringList logSince(qsizetype mark) const
    {
        QStringList lines = m_link->panel.logMessages().mid(mark);
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("sRx:")) || line.startsWith(u'*') || line == u"Display Parsed";
        });
        return lines;
    }
    qsizetype logMark() const { return m_link->panel.logMessages().size(); }

    std::unique_ptr<travin::test::LinkedPanel> m_link;
    QPointer<SessionPlayer> m_player;
};

void TestSessionPlayer::init()
{
    QSettings().remove(QStringLiteral("session"));
    m_link = std::make_unique<travin::test::LinkedPanel>();
    QVERIFY2(m_link->simStarted, qPrintable(m_link->sim.errorString()));
}

void TestSessionPlayer::cleanup()
{
    m_link.reset();
}

bool TestSessionPlayer::connectPanel()
{
    m_link->panel.window->OpenSerial->click();
    if (!m_link->panel.window->LocalConnection)
        return false;
    if (!QTest::qWaitFor([this] { return m_link->sim.receivedLines().contains("K"); }))
        return false;
    m_link->sim.unit().clearReceivedLines();
    return true;
}

SessionPlayer &TestSessionPlayer::player()
{
    // From the File menu once the panel has been connected, as a user opens it.
    if (!m_player && m_link->panel.window->FileSessionPlayer())
        m_player = m_link->panel.window->sessionPlayer();
    if (!m_player)
        m_player = new SessionPlayer(m_link->panel->core(), m_link->panel.dialogs, &m_link->settings, m_link->panel.window.get());
    return *m_player;
}

QString TestSessionPlayer::writeFile(const QString &name, const QByteArray &content) const
{
    const QString path = m_link->dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestSessionPlayer::load(const QString &path)
{
    m_link->panel.dialogs.answers << path;
    player().LoadButton->click();
    QVERIFY(travin::test::sessionRead(player()));
}

QByteArrayList TestSessionPlayer::unitCommands() const
{
    QByteArrayList commands = m_link->sim.receivedLines();
    commands.removeAll("V"); // the panel's polls
    return commands;
}

void TestSessionPlayer::opensWithNothingLoaded()
{
    SessionPlayer &p = player();
    QCOMPARE(p.objectName(), QStringLiteral("SessionPlayer"));
    QCOMPARE(p.windowTitle(), QStringLiteral("Travin Session Player"));
    QCOMPARE(p.size(), QSize(443, 156 + travin::ProfileGraph::kHeight)); // the times under the design's rows
    QCOMPARE(p.minimumSize(), p.maximumSize());
    QVERIFY(p.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(p.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(p.testAttribute(Qt::WA_DeleteOnClose));

    QCOMPARE(enabledButtons(p), QStringLiteral("Load"));
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("no session loaded"));
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("-"));
    QCOMPARE(p.PositionLabelTime->text(), QStringLiteral("-"));
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("--"));
    QVERIFY(p.CurrentLabel->font().bold());
    QCOMPARE(p.NextLabel->text(), QStringLiteral("--"));
    QCOMPARE(p.PauseButton->toolTip(), QStringLiteral("Pause "));
    QVERIFY(!p.SessionTimer->isActive());
    QVERIFY(p.SessionTimer->isSingleShot());
    QCOMPARE(p.SessionTimer->timerType(), Qt::PreciseTimer);
    for (QToolButton *b : {p.LoadButton, p.RestartButton, p.StopButton, p.PlayButton, p.PauseButton,
                           p.ForwardButton})
        QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));

    // Cancelling the dialog changes nothing and logs nothing.
    const qsizetype mark = logMark();
    p.LoadButton->click();
    QCOMPARE(m_link->panel.dialogs.requests.size(), 1);
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("no session loaded"));
    QCOMPARE(enabledButtons(p), QStringLiteral("Load"));
    QCOMPARE(logSince(mark), QStringList());
}

void TestSessionPlayer::loadsWorkedExample()
{
    const QString example = QDir(qEnvironmentVariable("TRAVIN_TEST_DATA")).filePath(QStringLiteral("example.tsf"));
    QVERIFY2(QFile::exists(example), qPrintable(example));
    QVERIFY(connectPanel());
    const qsizetype mark = logMark();
    load(example);
    SessionPlayer &p = player();

    const travin::FileDialogRequest &request = m_link->panel.dialogs.requests.constLast();
    QCOMPARE(request.folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(request.prompt, QStringLiteral("Load Travin Session File"));
    QCOMPARE(request.title, QStringLiteral("Load Travin Session"));
    QCOMPARE(request.filter, QString::fromLatin1(travin::kSessionFilter));

    QCOMPARE(logSince(mark), (QStringList{QStringLiteral("Loading example.tsf"), QStringLiteral("Session Loaded 6 lines stored")}));
    QCOMPARE(m_link->panel.dialogs.boxes.size(), 0);
    QCOMPARE(p.windowTitle(), QStringLiteral("example.tsf"));
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Ready"));
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("0/6"));
    QCOMPARE(p.PositionLabelTime->text(), QStringLiteral("00:00:40")); // 40.01 s
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("Start"));
    QCOMPARE(p.NextLabel->text(), QStringLiteral("K"));
    QCOMPARE(p.SessionArray.size(), 6);
    QCOMPARE(p.replay().dueLine(), 0);
    QCOMPARE(p.NextInLabel->text(), QStringLiteral("in 0.0 s"));
    QCOMPARE(p.ElapsedLabel->text(), QStringLiteral("Elapsed 00:00:00"));
    QCOMPARE(p.RemainingLabel->text(), QStringLiteral("Remaining 00:00:40")); // all of the duration
    QCOMPARE(enabledButtons(p), QStringLiteral("Load Restart Play"));
    QVERIFY(!p.SessionTimer->isActive());
}

void TestSessionPlayer::transportFollowsState_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("timerArmed");

    const QString ready = QStringLiteral("Ready");
    QTest::newRow("loaded") << QStringList{} << ready << "Load Restart Play" << false;
    QTest::newRow("playing") << QStringList{"Play"} << "Running" << "Load Restart Stop Pause Fwd" << true;
    QTest::newRow("paused") << QStringList{"Play", "Pause"} << "Pause" << "Load Restart Stop Play Pause" << false;
    QTest::newRow("paused twice")
        << QStringList{"Play", "Pause", "Pause"} << "Pause" << "Load Restart Stop Play Pause" << false;
    QTest::newRow("stopped") << QStringList{"Play", "Stop"} << "Stopped" << "Load Restart Stop Play" << false;
    QTest::newRow("stopped after pause")
        << QStringList{"Play", "Pause", "Stop"} << "Stopped" << "Load Restart Stop Play" << false;
    QTest::newRow("stopped twice")
        << QStringList{"Play", "Stop", "Stop"} << "Stopped" << "Load Restart Stop Play" << false;
    QTest::newRow("played again after stop")
        << QStringList{"Play", "Stop", "Play"} << "Running" << "Load Restart Stop Pause Fwd" << true;
    // The status says what Restart has made of the player.
    QTest::newRow("restarted while playing") << QStringList{"Play", "Restart"} << ready << "Load Restart Play" << false;
}

void TestSessionPlayer::transportFollowsState()
{
    QFETCH(QStringList, presses);
    QFETCH(QString, status);
    QFETCH(QString, enabled);
    QFETCH(bool, timerArmed);

    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("s.tsf"), "0.01 K\n30 A25\n"));
    SessionPlayer &p = player();
    const QHash<QString, QToolButton *> buttons = {
        {"Load", p.LoadButton}, {"Restart", p.RestartButton}, {"Stop", p.StopButton},
        {"Play", p.PlayButton}, {"Pause", p.PauseButton},     {"Fwd", p.ForwardButton}};
    // No event is processed in between, so the timer never fires here.
    for (const QString &press : presses) {
        QVERIFY2(buttons[press]->isEnabled(), qPrintable(press));
        buttons[press]->click();
    }
    QCOMPARE(p.FilenameLabel->text(), status);
    QCOMPARE(enabledButtons(p), enabled);
    QCOMPARE(p.SessionTimer->isActive(), timerArmed);
}

void TestSessionPlayer::playsEveryCommandOnceInOrder_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QList<int>>("waits"); // each kept line due this long after the one before
    QTest::addColumn<QStringList>("skipped");

    QTest::newRow("six lines") << ShortExample << ShortExampleCommands << QList<int>{10, 20, 30, 20, 10, 20}
                               << QStringList{};
    QTest::newRow("one line") << QByteArray("0.02 K\n") << QByteArrayList{"K"} << QList<int>{20} << QStringList{};
    QTest::newRow("comments, blank lines, CRLF")
        << QByteArray("0.01 K;start\r\n\r\n; note\r\n0.02 A5 ;five\r\n") << QByteArrayList{"K", "A5"}
        << QList<int>{10, 20} << QStringList{};
    QTest::newRow("lines without a command")
        << QByteArray("0.01 K\n0.01\n0.01 \n0.01 A5\n") << QByteArrayList{"K", "A5"}
        << QList<int>{10, 10, 10, 10}
        << QStringList{QStringLiteral("Skipped line 2: not a command the unit accepts (0.01)"),
                       QStringLiteral("Skipped line 3: not a command the unit accepts (0.01 )")};
    // Numbered as in the file, comments and blank lines included.
    QTest::newRow("commands outside the table")
        << QByteArray("; made by hand\n0.01 k\n\n0.01 A250\n; more\n0.01 quick brown\n0.01 B-5\n0.01 M99\n"
                      "0.01 A05\n0.01 C1\n0.01 L\n0.01 M13\n")
        << QByteArrayList{"K", "L", "M13"} << QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 10}
        << QStringList{QStringLiteral("Skipped line 4: not a command the unit accepts (0.01 A250)"),
                       QStringLiteral("Skipped line 6: not a command the unit accepts (0.01 quick brown)"),
                       QStringLiteral("Skipped line 7: not a command the unit accepts (0.01 B-5)"),
                       QStringLiteral("Skipped line 8: not a command the unit accepts (0.01 M99)"),
                       QStringLiteral("Skipped line 9: not a command the unit accepts (0.01 A05)"),
                       QStringLiteral("Skipped line 10: not a command the unit accepts (0.01 C1)")};
    QTest::newRow("extra fields and odd waits")
        << QByteArray("0.01 K\n0.01 A25 extra\nabc B1\n-5 C30\n H\n0.005x D4\n")
        << QByteArrayList{"K", "A25", "B1", "C30", "H", "D4"} << QList<int>{10, 10, 0, 0, 0, 5}
        << QStringList{};
    QTest::newRow("control and non-ASCII characters")
        << QByteArray("0.01 K\n0.01 A1\rB99\n0.01 A2\n0.01 B\x01\n0.01 C\xC3\x84\n0.01 D\x7F\n0.01 H\n")
        << QByteArrayList{"K", "A1", "A2", "H"} << QList<int>{10, 10, 0, 10, 10, 10, 10, 10}
        << QStringList{QStringLiteral("Skipped line 3: not a command the unit accepts (B99)"),
                       QStringLiteral("Skipped line 5: not a command the unit accepts (0.01 Bx1)"),
                       QString::fromUtf8("Skipped line 6: not a command the unit accepts (0.01 C\xC3\x84)"),
                       QStringLiteral("Skipped line 7: not a command the unit accepts (0.01 Dx127)")};
    QTest::newRow("NUL") << QByteArray("0.01 K\n0.01 A\0" "5\n0.01 B5\n", 24) << QByteArrayList{"K", "B5"}
                         << QList<int>{10, 10, 10}
                         << QStringList{QStringLiteral("Skipped line 2: not a command the unit accepts (0.01 Ax05)")};
}

void TestSessionPlayer::playsEveryCommandOnceInOrder()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, commands);
    QFETCH(QList<int>, waits);
    QFETCH(QStringList, skipped);

    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("play.tsf"), content));
    SessionPlayer &p = player();
    QCOMPARE(p.SessionArray.size(), waits.size());
    // Each line's due time, taken when the tick before it has scheduled it.
    QList<qint64> due;
    connect(p.SessionTimer, &QTimer::timeout, &p, [&due, &p] {
        if (p.SessionTimer->isActive())
            due << p.dueAtNs();
    });
    const qsizetype mark = logMark();

    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    due.prepend(p.dueAtNs());
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End"));
    QTRY_COMPARE(unitCommands(), commands);
    // Each line keeps at least its own wait after the one before; a late tick moves the
    // schedule on rather than sending the next line early.
    QCOMPARE(due.size(), waits.size());
    for (qsizetype i = 1; i < due.size(); ++i)
        QVERIFY2((due[i] - due[i - 1]) / 1'000'000 >= waits[i], qPrintable(QString::number(i)));

    const QStringList log = logSince(mark);
    QStringList sent;
    QStringList skips;
    for (const QString &line : log) {
        if (line.startsWith(QLatin1String("Tx:")))
            sent << line.mid(3);
        else if (line.startsWith(QLatin1String("Skipped")))
            skips << line;
    }
    sent.removeAll(QStringLiteral("V"));
    QCOMPARE(sent.size(), commands.size());
    QCOMPARE(skips, skipped);

    const QString size = QString::number(p.SessionArray.size());
    QCOMPARE(p.PositionLabel->text(), size + u'/' + size);
    QCOMPARE(p.CurrentLabel->text(), travin::DisplayCommand(p.SessionArray.constLast()));
    QCOMPARE(p.NextLabel->text(), QStringLiteral("End"));
    QCOMPARE(enabledButtons(p), QStringLiteral("Load Restart"));
    QVERIFY(!p.SessionTimer->isActive());
}

void TestSessionPlayer::endThenRestartReplays()
{
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("again.tsf"), ShortExample));
    SessionPlayer &p = player();
    p.PlayButton->click();
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End"));
    QTRY_COMPARE(unitCommands(), ShortExampleCommands);
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("6/6"));

    const qsizetype mark = logMark();
    p.RestartButton->click();
    QCOMPARE(logSince(mark), QStringList{QStringLiteral("RESTART")});
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("0/6"));
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("Start"));
    QCOMPARE(p.NextLabel->text(), QStringLiteral("K"));
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Ready"));
    QCOMPARE(enabledButtons(p), QStringLiteral("Load Restart Play"));

    p.PlayButton->click();
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End"));
    QTRY_COMPARE(unitCommands(), ShortExampleCommands + ShortExampleCommands);
}

void TestSessionPlayer::pauseThenPlayRunsTheWholeWaitAgain()
{
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("long.tsf"), "0.01 K\n20 A25\n"));
    SessionPlayer &p = player();
    p.PlayButton->click();
    const qint64 played = p.dueAtNs();
    QTRY_COMPARE(unitCommands(), QByteArrayList{"K"});
    QVERIFY(p.dueAtNs() - played >= qint64(20000) * 1'000'000);
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("K"));
    QCOMPARE(p.NextLabel->text(), QStringLiteral("A25"));
    QTRY_VERIFY(p.SessionTimer->remainingTime() < 19900);

    p.PauseButton->click();
    QVERIFY(!p.SessionTimer->isActive());
    p.PlayButton->click();
    QVERIFY(p.SessionTimer->isActive());
    QCOMPARE(p.SessionTimer->interval(), 20000);
    // Scheduled from the second Play: the lines after it follow from there.
    QVERIFY(p.dueAtNs() - played > qint64(20000) * 1'000'000);
    QVERIFY2(p.SessionTimer->remainingTime() > 19900, qPrintable(QString::number(p.SessionTimer->remainingTime())));
    QCOMPARE(unitCommands(), QByteArrayList{"K"});
}

void TestSessionPlayer::forwardThenStop()
{
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("fwd.tsf"), "0.01 K\n20 A25\n30 B40\n"));
    SessionPlayer &p = player();
    p.PlayButton->click();
    QTRY_COMPARE(unitCommands(), QByteArrayList{"K"});

    // Only the due command comes early; the one after it keeps its own wait.
    p.ForwardButton->click();
    QCOMPARE(p.SessionTimer->interval(), 10);
    const qint64 forwarded = p.dueAtNs();
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A25"}));
    QVERIFY(p.dueAtNs() - forwarded >= qint64(30000) * 1'000'000);
    QVERIFY(p.SessionTimer->isActive());

    p.StopButton->click();
    QVERIFY(!p.SessionTimer->isActive());
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A25", "K"}));
    p.StopButton->click();
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A25", "K", "K"}));
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Stopped"));
    // The unit has A25; B40 is what Play sends next.
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("2/3"));
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("A25"));
    QCOMPARE(p.NextLabel->text(), QStringLiteral("B40"));
}

void TestSessionPlayer::invalidFileStopsPlayback()
{
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("good.tsf"), "0.01 K\n20 A25\n"));
    SessionPlayer &p = player();
    p.PlayButton->click();
    QTRY_COMPARE(unitCommands(), QByteArrayList{"K"});
    QVERIFY(p.SessionTimer->isActive());

    bool armedWhileBoxOpen = true;
    m_link->panel.dialogs.whileOpen = [&] { armedWhileBoxOpen = p.SessionTimer->isActive(); };
    const qsizetype mark = logMark();
    load(writeFile(QStringLiteral("bad.tsf"), "0.01 K extra\n0.01 A1\n"));

    QCOMPARE(m_link->panel.dialogs.texts(), QStringList{QStringLiteral("Invalid Session File")});
    QVERIFY(!armedWhileBoxOpen);
    // The session under way ends with K before the new file is shown.
    QCOMPARE(logSince(mark), (QStringList{QStringLiteral("Loading bad.tsf"),
                                          QStringLiteral("Replay ended - another file chosen"),
                                          QStringLiteral("Tx:K"),
                                          QStringLiteral("Session Loaded 2 lines stored"),
                                          QStringLiteral("Invalid Session File")}));
    QVERIFY(!p.SessionTimer->isActive());
    QCOMPARE(enabledButtons(p), QStringLiteral("Load"));
    QCOMPARE(p.windowTitle(), QStringLiteral("bad.tsf"));
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Invalid Session File"));
    QCOMPARE(p.SessionArray.size(), 2);
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("-"));
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("--"));
    QCOMPARE(p.NextLabel->text(), QStringLiteral("--"));

    // A valid file brings the transport back.
    load(writeFile(QStringLiteral("good2.tsf"), "0.01 K\n"));
    QCOMPARE(enabledButtons(p), QStringLiteral("Load Restart Play"));
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("0/1"));
}

// A file that cannot be opened (gone since it was chosen) is read as no lines.
void TestSessionPlayer::unreadableFile()
{
    const QString name = QStringLiteral("gone.tsf");
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("good.tsf"), "0.01 K\n30 A25\n"));
    SessionPlayer &p = player();
    p.PlayButton->click();
    QVERIFY(p.SessionTimer->isActive());
    const QString path = m_link->dir.filePath(name);
    // No tick may walk the half-read lines while a box is open.
    bool armedWhileBoxOpen = false;
    m_link->panel.dialogs.whileOpen = [&] { armedWhileBoxOpen = armedWhileBoxOpen || p.SessionTimer->isActive(); };
    const qsizetype mark = logMark();
    load(path);
    QVERIFY(!armedWhileBoxOpen);

    QCOMPARE(m_link->panel.dialogs.texts(), (QStringList{QStringLiteral("Error accessing file ") + name + u'.',
                                                    QStringLiteral("Invalid Session File")}));
    QCOMPARE(logSince(mark), (QStringList{QStringLiteral("Loading ") + name,
                                          QStringLiteral("Replay ended - another file chosen"),
                                          QStringLiteral("Tx:K"),
                                          QStringLiteral("Session Loaded 0 lines stored"),
                                          QStringLiteral("Invalid Session File")}));
    QCOMPARE(p.SessionArray, QStringList());
    QCOMPARE(p.windowTitle(), name);
    QCOMPARE(enabledButtons(p), QStringLiteral("Load"));
}

void TestSessionPlayer::closingEndsPlayback()
{
    QVERIFY(connectPanel());
    m_link->panel.window->FileSessionPlayer();
    QPointer<SessionPlayer> p = m_link->panel.window->sessionPlayer();
    QVERIFY(p);
    QVERIFY(p->isVisible());
    m_link->panel.dialogs.answers << writeFile(QStringLiteral("close.tsf"), "0.01 K\n0.01 A25\n");
    p->LoadButton->click();
    QVERIFY(travin::test::sessionRead(*p));
    p->PlayButton->click();
    QVERIFY(p->SessionTimer->isActive());

    // Closing a running session is its Stop: one K, then nothing from the session.
    p->close();
    QVERIFY(!p->SessionTimer->isActive());
    QTRY_VERIFY(!m_link->panel.window->sessionPlayer());
    // The panel's next poll comes two seconds later; anything the player still sent
    // would have reached the unit before it.
    QTRY_VERIFY_WITH_TIMEOUT(m_link->sim.receivedLines().contains("V"), 5000);
    QCOMPARE(unitCommands(), QByteArrayList{"K"});

    m_link->panel.window->FileSessionPlayer();
    SessionPlayer *again = m_link->panel.window->sessionPlayer();
    QVERIFY(again);
    QVERIFY(again != p.data());
    QCOMPARE(again->FilenameLabel->text(), QStringLiteral("no session loaded"));
    QCOMPARE(enabledButtons(*again), QStringLiteral("Load"));
}

void TestSessionPlayer::recordingReplaysToTheUnit()
{
    QVERIFY(connectPanel());
    travin::MainWindow &main = *m_link->panel;
    const QString recorded = m_link->dir.filePath(QStringLiteral("recorded.tsf"));
    m_link->panel.dialogs.answers << recorded;
    main.RecordButton->click();
    const auto step = [this] { m_link->panel.clock.advanceMicros(30'000); };
    step();
    main.ChA_Slider->setValue(10);
    step();
    main.ChB_Slider->setValue(20);
    step();
    main.mode->setCurrentIndex(3);
    step();
    main.power->setCurrentIndex(1);
    step();
    main.chC_Slider->setValue(40);
    step();
    main.StopButton->click();
    const QByteArrayList sent = {"K", "A10", "B20", "M3", "H", "C40", "K"};
    QTRY_COMPARE(unitCommands(), sent);
    QTRY_COMPARE(main.recorder().pendingLines(), 0); // written by the recorder's thread

    load(recorded);
    SessionPlayer &p = player();
    QCOMPARE(p.SessionArray.size(), sent.size());

    // Replayed commands are recorded like any other.
    const QString again = m_link->dir.filePath(QStringLiteral("again.tsf"));
    m_link->panel.dialogs.answers << again;
    main.RecordButton->click();
    QTRY_COMPARE(unitCommands(), sent + QByteArrayList{"K"});
    m_link->sim.unit().clearReceivedLines();

    p.PlayButton->click();
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End"));
    QTRY_COMPARE(unitCommands(), sent);

    main.StopButton->click();
    QTRY_COMPARE(main.recorder().pendingLines(), 0);
    QStringList written;
    for (const QString &line : travin::readSessionFile(again).lines)
        written << travin::commandOf(line);
    QStringList expected{QStringLiteral("K")};
    for (const QByteArray &command : sent)
        expected << QString::fromLatin1(command);
    expected << QStringLiteral("K");
    QCOMPARE(written, expected);
}

// Where a test looks at the unit between two lines, the wait after the first is long,
// so a slow (sanitized, loaded) run still finds the session there.
void TestSessionPlayer::loadingWhilePlayingStops()
{
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("first.tsf"), "0.01 K\n0.05 A10\n0.6 A20\n0.05 A30\n0.05 A40\n"));
    SessionPlayer &p = player();
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A10"}));

    load(writeFile(QStringLiteral("second.tsf"), "0.01 K\n0.01 B5\n"));
    QVERIFY(!p.SessionTimer->isActive());
    QCOMPARE(p.state(), SessionPlayer::State::Ready);
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Ready"));
    QVERIFY(p.PlayButton->isEnabled());
    QVERIFY(p.StopButton->isEnabled()); // kept, as across any Load
    travin::test::processEventsFor(900); // the first file's lines would have come by now
    QCOMPARE(unitCommands(), (QByteArrayList{"K", "A10", "K"}));

    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End"));
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A10", "K", "K", "B5"}));
}

// A file whose read fails part-way is not played, though the cut line ("A25" cut to
// "A2") is not even read.
void TestSessionPlayer::readFailsPartWay()
{
    QVERIFY(connectPanel());
    SessionPlayer &p = player();
    const QByteArray content = "0.01 K\n0.01 A25\n0.01 B40\n";
    p.fileReader = [content](const QString &) {
        travin::test::FailDevice device(content, 14);
        device.open(QIODevice::ReadOnly);
        return travin::readSession(device);
    };
    const qsizetype mark = logMark();
    load(writeFile(QStringLiteral("cut.tsf"), content));

    QCOMPARE(m_link->panel.dialogs.texts(), QStringList{QStringLiteral("Error accessing file cut.tsf.")});
    QCOMPARE(logSince(mark), (QStringList{QStringLiteral("Loading cut.tsf"),
                                          QStringLiteral("Session Loaded 1 lines stored"),
                                          QStringLiteral("Line 2 is unfinished and was not read")}));
    QCOMPARE(p.SessionArray, QStringList{QStringLiteral("0.01 K")});
    QCOMPARE(enabledButtons(p), QStringLiteral("Load"));
    QCOMPARE(p.state(), SessionPlayer::State::NoSession);
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("-"));
}

void TestSessionPlayer::linkClosingHaltsPlayback_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("running") << false;
    QTest::newRow("paused") << true;
}

// However the link closes, the session stops where it is; after Connect only the
// panel's own K and polls reach the unit until Play is pressed.
void TestSessionPlayer::linkClosingHaltsPlayback()
{
    QFETCH(bool, paused);

    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("halt.tsf"), "0.01 K\n0.05 A10\n0.6 A20\n0.05 A30\n"));
    SessionPlayer &p = player();
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A10"}));
    if (paused)
        QTest::mouseClick(p.PauseButton, Qt::LeftButton);

    QTest::mouseClick(m_link->panel.window->OpenSerial, Qt::LeftButton);
    QVERIFY(!m_link->panel.window->LocalConnection);
    QVERIFY(!p.SessionTimer->isActive());
    QCOMPARE(p.state(), SessionPlayer::State::Stopped);
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Stopped"));
    QCOMPARE(enabledButtons(p), QStringLiteral("Load Restart Stop"));

    m_link->sim.unit().clearReceivedLines();
    QVERIFY(connectPanel());
    travin::test::processEventsFor(300);
    QCOMPARE(unitCommands(), QByteArrayList());

    // Play goes on from the line that was due.
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End"));
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"A20", "A30"}));
}

// OFF ends the replay with the one K it sends.
void TestSessionPlayer::offDuringReplay()
{
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("off.tsf"), "0.01 K\n0.05 A30\n0.6 A40\n0.05 A50\n0.05 A60\n"));
    SessionPlayer &p = player();
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A30"}));
    m_link->sim.unit().clearReceivedLines();

    QTest::mouseClick(m_link->panel.window->BevelButton1, Qt::LeftButton);
    QCOMPARE(p.state(), SessionPlayer::State::Stopped);
    QVERIFY(!p.SessionTimer->isActive());
    travin::test::processEventsFor(900); // A40 would have come by now
    QCOMPARE(unitCommands(), QByteArrayList{"K"});
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Stopped"));
}

// Play needs the link: a session that "ran" to nobody would look like one that worked.
void TestSessionPlayer::playNeedsTheLink()
{
    load(writeFile(QStringLiteral("closed.tsf"), ShortExample));
    SessionPlayer &p = player();
    QCOMPARE(p.FilenameLabel->text(), QStringLiteral("Ready"));
    QCOMPARE(enabledButtons(p), QStringLiteral("Load Restart"));
    QVERIFY2(p.PlayButton->toolTip().contains(QLatin1String("connect")), qPrintable(p.PlayButton->toolTip()));
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    p.replay().play(); // refused below the window too
    QCOMPARE(p.state(), SessionPlayer::State::Ready);
    QVERIFY(!p.SessionTimer->isActive());

    QVERIFY(connectPanel());
    QCOMPARE(enabledButtons(p), QStringLiteral("Load Restart Play"));
    QCOMPARE(p.PlayButton->toolTip(), QStringLiteral("Play"));
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End"));
    QTRY_COMPARE(unitCommands(), ShortExampleCommands);
}

// Current is what the unit last received, where the graph's playhead stands; Next is
// what goes out next, and when.
void TestSessionPlayer::showsWhatTheUnitHas()
{
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("truth.tsf"), "0.01 K\n0.05 A10\n0.01 Z9\n30 B20\n"));
    SessionPlayer &p = player();
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(p.PositionLabel->text(), QStringLiteral("3/4"));
    QCOMPARE(unitCommands(), (QByteArrayList{"K", "A10"}));
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("A10")); // Z9 was skipped, not received
    QCOMPARE(p.NextLabel->text(), QStringLiteral("B20"));
    QCOMPARE(p.Graph->playheadMs(), qint64(70));
    const double until = p.NextInLabel->text().section(u' ', 1, 1).toDouble();
    QVERIFY2(until > 25 && until <= 30, qPrintable(p.NextInLabel->text()));
    QCOMPARE(p.ElapsedLabel->text(), QStringLiteral("Elapsed 00:00:00"));
    QCOMPARE(p.RemainingLabel->text(), QStringLiteral("Remaining 00:00:30"));

    // The shown times move on while the line waits.
    const QString before = p.NextInLabel->text();
    QTRY_VERIFY(p.NextInLabel->text() != before);

    QTest::mouseClick(p.PauseButton, Qt::LeftButton);
    QCOMPARE(p.NextInLabel->text(), QStringLiteral("in 30.0 s"));
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("A10"));
}

// Elapsed and Remaining move on while a line waits, on the replay's clock, and add up to
// the session's length.
void TestSessionPlayer::timesMoveWhilePlaying()
{
    QVERIFY(connectPanel());
    SessionPlayer &p = player();
    qint64 now = 0;
    p.clockNs = [&now] { return now; };
    load(writeFile(QStringLiteral("times.tsf"), "0.01 K\n20 A10\n20 A20\n"));
    QCOMPARE(p.RemainingLabel->text(), QStringLiteral("Remaining 00:00:40"));
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    now = p.dueAtNs();
    p.SessionTimer_Action(); // K sent; A10 due 20 s on
    QCOMPARE(p.NextLabel->text(), QStringLiteral("A10"));
    const qint64 dueA10 = p.dueAtNs();

    const struct
    {
        qint64 beforeDueNs;
        const char *elapsed;
        const char *remaining;
    } steps[] = {{8'000'000'000, "Elapsed 00:00:12", "Remaining 00:00:28"},
                 {3'000'000'000, "Elapsed 00:00:17", "Remaining 00:00:23"}};
    for (const auto &step : steps) {
        now = dueA10 - step.beforeDueNs;
        QTRY_COMPARE(p.ElapsedLabel->text(), QLatin1String(step.elapsed));
        QTRY_COMPARE(p.RemainingLabel->text(), QLatin1String(step.remaining));
    }
}

// A line the port could not take did not reach the unit: the player stays at it, shows
// the line before it as what the unit has, and Play on the next link sends it first.
void TestSessionPlayer::lineLostWithThePortIsSentAgain()
{
    travin::test::RawPty pty;
    QVERIFY(pty.isValid());
    Panel panel({{QStringLiteral("stuck"), pty.slavePath(), {}}});
    const auto connectUnit = [&] {
        panel->OpenSerial->click();
        QVERIFY(panel->LocalConnection);
        panel->AutoPoll->stop();
        panel->TimeOutCounter->stop();
        QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
    };
    connectUnit();
    panel->FileSessionPlayer();
    SessionPlayer &p = *panel->sessionPlayer();
    qint64 now = 0;
    p.clockNs = [&now] { return now; };
    panel.dialogs.answers << writeFile(QStringLiteral("lost.tsf"), "0.01 K\n1 A10\n1 A20\n1 A30\n");
    p.LoadButton->click();
    QVERIFY(travin::test::sessionRead(p));
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    const auto tick = [&] {
        now = p.dueAtNs();
        p.SessionTimer_Action();
    };
    tick();
    tick();
    QCOMPARE(pty.readAll(), QByteArray("K\rA10\r"));

    // Nobody reads the line any more: A20 cannot leave, and the port fails.
    panel->serial1->write(QByteArray(1 << 20, 'x'));
    tick();
    QVERIFY(!panel->LocalConnection);
    QCOMPARE(p.state(), SessionPlayer::State::Stopped);
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("A10"));
    QCOMPARE(p.NextLabel->text(), QStringLiteral("A20"));
    QCOMPARE(p.PositionLabel->text(), QStringLiteral("2/4"));
    QVERIFY(!p.PlayButton->isEnabled());

    pty.readAll();
    connectUnit();
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    tick();
    tick();
    QCOMPARE(pty.readAll(), QByteArray("A20\rA30\r"));
    QCOMPARE(p.state(), SessionPlayer::State::Ended);
}

// Lines and names from a file are shown as they are, never as markup.
void TestSessionPlayer::fileTextIsPlain()
{
    QVERIFY(connectPanel());
    const QString markup = QStringLiteral("<u>x</u><font size=7>y</font>");
    load(writeFile(QStringLiteral("<u>x<font size=7>y.tsf"), "0.01 K\n30 " + markup.toLatin1() + "\n"));
    SessionPlayer &p = player();
    QCOMPARE(p.windowTitle(), QStringLiteral("<u>x<font size=7>y.tsf"));
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(unitCommands(), QByteArrayList{"K"});
    QCOMPARE(p.NextLabel->text(), markup);
    for (QLabel *label : p.findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);

    // Too long for its place, so the whole line shows in the tooltip: as text.
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), p.NextLabel->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(p.NextLabel, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    QCOMPARE(shown.toPlainText(), markup);
}

// The sessions loaded lately are on the Load button's arrow, the latest first; one that
// has gone is dropped when picked, with a message.
void TestSessionPlayer::recentSessions()
{
    const QString first = writeFile(QStringLiteral("first & one.tsf"), "0.01 K\n");
    const QString second = writeFile(QStringLiteral("second.tsf"), "0.01 K\n0.01 A5\n");
    load(first);
    load(second);
    load(writeFile(QStringLiteral("bad.tsf"), "0.01 A5\n")); // not playable: not offered
    SessionPlayer &p = player();
    QCOMPARE(p.recentFiles(), (QStringList{second, first}));

    // The open dialog starts where the last file came from.
    p.LoadButton->click();
    QCOMPARE(m_link->panel.dialogs.requests.constLast().folder, m_link->dir.path());

    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    const auto pick = [&p](int row) {
        p.RecentMenu->popup(p.LoadButton->mapToGlobal(QPoint(0, p.LoadButton->height())));
        QVERIFY(QTest::qWaitForWindowExposed(p.RecentMenu));
        for (int i = 0; i <= row; ++i)
            QTest::keyClick(p.RecentMenu, Qt::Key_Down);
        QTest::keyClick(p.RecentMenu, Qt::Key_Return);
        QVERIFY(travin::test::sessionRead(p));
    };
    pick(1);
    QCOMPARE(p.windowTitle(), QStringLiteral("first & one.tsf"));
    QCOMPARE(p.RecentMenu->actions().at(1)->text(), QStringLiteral("first && one.tsf"));
    QCOMPARE(p.recentFiles(), (QStringList{first, second}));

    QVERIFY(QFile::remove(second));
    pick(1);
    QCOMPARE(p.windowTitle(), QStringLiteral("first & one.tsf"));
    QCOMPARE(m_link->panel.dialogs.boxes.size(), 2); // bad.tsf's, then this one
    QVERIFY2(m_link->panel.dialogs.boxes.constLast().text.contains(QLatin1String("no longer exists")),
             qPrintable(m_link->panel.dialogs.boxes.constLast().text));
    QCOMPARE(p.recentFiles(), QStringList{first});

    // Never more than eight.
    for (int i = 0; i < 10; ++i)
        load(writeFile(QStringLiteral("s%1.tsf").arg(i), "0.01 K\n"));
    QCOMPARE(p.recentFiles().size(), SessionPlayer::kRecentFiles);
    QCOMPARE(p.recentFiles().constFirst(), m_link->dir.filePath(QStringLiteral("s9.tsf")));
}

// A session can be loaded and looked at before the unit was ever connected.
void TestSessionPlayer::opensBeforeAnyConnection()
{
    travin::MainWindow &main = *m_link->panel;
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    main.EnableMenuItems();
    QVERIFY(main.MenuBar->FileSessionPlayer->isEnabled());
    QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(main.sessionPlayer());

    main.showHanded({writeFile(QStringLiteral("look.tsf"), ShortExample)}); // as from a second start
    QVERIFY(travin::test::sessionRead(*main.sessionPlayer()));
    QCOMPARE(main.sessionPlayer()->windowTitle(), QStringLiteral("look.tsf"));
    QCOMPARE(main.sessionPlayer()->PositionLabel->text(), QStringLiteral("0/6"));
    QCOMPARE(enabledButtons(*main.sessionPlayer()), QStringLiteral("Load Restart"));
}

// A thousand lines and a command too long for its place: the count reads whole, in a
// smaller font if need be; the command ends in "…" and shows whole in its tooltip.
void TestSessionPlayer::longValuesReadWhole()
{
    QVERIFY(connectPanel());
    QByteArray content = "0.01 K\n";
    for (int i = 0; i < 998; ++i)
        content += "0 Z1\n"; // skipped, so the session comes to the last line at once
    content += "30 quick brown fox\n";
    load(writeFile(QStringLiteral("long.tsf"), content));
    SessionPlayer &p = player();
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(p.PositionLabel->text(), QStringLiteral("999/1000"));

    auto *position = qobject_cast<travin::FitLabel *>(p.PositionLabel);
    auto *next = qobject_cast<travin::FitLabel *>(p.NextLabel);
    QVERIFY(position && next);
    QCOMPARE(position->shownText(), position->text());
    QCOMPARE(next->text(), QStringLiteral("quick brown fox"));
    QVERIFY2(next->shownText().endsWith(QChar(0x2026)), qPrintable(next->shownText()));
    QCOMPARE(next->shownFont(), next->font()); // cut, so not made smaller as well
    for (travin::FitLabel *label : {position, next}) {
        const QFontMetrics metrics(label->shownFont());
        QVERIFY(metrics.horizontalAdvance(label->shownText()) <= label->contentsRect().width());
        QVERIFY(label->shownFont().pointSizeF() >= label->font().pointSizeF() * travin::FitLabel::kMinScale);
    }
    // Short values are drawn as they are.
    QCOMPARE(p.CurrentLabel->text(), QStringLiteral("K"));
    QCOMPARE(qobject_cast<travin::FitLabel *>(p.CurrentLabel)->shownFont(), p.CurrentLabel->font());

    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), next->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(next, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    QCOMPARE(shown.toPlainText(), QStringLiteral("quick brown fox"));
}

QTEST_MAIN(TestSessionPlayer)

// Elapsed and Remaining add up to the duration shown, rounded as it is, while the session
// plays and at its end: 14.61 s read as 00:00:15, the end as Elapsed 00:00:15 and
// Remaining 00:00:00.
void TestSessionPlayer::timesAddUpToTheEnd()
{
    QVERIFY(connectPanel());
    load(writeFile(QStringLiteral("times.tsf"), "0.01 K\n5.3 A10\n9.3 B10\n"));
    SessionPlayer &p = player();
    qint64 now = 0;
    p.clockNs = [&now] { return now; };
    QCOMPARE(p.PositionLabelTime->text(), QStringLiteral("00:00:15"));
    const auto seconds = [](const QLabel *label) {
        const QStringList parts = label->text().section(u' ', -1).split(u':');
        return parts.value(0).toInt() * 3600 + parts.value(1).toInt() * 60 + parts.value(2).toInt();
    };
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    const qint64 start = now;
    // Through the waits, a tenth of a second at a time, and each line when it is due.
    while (p.state() == SessionPlayer::State::Running) {
        now = qMin(p.dueAtNs(), now + 100'000'000);
        if (now == p.dueAtNs())
            p.SessionTimer_Action();
        p.updateTimes();
        QCOMPARE(seconds(p.ElapsedLabel) + seconds(p.RemainingLabel), 15);
        const qint64 playedMs = (now - start) / 1'000'000;
        QVERIFY2(qAbs(seconds(p.ElapsedLabel) * 1000 - playedMs) <= 1000, qPrintable(p.ElapsedLabel->text()));
    }
    QCOMPARE(p.state(), SessionPlayer::State::Ended);
    QCOMPARE(p.ElapsedLabel->text(), QStringLiteral("Elapsed 00:00:15"));
    QCOMPARE(p.RemainingLabel->text(), QStringLiteral("Remaining 00:00:00"));
}

#include "tst_sessionplayer.moc"
