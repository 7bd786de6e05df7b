#include "ActivityLog.h"
#include "LinkedPanel.h"
#include "SessionPlayer.h"
#include "SliderGeometry.h"
#include "TestSeams.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

using travin::SessionPlayer;

namespace {

constexpr qint64 kMs = 1'000'000; // the player's clock counts nanoseconds

// One command as it went out, and when: microseconds of the panel's clock while
// recording, nanoseconds of the player's clock while replaying.
struct Sent
{
    QString command;
    qint64 at;
};

// The file as its format describes it, read here without the program's reader: lines
// end in LF, CRLF or CR; a line is "<seconds> <command>".
struct FileLine
{
    qint64 waitMs;
    QString command;
};

QList<FileLine> fileLines(const QByteArray &bytes)
{
    QList<FileLine> lines;
    QString text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ');
        lines.append({qRound64(fields.value(0).toDouble() * 1000), fields.value(1)});
    }
    return lines;
}

} // namespace

// Sessions recorded through the panel's own controls replay to the unit as they were
// recorded; a file cut anywhere sends nothing but its whole lines.
class TestRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordedSessionReplays_data();
    void recordedSessionReplays();
    void fileCutAnywhere();

private:
    travin::MainWindow &main() { return *m_link->panel; }
    bool settle();
    SessionPlayer *openPlayer();
    void act(QRandomGenerator &rng, QString &what);
    void drag(QSlider *slider, int value);
    void wheel(QSlider *slider, int delta);
    void pick(QComboBox *box, int row);

    std::unique_ptr<travin::test::LinkedPanel> m_link;
    QList<Sent> m_sent; // every Tx of the panel, polls left out
    qint64 m_playerNow = 0;
    bool m_replaying = false;
};

void TestRoundTrip::init()
{
    m_link = std::make_unique<travin::test::LinkedPanel>();
    QVERIFY2(m_link->simStarted, qPrintable(m_link->sim.errorString()));
    main().show();
    main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    QVERIFY(m_link->connectAndSettle());
    m_sent.clear();
    m_replaying = false;
    connect(&main().activityLog(), &travin::ActivityLog::appended, this, [this](qsizetype row) {
        const QString line = main().activityLog().line(row);
        const qsizetype tx = line.indexOf(QStringLiteral(" Tx:"));
        if (tx < 0 || line.endsWith(QStringLiteral(" Tx:V")))
            return;
        m_sent.append({line.mid(tx + 4), m_replaying ? m_playerNow : m_link->panel.clock.micros});
    });
}

void TestRoundTrip::cleanup()
{
    m_link.reset();
}

bool TestRoundTrip::settle()
{
    // The session file is written by a thread of its own: wait for it too.
    return QTest::qWaitFor([this] {
        return !main().TimeOutCounter->isActive() && main().buffer.isEmpty() && main().recorder().pendingLines() == 0;
    });
}

SessionPlayer *TestRoundTrip::openPlayer()
{
    if (!main().FileSessionPlayer())
        return nullptr;
    SessionPlayer *player = main().sessionPlayer();
    player->clockNs = [this] { return m_playerNow; };
    return player;
}

// Press on the handle, move it to where value stands, let go.
void TestRoundTrip::drag(QSlider *slider, int value)
{
    const QRect handle = travin::test::handleRect(slider);
    const QPoint grab = handle.center();
    const QPoint to = grab + QPoint(travin::test::handleLeftAt(slider, value) - handle.left(), 0);
    QTest::mousePress(slider, Qt::LeftButton, {}, grab);
    QTest::mouseMove(slider, to);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
}

// One notch of the wheel, delivered as the window system does.
void TestRoundTrip::wheel(QSlider *slider, int delta)
{
    const QPoint pos = travin::test::handleRect(slider).center();
    QWheelEvent event(pos, slider->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(slider, &event);
}

// Open the pop-up with the mouse and choose with the keys.
void TestRoundTrip::pick(QComboBox *box, int row)
{
    const int from = box->currentIndex();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QWidget *popup = QApplication::activePopupWidget();
    if (!popup)
        return;
    QWidget *list = popup->focusWidget() ? popup->focusWidget() : static_cast<QWidget *>(box->view());
    for (int i = from; i < row; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    for (int i = from; i > row; --i)
        QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
}

void TestRoundTrip::act(QRandomGenerator &rng, QString &what)
{
    QList<QSlider *> sliders;
    for (QSlider *s : {main().ChA_Slider, main().ChB_Slider, main().chC_Slider, main().chD_Slider}) {
        if (s->isVisible())
            sliders << s;
    }
    QSlider *slider = sliders.at(rng.bounded(int(sliders.size())));
    switch (rng.bounded(6)) {
    case 0:
    case 1: {
        const int value = rng.bounded(slider->minimum(), slider->maximum() + 1);
        what = QStringLiteral("drag %1 to %2").arg(slider->objectName()).arg(value);
        drag(slider, value);
        break;
    }
    case 2: {
        static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home};
        const Qt::Key key = keys[rng.bounded(5)];
        what = QStringLiteral("key %1 on %2").arg(int(key)).arg(slider->objectName());
        slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(slider, key);
        break;
    }
    case 3: {
        const int delta = rng.bounded(2) ? 120 : -120;
        what = QStringLiteral("wheel %1 on %2").arg(delta).arg(slider->objectName());
        wheel(slider, delta);
        break;
    }
    case 4: {
        QComboBox *box = rng.bounded(2) ? main().mode : main().power;
        const int row = rng.bounded(box->count());
        what = QStringLiteral("pick %1 in %2").arg(row).arg(box->objectName());
        pick(box, row);
        break;
    }
    default:
        what = QStringLiteral("OFF");
        QTest::mouseClick(main().BevelButton1, Qt::LeftButton);
        break;
    }
}

void TestRoundTrip::recordedSessionReplays_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {11u, 2024u, 77777u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestRoundTrip::recordedSessionReplays()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    const QString path = m_link->dir.filePath(QStringLiteral("round.tsf"));
    travin::test::FakeClock &clock = m_link->panel.clock;
    m_link->sim.unit().clearReceivedLines();

    m_link->panel.dialogs.answers << path;
    const qint64 started = clock.micros;
    QTest::mouseClick(main().RecordButton, Qt::LeftButton);
    QVERIFY(settle());
    QStringList acts;
    for (int i = 0; i < 30; ++i) {
        clock.advanceMicros(rng.bounded(0, 3'000'000));
        QString what;
        act(rng, what);
        acts << what;
        QVERIFY2(settle(), qPrintable(what));
    }
    clock.advanceMicros(rng.bounded(0, 3'000'000));
    QTest::mouseClick(main().StopButton, Qt::LeftButton);
    QVERIFY(settle());
    const QString history = acts.join(QStringLiteral("; "));

    const QList<Sent> recorded = m_sent;
    QStringList commands;
    for (const Sent &s : recorded)
        commands << s.command;
    QVERIFY2(commands.size() >= 2, qPrintable(history));
    QByteArrayList unit;
    for (const QString &c : commands)
        unit << c.toLatin1();
    QTRY_COMPARE(m_link->commands(), unit);

    // The file holds each command with its time to the next hundredth above.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<FileLine> lines = fileLines(file.readAll());
    QCOMPARE(lines.size(), recorded.size());
    qint64 sumMs = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines.at(i).command, commands.at(i));
        sumMs += lines.at(i).waitMs;
        const qint64 tookMicros = recorded.at(i).at - started;
        QVERIFY2(sumMs * 1000 >= tookMicros && sumMs * 1000 < tookMicros + 10'000,
                 qPrintable(QStringLiteral("line %1: %2 ms written for %3 us").arg(i + 1).arg(sumMs).arg(tookMicros)));
    }

    // Replayed on a clock the test moves: no line goes out more than 10 ms before its
    // recorded time, and each has gone out 10 ms after it.
    SessionPlayer *player = openPlayer();
    QVERIFY(player);
    m_link->sim.unit().clearReceivedLines();
    m_link->panel.dialogs.answers << path;
    QTest::mouseClick(player->LoadButton, Qt::LeftButton);
    QVERIFY(travin::test::sessionRead(*player));
    QVERIFY(player->PlayButton->isEnabled());
    m_sent.clear();
    m_replaying = true;
    m_playerNow = 1'000'000 * kMs;
    const qint64 play = m_playerNow;
    QTest::mouseClick(player->PlayButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < recorded.size(); ++i) {
        const qint64 due = play + (recorded.at(i).at - started) * 1000;
        const QString where = QStringLiteral("line %1 (%2)").arg(i + 1).arg(commands.at(i));
        if (due - 10 * kMs - 1000 > m_playerNow) {
            m_playerNow = due - 10 * kMs - 1000;
            player->SessionTimer_Action();
            QCoreApplication::processEvents();
            QVERIFY2(m_sent.size() <= i, qPrintable(where + QStringLiteral(" went out early")));
        }
        // At most 10 ms after it was recorded, and not after the replay's own time, so
        // the tick is never late and the schedule does not move on.
        m_playerNow = qMax(m_playerNow, qMin(player->dueAtNs(), due + 10 * kMs));
        player->SessionTimer_Action();
        QVERIFY2(QTest::qWaitFor([&] { return m_sent.size() > i; }, 2000),
                 qPrintable(where + QStringLiteral(" did not go out in time")));
    }
    QTRY_COMPARE(player->state(), SessionPlayer::State::Ended);
    QStringList replayed;
    for (const Sent &s : std::as_const(m_sent))
        replayed << s.command;
    QCOMPARE(replayed, commands);
    QTRY_COMPARE(m_link->commands(), unit);
}

// Cut after every byte, the file sends exactly its whole lines, or nothing when what is
// left is not a session.
void TestRoundTrip::fileCutAnywhere()
{
    const QByteArray whole = "0.01 K\r\n2.37 A100\n1.53 B40\r7.34 H\n20.26 M13\n8.5 K\n";
    SessionPlayer *player = openPlayer();
    QVERIFY(player);
    const QString path = m_link->dir.filePath(QStringLiteral("cut.tsf"));
    m_replaying = true;
    for (qsizetype n = 0; n <= whole.size(); ++n) {
        const QByteArray cut = whole.left(n);
        const QString at = QStringLiteral("cut after %1 bytes").arg(n);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(cut), cut.size());
        }
        const qsizetype end = qMax(cut.lastIndexOf('\n'), cut.lastIndexOf('\r'));
        QStringList expected;
        for (const FileLine &line : fileLines(cut.left(end + 1)))
            expected << line.command;
        if (expected.value(0) != u"K")
            expected.clear();

        m_sent.clear();
        m_link->panel.dialogs.answers << path;
        QTest::mouseClick(player->LoadButton, Qt::LeftButton);
        QVERIFY(travin::test::sessionRead(*player));
        QCOMPARE(player->PlayButton->isEnabled(), !expected.isEmpty());
        if (player->PlayButton->isEnabled()) {
            QTest::mouseClick(player->PlayButton, Qt::LeftButton);
            // The clock jumps to each line's time as it falls due.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             m_playerNow = qMax(m_playerNow, player->dueAtNs());
                             if (player->SessionTimer->isActive())
                                 player->SessionTimer->start(0);
                             return player->state() == SessionPlayer::State::Ended;
                         },
                         5000),
                     qPrintable(at));
        }
        QStringList sent;
        for (const Sent &s : std::as_const(m_sent))
            sent << s.command;
        QVERIFY2(sent == expected, qPrintable(at + QStringLiteral(": sent ") + sent.join(u' ')));
    }
}

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
