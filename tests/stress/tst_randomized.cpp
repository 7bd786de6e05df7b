// Random sequences of user and world events on the real panel, linked to a virtual unit
// over a pseudo-terminal. A second, plain statement of the panel's rules (WireModel)
// predicts the exact commands of every step; the unit must receive exactly those.
//
//   TRAVIN_STRESS_STEPS      total steps over all seeds (default 2000)
//   TRAVIN_STRESS_SEED       run this one seed only
//   TRAVIN_STRESS_HELD_KEYS  1: also hold keys down with auto-repeat (see kHeldKeys)

#include "LinkController.h"
#include "LevelDisplay.h"
#include "LinkedPanel.h"
#include "SessionPlayer.h"
#include "SliderGeometry.h"
#include "WireModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace travin;
using namespace travin::test;

namespace {

// Held keys with auto-repeat, and OFF while a key is held.
constexpr bool kHeldKeys = true;

// A step is over when the unit has received what the model expects, has read every byte
// the panel wrote, and the line has been quiet this long, so a stray command a few ms
// late is still blamed on the step that caused it.
constexpr int kQuietMs = 5;
// Bytes the unit does not count as a line would keep the counts apart for good; after
// this much quiet they are reported and taken as read.
constexpr int kGiveUpMs = 200;
// Short periods, so polls, replies and time-outs happen within a few steps.
constexpr int kPollMs = 120;
constexpr int kTimeOutMs = 600;
// A reply written to the line reaches the panel within this, even on a busy machine.
constexpr int kReplyLagMs = 100;
// The player's clock moves in whole multiples of this, and so do all its due times, so
// a line is either due at a step or clearly not.
constexpr int kClockGrainMs = 5;
constexpr qint64 kClockStartNs = 1'000'000'000'000;

const quint32 kSeeds[] = {20261217u, 7u, 424242u};

// A long run (TRAVIN_STRESS_STEPS) takes longer than QTest's five-minute limit for one
// test function; ctest's own time-out still guards the ordinary run.
const bool kLongRunsAllowed = [] {
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    return true;
}();

QString wire(const QByteArrayList &lines)
{
    return lines.isEmpty() ? QStringLiteral("(nothing)") : QString::fromLatin1(lines.join(' '));
}

const char *keyName(int key)
{
    switch (key) {
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    case Qt::Key_PageUp: return "PageUp";
    case Qt::Key_PageDown: return "PageDown";
    case Qt::Key_Home: return "Home";
    case Qt::Key_End: return "End";
    case Qt::Key_Escape: return "Escape";
    case Qt::Key_Tab: return "Tab";
    case Qt::Key_Backtab: return "Backtab";
    default: return "?";
    }
}

class Run
{
public:
    Run(quint32 seed, int steps, bool heldKeys)
        : m_seed(seed)
        , m_steps(steps)
        , m_heldKeys(heldKeys)
        , m_seedRng(seed)
    {
        m_model.heldKeyRules = heldKeys;
    }

    // Empty when every step put exactly the predicted commands on the wire.
    QString go();
    int stepsDone() const { return m_step; }
    const WireModel &model() const { return m_model; }
    QString timeByEvent() const;

private:
    MainWindow &w() { return *link.panel; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    void onLine(const QByteArray &line);
    void activity();
    void watchObjects();
    void drain();
    void hold(int ms);
    void idle();
    void sendDueLines();
    void endStep();
    QString playerMismatch();
    QString controlsMismatch();
    bool ensureMainActive();
    void kickPlayer();

    QList<QSlider *> sliders();
    char letterOf(const QWidget *w);
    WireModel::Target targetOf(const QWidget *w);
    QString describe(const QWidget *w);
    void escape(const QString &why);

    // Events.
    void drag();
    void trackPress();
    void wheel();
    void key();
    void heldKey();
    void offClick();
    void comboPick();
    void comboKeys();
    void connectToggle();
    void reply();
    void staleReply();
    void clearOfTouchEnds();
    QByteArray status(int a, int b, int c, int d, int mode, bool high);
    void silentUnit();
    void unplug();
    void replug();
    void timePasses();
    void playerOpen();
    void playerLoad();
    void playerButton(WireModel::Button button);
    void playerClose();

    LinkedPanel link;
    const quint32 m_seed;
    const int m_steps;
    const bool m_heldKeys;
    // One draw per step from the seed, so the steps that follow do not shift when an
    // event takes a different branch on a rerun.
    std::mt19937 m_seedRng;
    std::mt19937 m_rng;

    WireModel m_model;
    int m_step = 0;
    QString m_event;
    QByteArrayList m_stepLines; // what the unit received in this step, polls left out
    QStringList m_history;
    QStringList m_refused; // the gate's refusals during the step
    QString m_failure;
    bool m_unitPresent = true;
    qint64 m_written = 0; // bytes the panel wrote, and bytes the unit read as lines
    qint64 m_read = 0;
    qint64 m_unended = 0; // read, its line not yet ended
    int m_files = 0;
    qint64 m_clockNs = kClockStartNs; // the player's monotonic clock
    QPointer<SessionPlayer> m_player;
    QPointer<QSerialPort> m_watchedPort;
    std::function<void()> m_onActivity;
    QObject m_context;
    QMap<QString, qint64> m_timeByEvent;
    QMap<QString, int> m_countByEvent;
    QElapsedTimer m_clock; // the touch rule's clock
    int m_replies = 0;     // replies that reached the panel
};

QString Run::timeByEvent() const
{
    QStringList times;
    for (auto it = m_timeByEvent.cbegin(); it != m_timeByEvent.cend(); ++it)
        times << QStringLiteral("%1 %2x %3 ms").arg(it.key()).arg(m_countByEvent.value(it.key())).arg(it.value());
    return times.join(QStringLiteral(", "));
}

void Run::activity()
{
    if (m_onActivity)
        m_onActivity();
}

void Run::onLine(const QByteArray &line)
{
    if (line != "V")
        m_stepLines << line;
    activity();
}

// The port may be replaced as the panel goes; whatever it writes counts as activity, so
// a drain never ends while a line is on its way.
void Run::watchObjects()
{
    if (m_watchedPort != w().serial1 && w().serial1) {
        m_watchedPort = w().serial1;
        QObject::connect(w().serial1, &QSerialPort::bytesWritten, &m_context, [this](qint64 n) {
            m_written += n;
            activity();
        });
    }
}

void Run::drain()
{
    watchObjects();
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setTimerType(Qt::PreciseTimer);
    quiet.setInterval(kQuietMs);
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer sinceActivity;
    sinceActivity.start();
    m_onActivity = [&] {
        sinceActivity.restart();
        quiet.start();
    };
    QObject::connect(&quiet, &QTimer::timeout, &loop, [&] {
        const bool owed = m_stepLines.size() < m_model.expected().size();
        if (m_read >= m_written && !owed)
            loop.quit();
        else if (sinceActivity.elapsed() >= kGiveUpMs && m_read < m_written && !owed) {
            // Bytes that never made a line reached the unit all the same.
            m_stepLines << QByteArray::number(m_written - m_read) + " bytes without a line end";
            m_read = m_written;
            m_unended = 0;
            loop.quit();
        }
        else
            quiet.start();
    });
    quiet.start();
    cap.start(3000);
    loop.exec();
    m_onActivity = nullptr;
}

void Run::hold(int ms)
{
    processEventsFor(ms);
}

// The link hands the line one command at a time, at the line's pace, and holds the rest
// back. Every input that may send comes on a free line, so its command goes out at once
// and no K cuts a command short on the wire; the model's order is then the wire's.
void Run::idle()
{
    if (!QTest::qWaitFor([this] { return !w().link().lineBusy(); }, 3000) && m_failure.isEmpty())
        m_failure = QStringLiteral("seed %1, step %2, act: %3\n  the line stayed busy").arg(m_seed).arg(m_step).arg(m_event);
}

// Every session line due on the player's clock goes out, each on a free line. The
// replay's timer is held meanwhile: its clock stands still, so nothing else falls due.
void Run::sendDueLines()
{
    for (int guard = 0; guard < 10000 && m_player && m_player->SessionTimer->isActive(); ++guard) {
        QTimer *timer = m_player->SessionTimer;
        timer->stop();
        idle();
        if (!m_player)
            return;
        if (m_player->replay().dueAtNs() > m_clockNs) {
            timer->start();
            return;
        }
        m_player->SessionTimer_Action();
    }
}

// What the Session Player shows against what the model says it must: empty when they agree.
QString Run::playerMismatch()
{
    if (m_model.player() == WireModel::Player::Closed || !m_player)
        return m_player.isNull() == (m_model.player() == WireModel::Player::Closed)
                   ? QString()
                   : QStringLiteral("player window: %1").arg(m_player ? QStringLiteral("open") : QStringLiteral("closed"));
    static const char *const names[] = {"Restart", "Stop", "Play", "Pause", "Fwd"};
    QToolButton *const real[] = {m_player->RestartButton, m_player->StopButton, m_player->PlayButton,
                                 m_player->PauseButton, m_player->ForwardButton};
    QStringList expectedButtons, actualButtons;
    for (int b = 0; b < 5; ++b) {
        if (m_model.enabled(WireModel::Button(b)))
            expectedButtons << QLatin1String(names[b]);
        if (real[b]->isEnabled())
            actualButtons << QLatin1String(names[b]);
    }
    const QString expected = QStringLiteral("%1, %2, current %3, enabled: %4")
                                 .arg(m_model.statusText(), m_model.positionText(), m_model.currentText(),
                                      expectedButtons.join(QLatin1Char(' ')));
    const QString actual = QStringLiteral("%1, %2, current %3, enabled: %4")
                               .arg(m_player->FilenameLabel->text(), m_player->PositionLabel->text(),
                                    m_player->CurrentLabel->text(), actualButtons.join(QLatin1Char(' ')));
    return expected == actual ? QString()
                              : QStringLiteral("player shows %1\n  player must show %2").arg(actual, expected);
}

// The values the panel's controls hold against the model's: empty when they agree. A
// control that moved without its command reaching the unit shows here.
QString Run::controlsMismatch()
{
    const auto values = [](int a, int b, int c, int d, int mode, int power) {
        return QStringLiteral("A%1 B%2 C%3 D%4 mode %5 power %6").arg(a).arg(b).arg(c).arg(d).arg(mode).arg(power);
    };
    const QString expected = values(m_model.value('A'), m_model.value('B'), m_model.value('C'), m_model.value('D'),
                                    m_model.mode(), m_model.power());
    const QString actual = values(w().ChA_Slider->value(), w().ChB_Slider->value(), w().chC_Slider->value(),
                                  w().chD_Slider->value(), w().mode->currentIndex(), w().power->currentIndex());
    return expected == actual ? QString()
                              : QStringLiteral("controls show %1\n  controls must show %2").arg(actual, expected);
}

void Run::endStep()
{
    drain();
    const QString line = QStringLiteral("%1: %2 -> %3").arg(m_step).arg(m_event, wire(m_stepLines));
    QString shown;
    if (m_failure.isEmpty()) {
        QStringList mismatches{controlsMismatch(), playerMismatch()};
        if (!m_refused.isEmpty())
            mismatches << QStringLiteral("an act outlived its OFF: ") + m_refused.join(QStringLiteral(", "));
        mismatches.removeAll(QString());
        shown = mismatches.join(QStringLiteral("\n  "));
    }
    if (m_failure.isEmpty() && (m_stepLines != m_model.expected() || !shown.isEmpty())) {
        m_failure = QStringLiteral("seed %1, step %2, act: %3\n  expected: %4\n  actual:   %5\n%6  model after the step: %7\n"
                                   "  acts before:\n    %8")
                        .arg(m_seed)
                        .arg(m_step)
                        .arg(m_event, wire(m_model.expected()), wire(m_stepLines),
                             shown.isEmpty() ? QString() : QStringLiteral("  ") + shown + QLatin1Char('\n'),
                             m_model.describe(),
                             m_history.mid(qMax(0, int(m_history.size()) - 8)).join(QStringLiteral("\n    ")));
    }
    m_history << line;
    if (m_history.size() > 50)
        m_history.remove(0, 25);
}

bool Run::ensureMainActive()
{
    if (QApplication::activePopupWidget())
        return true;
    // The list of a pop-up just closed may still count as the active window for a moment;
    // the keys go to the main window only once it is active again.
    if (QApplication::activeWindow() == &w())
        return true;
    w().activateWindow();
    return QTest::qWaitFor([this] { return QApplication::activeWindow() == &w(); }, 2000);
}

QList<QSlider *> Run::sliders()
{
    QList<QSlider *> out;
    for (QSlider *s : {w().ChA_Slider, w().ChB_Slider, w().chC_Slider, w().chD_Slider}) {
        if (s->isVisible())
            out << s;
    }
    return out;
}

char Run::letterOf(const QWidget *s)
{
    if (s == w().ChA_Slider)
        return 'A';
    if (s == w().ChB_Slider)
        return 'B';
    if (s == w().chC_Slider)
        return 'C';
    return s == w().chD_Slider ? 'D' : 0;
}

WireModel::Target Run::targetOf(const QWidget *t)
{
    if (const char letter = letterOf(t))
        return WireModel::Target(letter);
    if (t == w().power)
        return WireModel::Power;
    if (t == w().mode)
        return WireModel::Mode;
    return WireModel::Elsewhere;
}

QString Run::describe(const QWidget *t)
{
    return t->objectName().isEmpty() ? QString::fromLatin1(t->metaObject()->className()) : t->objectName();
}

// Escape to whatever has the focus in the main window: OFF.
void Run::escape(const QString &why)
{
    m_event += why;
    idle();
    m_model.off();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w(), Qt::Key_Escape);
}

// The player's clock has moved: a timer that was waiting wakes now, as it would at that
// moment, and sends what has fallen due.
void Run::kickPlayer()
{
    sendDueLines();
}

QString Run::go()
{
    if (!link.simStarted)
        return link.sim.errorString();
    QObject::connect(&link.sim, &VirtualQ7::lineReceived, &m_context,
                     [this](const QByteArray &line) { onLine(line); });
    // Counted by whole lines, empty ones included: bytes of an unfinished line are owed.
    QObject::connect(&link.sim, &VirtualQ7::bytesReceived, &m_context, [this](qint64 count, bool lineEnded) {
        m_unended += count;
        if (lineEnded) {
            m_read += m_unended;
            m_unended = 0;
        }
        activity();
    });
    // After the panel's own handler: the model reads each reply as the panel has.
    QObject::connect(&w().channel(), &CommandChannel::lineArrived, &m_context, [this](const QByteArray &line) {
        m_model.replyArrived(line);
        ++m_replies;
    });
    // After the panel's own: a touch runs from the moment a command goes out on the wire.
    m_clock.start();
    m_model.touchClock = [this] { return m_clock.elapsed(); };
    QObject::connect(&w().link(), &LinkController::sent, &m_context,
                     [this](const QString &command) { m_model.wentOut(command.toLatin1()); });
    // Every act ends at OFF before it can ask for anything, so the gate has nothing to
    // refuse: a refusal means an act outlived its OFF on the way to the gate.
    QObject::connect(&w().link(), &LinkController::logLine, &m_context, [this](const QString &message) {
        if (message.startsWith(QLatin1String("Refused ")))
            m_refused << message;
    });
    w().show();
    if (!ensureMainActive())
        return QStringLiteral("the main window never became active");
    m_event = QStringLiteral("start");
    drain();
    m_stepLines.clear();

    for (m_step = 1; m_step <= m_steps && m_failure.isEmpty(); ++m_step) {
        watchObjects();
        m_rng.seed(m_seedRng());
        m_model.beginStep();
        m_stepLines.clear();
        m_refused.clear();
        const bool connected = m_model.connected();
        const bool hasPlayer = !m_player.isNull();
        const bool playing = m_model.player() == WireModel::Player::Running;
        // Weights in tenths of a percent; those of unusable events go to zero.
        const QList<std::pair<int, std::function<void()>>> events = {
            {140, [this] { drag(); }},
            {90, [this] { trackPress(); }},
            {120, [this] { wheel(); }},
            {150, [this] { key(); }},
            {m_heldKeys ? 60 : 0, [this] { heldKey(); }},
            {45, [this] { offClick(); }},
            {50, [this] { comboPick(); }},
            {40, [this] { comboKeys(); }},
            {connected ? 12 : 60, [this] { connectToggle(); }},
            {70, [this] { reply(); }},
            {connected ? 40 : 0, [this] { staleReply(); }},
            {3, [this] { silentUnit(); }},
            {m_unitPresent ? 3 : 0, [this] { unplug(); }},
            {m_unitPresent ? 0 : 40, [this] { replug(); }},
            {playing ? 700 : 30, [this] { timePasses(); }},
            {hasPlayer ? 2 : (m_model.everConnected() ? 40 : 5), [this] { playerOpen(); }},
            {!hasPlayer ? 0 : (m_model.player() == WireModel::Player::NoSession ? 80 : 15), [this] { playerLoad(); }},
            {!hasPlayer ? 0 : (m_model.enabled(WireModel::Button::Play) ? 80 : 5),
             [this] { playerButton(WireModel::Button::Play); }},
            {hasPlayer ? 15 : 0, [this] { playerButton(WireModel::Button::Pause); }},
            {hasPlayer ? 15 : 0, [this] { playerButton(WireModel::Button::Stop); }},
            {hasPlayer ? 20 : 0, [this] { playerButton(WireModel::Button::Fwd); }},
            {hasPlayer ? 8 : 0, [this] { playerButton(WireModel::Button::Restart); }},
            // Closing the window while a session is under way is its Stop: often enough to be seen.
            {!hasPlayer ? 0 : (playing || m_model.player() == WireModel::Player::Paused ? 40 : 8),
             [this] { playerClose(); }},
        };
        std::vector<int> weights;
        for (const auto &e : events)
            weights.push_back(e.first);
        std::discrete_distribution<int> which(weights.begin(), weights.end());
        if (m_step % 10000 == 0)
            qInfo("seed %u: step %d", m_seed, m_step);
        QElapsedTimer took;
        took.start();
        events.at(which(m_rng)).second();
        endStep();
        const QString name = m_event.section(QLatin1Char(' '), 0, 0);
        m_timeByEvent[name] += took.elapsed();
        m_countByEvent[name] += 1;
    }
    m_step = qMin(m_step - 1, m_steps);
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
    return m_failure;
}

// Press on the handle, move to a few places, hold, maybe a reply or Escape while held,
// release.
void Run::drag()
{
    QList<QSlider *> all = sliders();
    QSlider *s = all.at(pick(int(all.size())));
    const char letter = letterOf(s);
    m_event = QStringLiteral("drag %1_Slider").arg(QLatin1Char(letter));
    ensureMainActive(); // a click into a window activates it
    const QRect handle = subRect(s, QStyle::SC_SliderHandle);
    const QPoint grab = handle.center();
    const int startLeft = handle.left();
    m_model.dragPressed(letter);
    QTest::mousePress(s, Qt::LeftButton, {}, grab);
    int hand = m_model.value(letter);
    QPoint at = grab;
    const int moves = between(0, 4);
    for (int i = 0; i < moves; ++i) {
        hand = between(s->minimum(), s->maximum());
        at = grab + QPoint(handleLeftAt(s, hand) - startLeft, 0);
        QTest::mouseMove(s, at);
        m_event += QStringLiteral(" to %1").arg(hand);
        hold(between(0, 8));
    }
    if (chance(0.07)) {
        // Long enough for a poll and its reply to come while the hand holds the thumb.
        const int ms = between(kPollMs + 10, 2 * kPollMs);
        m_event += QStringLiteral(", held %1 ms").arg(ms);
        hold(ms);
    }
    if (chance(0.2) && m_model.connected() && m_unitPresent) {
        m_event += QStringLiteral(", reply while held");
        clearOfTouchEnds();
        link.sim.sendRaw(QByteArray::number(between(0, 1000)) + ':' + QByteArray::number(between(0, 200)) + ':'
                         + QByteArray::number(between(0, 200)) + ":100:100:0:L:0:1.04\n");
        hold(between(10, 60));
    }
    if (chance(0.12) && ensureMainActive()) {
        escape(QStringLiteral(", Escape while held"));
        hold(between(0, 100));
        if (chance(0.5)) {
            // The hand goes on moving before it lets go.
            hand = between(s->minimum(), s->maximum());
            at = grab + QPoint(handleLeftAt(s, hand) - startLeft, 0);
            QTest::mouseMove(s, at);
            m_event += QStringLiteral(" to %1").arg(hand);
        }
    }
    idle();
    m_model.dragRelease(letter, hand);
    QTest::mouseRelease(s, Qt::LeftButton, {}, at);
    m_event += QStringLiteral(", release");
}

// A press in the track left or right of the handle, held a while.
void Run::trackPress()
{
    QList<QSlider *> all = sliders();
    QSlider *s = all.at(pick(int(all.size())));
    const char letter = letterOf(s);
    ensureMainActive();
    const QRect groove = subRect(s, QStyle::SC_SliderGroove);
    const QRect handle = subRect(s, QStyle::SC_SliderHandle);
    const int leftRoom = handle.left() - 4 - groove.left();
    const int rightRoom = groove.right() - (handle.right() + 4);
    if (leftRoom < 1 && rightRoom < 1) {
        m_event = QStringLiteral("track-press %1_Slider (no room)").arg(QLatin1Char(letter));
        return;
    }
    const bool right = leftRoom < 1 || (rightRoom >= 1 && chance(0.5));
    const int x = right ? between(handle.right() + 4, groove.right()) : between(groove.left(), handle.left() - 4);
    const QPoint at(x, groove.center().y());
    // Past the platform's auto-repeat delay now and then.
    const int ms = chance(0.06) ? between(550, 650) : between(0, 40);
    m_event = QStringLiteral("track-press %1_Slider %2 of the handle at %3, held %4 ms")
                  .arg(QLatin1Char(letter))
                  .arg(right ? QStringLiteral("right") : QStringLiteral("left"))
                  .arg(m_model.value(letter))
                  .arg(ms);
    idle();
    m_model.trackPress(letter, right ? 1 : -1);
    QTest::mousePress(s, Qt::LeftButton, {}, at);
    if (chance(0.15) && ensureMainActive()) {
        hold(ms / 2);
        escape(QStringLiteral(", Escape while held"));
        hold(ms / 2);
    } else {
        hold(ms);
    }
    QTest::mouseRelease(s, Qt::LeftButton, {}, at);
}

// One notch of the wheel with the pointer resting on a control: the event goes where
// the window system would send it, to the widget under the pointer, as a spontaneous event.
void Run::wheel()
{
    QList<QWidget *> targets{w().ChA_Slider, w().ChB_Slider, w().chC_Slider, w().chD_Slider,
                             w().power,      w().mode,       w().serialportlist, w().OpenSerial,
                             w().BevelButton1, w().ChA_Display, w().ChB_Display, w().centralWidget()};
    targets.removeIf([](QWidget *t) { return !t->isVisible(); });
    QWidget *t = targets.at(pick(int(targets.size())));
    const QPoint local(between(1, t->width() - 2), between(1, t->height() - 2));
    const QPoint inWindow = t->mapTo(&w(), local);
    QWidget *under = w().childAt(inWindow);
    if (!under)
        under = &w();
    const QPoint pos = under->mapFrom(&w(), inWindow);
    const int delta = chance(0.5) ? 120 : -120;
    m_event = QStringLiteral("wheel %1 over %2").arg(delta).arg(describe(under));
    idle();
    if (const char letter = letterOf(under))
        m_model.wheel(letter, delta > 0 ? 1 : -1);
    QWheelEvent event(pos, under->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(under, &event);
}

// A key to the widget that really has the focus.
void Run::key()
{
    if (!ensureMainActive()) {
        m_event = QStringLiteral("key (the main window would not become active)");
        return;
    }
    static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,  Qt::Key_Down,   Qt::Key_PageUp, Qt::Key_PageDown,
                               Qt::Key_Home, Qt::Key_End,   Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab};
    const int k = keys[pick(int(std::size(keys)))];
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != &w())
        target = &w();
    m_event = QStringLiteral("key %1 on %2").arg(QLatin1String(keyName(k)), describe(target));
    idle();
    if (k == Qt::Key_Escape)
        m_model.off();
    else
        m_model.key(targetOf(target), k);
    QTest::keyClick(target, Qt::Key(k));
}

// A key held down on a slider: the press, auto-repeats as the desktop sends them to
// whatever has the focus by then, perhaps OFF from the mouse on the way, the release.
void Run::heldKey()
{
    QList<QSlider *> all = sliders();
    QSlider *s = all.at(pick(int(all.size())));
    static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown};
    const int k = keys[pick(int(std::size(keys)))];
    if (!s->isEnabled() || !ensureMainActive()) {
        m_event = QStringLiteral("hold %1 on %2 (disabled)").arg(QLatin1String(keyName(k)), describe(s));
        return;
    }
    s->setFocus(Qt::TabFocusReason);
    m_event = QStringLiteral("hold %1 on %2").arg(QLatin1String(keyName(k)), describe(s));
    idle();
    m_model.keyPressed();
    m_model.key(targetOf(s), k);
    QTest::keyPress(s, Qt::Key(k));
    const int repeats = between(1, 8);
    const int offAt = chance(0.3) ? between(0, repeats - 1) : -1;
    for (int i = 0; i < repeats; ++i) {
        if (i == offAt) {
            m_event += QStringLiteral(", OFF click");
            idle();
            m_model.off();
            QTest::mouseClick(w().BevelButton1, Qt::LeftButton);
        }
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &w();
        m_event += QStringLiteral(", repeat on %1").arg(describe(target));
        idle();
        m_model.keyRepeat(targetOf(target), k);
        QKeyEvent repeat(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
        QSpontaneKeyEvent::setSpontaneous(&repeat);
        QApplication::sendEvent(target, &repeat);
        if (chance(0.3))
            hold(between(1, 30));
    }
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &w();
    m_model.keyReleased();
    QTest::keyRelease(target, Qt::Key(k));
    m_event += QStringLiteral(", release");
}

void Run::offClick()
{
    m_event = QStringLiteral("OFF click");
    ensureMainActive();
    idle();
    m_model.off();
    QTest::mouseClick(w().BevelButton1, Qt::LeftButton);
}

// Open the pop-up with the mouse and choose with the keys, as in any list.
void Run::comboPick()
{
    QComboBox *c = chance(0.5) ? w().power : w().mode;
    const int r0 = c->currentIndex();
    const int r = pick(c->count());
    m_event = QStringLiteral("pick %1 row %2 in the pop-up (from %3)").arg(c->objectName()).arg(r).arg(r0);
    ensureMainActive();
    QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    QWidget *popup = QApplication::activePopupWidget();
    if (!popup) {
        m_event += QStringLiteral(", no pop-up");
        m_model.pick(targetOf(c), r); // a disabled menu opens no pop-up and picks nothing
        return;
    }
    QWidget *list = popup->focusWidget() ? popup->focusWidget() : static_cast<QWidget *>(c->view());
    for (int i = r0; i < r; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    for (int i = r0; i > r; --i)
        QTest::keyClick(list, Qt::Key_Up);
    // OFF is within reach with the pop-up open: Escape in it, or a press on the button
    // (where the pop-up does not lie over it).
    QPushButton *off = w().BevelButton1;
    const QPoint offCentre = off->mapToGlobal(off->rect().center());
    const int ending = pick(10);
    idle();
    if (ending == 0) {
        m_event += QStringLiteral(", Escape in the pop-up");
        m_model.off();
        QTest::keyClick(list, Qt::Key_Escape);
    } else if (ending == 1 && !popup->geometry().contains(offCentre)) {
        m_event += QStringLiteral(", OFF press with the pop-up open");
        m_model.off();
        QTest::mouseClick(off, Qt::LeftButton);
    } else {
        m_model.pick(targetOf(c), r);
        QTest::keyClick(list, Qt::Key_Return);
    }
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
}

// Tab to the pop-up (the focus goes there as with Tab) and use the keys.
void Run::comboKeys()
{
    QComboBox *c = chance(0.5) ? w().power : w().mode;
    if (!c->isEnabled() || !ensureMainActive()) {
        m_event = QStringLiteral("keys on %1 (disabled)").arg(c->objectName());
        return;
    }
    c->setFocus(Qt::TabFocusReason);
    key();
}

void Run::connectToggle()
{
    const bool connecting = !m_model.connected();
    m_event = connecting ? QStringLiteral("Connect click") : QStringLiteral("Disconnect click");
    ensureMainActive();
    idle();
    if (connecting)
        m_model.connectClick(m_unitPresent);
    else
        m_model.disconnectClick();
    QTest::mouseClick(w().OpenSerial, Qt::LeftButton);
    if (connecting && w().LocalConnection) {
        w().AutoPoll->setInterval(kPollMs);
        w().TimeOutCounter->setInterval(kTimeOutMs);
    }
}

// The unit speaks: a status reply with random values, in one piece or two, or noise.
void Run::reply()
{
    if (!m_model.connected() || !m_unitPresent) {
        m_event = QStringLiteral("reply (nobody listening)");
        return;
    }
    QByteArray bytes;
    if (chance(0.1)) {
        bytes = "garbage:1:2\n";
    } else {
        bytes = QByteArray::number(between(0, 1000)) + ':' + QByteArray::number(between(0, 200)) + ':'
                + QByteArray::number(between(0, 200)) + ':' + QByteArray::number(between(4, 196)) + ':'
                + QByteArray::number(between(4, 196)) + ':' + QByteArray::number(between(0, 15)) + ':'
                + (chance(0.5) ? "H" : "L") + ":0:1.0" + QByteArray::number(between(0, 9)) + '\n';
    }
    m_event = QStringLiteral("reply %1").arg(QString::fromLatin1(bytes.trimmed()));
    clearOfTouchEnds();
    if (chance(0.3)) {
        const int half = int(bytes.size()) / 2;
        link.sim.sendRaw(bytes.left(half));
        hold(between(1, 40));
        link.sim.sendRaw(bytes.mid(half));
    } else {
        link.sim.sendRaw(bytes);
    }
}

// A reply that reached the panel just as a touch ends could go either way, so the unit
// speaks clear of the ends: a while after, or long enough before that it has arrived.
void Run::clearOfTouchEnds()
{
    // Wide of the end on both sides: a slow build (the sanitizers) runs the panel's clock
    // tens of milliseconds behind the model's.
    for (int i = 0; i < 100 && m_model.touchEndsWithin(-60, kReplyLagMs); ++i)
        hold(10);
}

QByteArray Run::status(int a, int b, int c, int d, int mode, bool high)
{
    return QByteArray::number(between(0, 1000)) + ':' + QByteArray::number(2 * a) + ':' + QByteArray::number(2 * b)
           + ':' + QByteArray::number(2 * c) + ':' + QByteArray::number(2 * d) + ':' + QByteArray::number(mode) + ':'
           + (high ? "H" : "L") + ":0:1.04\n";
}

// The person takes one step on a slider, and a reply from before it arrives at once,
// still reporting the level the step left: the slider keeps the person's value, its
// display shows the report.
void Run::staleReply()
{
    QList<QSlider *> all = sliders();
    QSlider *s = all.at(pick(int(all.size())));
    const char letter = letterOf(s);
    m_event = QStringLiteral("stale reply on %1_Slider").arg(QLatin1Char(letter));
    if (!m_model.connected() || !m_unitPresent || !s->isEnabled() || !ensureMainActive()) {
        m_event += QStringLiteral(" (nobody listening)");
        return;
    }
    s->setFocus(Qt::TabFocusReason);
    const int before = m_model.value(letter);
    const int k = before < m_model.maximum(letter) ? Qt::Key_Up : Qt::Key_Down;
    idle();
    m_model.key(targetOf(s), k);
    QTest::keyClick(s, Qt::Key(k));
    const int values[] = {m_model.value('A'), m_model.value('B'), m_model.value('C'), m_model.value('D')};
    int reported[4];
    std::copy(std::begin(values), std::end(values), reported);
    reported[letter - 'A'] = before;
    const QByteArray bytes = status(reported[0], reported[1], reported[2], reported[3], m_model.mode(), m_model.power());
    m_event += QStringLiteral(" %1 -> %2, reply %3").arg(before).arg(m_model.value(letter)).arg(QString::fromLatin1(bytes.trimmed()));
    const int replies = m_replies;
    link.sim.sendRaw(bytes);
    if (!QTest::qWaitFor([&] { return m_replies > replies; }, 2000)) {
        m_event += QStringLiteral(", the reply never arrived");
        return;
    }
    // The display beside C or D shows the report as it is.
    QLineEdit *display = letter == 'C' ? w().ChC_Display : (letter == 'D' ? w().ChD_Display : nullptr);
    if (display && display->text().toLatin1() != m_model.shown(letter) && m_failure.isEmpty())
        m_failure = QStringLiteral("seed %1, step %2, act: %3\n  display shows %4, must show %5")
                        .arg(m_seed).arg(m_step).arg(m_event, display->text(), QString::fromLatin1(m_model.shown(letter)));
}

// The unit stops answering until the panel gives up on it; it still hears the K.
void Run::silentUnit()
{
    m_event = QStringLiteral("silent unit");
    if (!m_model.connected() || !m_unitPresent)
        return;
    link.sim.setSilent(true);
    if (QTest::qWaitFor([this] { return !w().LocalConnection; }, 4 * kTimeOutMs)) {
        m_event += QStringLiteral(", time-out");
        m_model.timedOut();
    }
    link.sim.setSilent(false);
}

void Run::unplug()
{
    m_event = QStringLiteral("unplug");
    link.sim.vanish();
    m_unitPresent = false;
    if (m_model.connected()) {
        (void)QTest::qWaitFor([this] { return !w().LocalConnection; }, 3000);
        m_model.portLost();
    }
    m_read = m_written; // what went into the pulled cable is lost
    m_unended = 0;
}

void Run::replug()
{
    m_event = QStringLiteral("plug in again");
    m_unitPresent = link.sim.start(link.dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim"));
}

// Time passes for the Session Player; whatever falls due goes out now.
void Run::timePasses()
{
    const int ms = kClockGrainMs * between(1, 80);
    m_event = QStringLiteral("time passes %1 ms").arg(ms);
    // The lines that fall due are answered at once: clear of a touch's end, as any reply.
    clearOfTouchEnds();
    m_clockNs += qint64(ms) * 1'000'000;
    m_model.timePasses(ms);
    kickPlayer();
    hold(qMin(ms, 10));
}

void Run::playerOpen()
{
    m_event = QStringLiteral("File > Session Player (Ctrl+S)");
    if (!ensureMainActive())
        return;
    m_model.playerOpened();
    QTest::keyClick(&w(), Qt::Key_S, Qt::ControlModifier);
    if (w().sessionPlayer() && m_player != w().sessionPlayer()) {
        m_player = w().sessionPlayer();
        m_player->clockNs = [this] { return m_clockNs; };
    }
}

void Run::playerLoad()
{
    static const QStringList inTable{"K", "L", "H", "V", "A0", "A5", "A30", "A99", "A100", "B0", "B40", "B100",
                                     "C2", "C50", "C98", "D2", "D60", "D98", "M0", "M7", "M13"};
    static const QStringList outside{"A250", "quick brown", "B-5", "M99", "A05", "a5", "C1", "D99", "M14",
                                     "A 5", "Z", "A5x", "", "B+3", "k", "A1\tB2", "V1"};
    QByteArray content;
    const int kind = pick(20);
    QString path;
    if (kind == 0) {
        path = QString(); // the user cancels
    } else if (kind == 1) {
        path = link.dir.filePath(QStringLiteral("missing.tsf"));
    } else {
        path = link.dir.filePath(QStringLiteral("session%1.tsf").arg(++m_files));
        // Files from other systems end their lines in CRLF or CR, or mix them.
        static const char *const ends[] = {"\n", "\r\n", "\r"};
        const int style = pick(4);
        const auto end = [&] { return QByteArray(ends[style < 3 ? style : pick(3)]); };
        content = QByteArray(kind == 2 ? "0 A5" : (kind == 3 ? "0 k" : "0 K")) + end();
        const int lines = between(2, 12);
        for (int i = 0; i < lines; ++i) {
            static const char *waits[] = {"0", "0.01", "0.02", "0.05", "0.1", "0.2", "0.35"};
            const QByteArray wait = waits[pick(7)];
            if (chance(0.05)) {
                content += "; a note" + end();
                continue;
            }
            const QString command = chance(0.75) ? inTable.at(pick(int(inTable.size())))
                                                 : outside.at(pick(int(outside.size())));
            content += wait + (command.isEmpty() ? QByteArray() : ' ' + command.toLatin1());
            // A last line cut short before its line end.
            if (i < lines - 1 || chance(0.85))
                content += end();
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    m_event = QStringLiteral("Load %1").arg(path.isEmpty() ? QStringLiteral("(cancelled)")
                                                           : QStringLiteral("[%1]").arg(QString::fromLatin1(
                                                                 QByteArray(content).replace("\r\n", " |CRLF ").replace('\r', " |CR ").replace('\n', " | "))));
    idle();
    m_model.load(content, path.isEmpty(), kind == 1);
    link.panel.dialogs.answers = QStringList{path};
    QTest::mouseClick(m_player->LoadButton, Qt::LeftButton);
    travin::test::sessionRead(*m_player);
    link.panel.dialogs.answers.clear();
}

void Run::playerButton(WireModel::Button button)
{
    QToolButton *const buttons[] = {m_player->RestartButton, m_player->StopButton, m_player->PlayButton,
                                    m_player->PauseButton, m_player->ForwardButton};
    QToolButton *b = buttons[int(button)];
    m_event = QStringLiteral("player %1%2").arg(b->text(), m_model.enabled(button) ? QString()
                                                                                    : QStringLiteral(" (disabled)"));
    idle();
    m_model.press(button);
    QTest::mouseClick(b, Qt::LeftButton);
    sendDueLines();
}

// The close box.
void Run::playerClose()
{
    m_event = QStringLiteral("close the Session Player");
    idle();
    m_model.playerClosed();
    m_player->close();
    (void)QTest::qWaitFor([this] { return m_player.isNull(); }, 1000);
}

} // namespace

class TestRandomized : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        const int total = qEnvironmentVariableIsSet("TRAVIN_STRESS_STEPS")
                              ? qEnvironmentVariableIntValue("TRAVIN_STRESS_STEPS")
                              : 2000;
        QList<quint32> seeds(std::begin(kSeeds), std::end(kSeeds));
        if (qEnvironmentVariableIsSet("TRAVIN_STRESS_SEED"))
            seeds = {quint32(qEnvironmentVariable("TRAVIN_STRESS_SEED").toULong())};
        for (int i = 0; i < seeds.size(); ++i) {
            const int steps = total / int(seeds.size()) + (i < total % seeds.size() ? 1 : 0);
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seeds[i]))) << seeds[i] << steps;
        }
    }

    void sequences()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        const bool heldKeys = qEnvironmentVariableIsSet("TRAVIN_STRESS_HELD_KEYS")
                                  ? qEnvironmentVariableIntValue("TRAVIN_STRESS_HELD_KEYS") != 0
                                  : kHeldKeys;
        Run run(seed, steps, heldKeys);
        QElapsedTimer clock;
        clock.start();
        const QString failure = run.go();
        qInfo("seed %u: %d steps in %lld ms%s, %d commands predicted, %d of them session lines", seed,
              run.stepsDone(), clock.elapsed(), heldKeys ? " (held keys on)" : "", run.model().commandsPredicted(),
              run.model().sessionLinesPredicted());
        qInfo("time by event: %s", qPrintable(run.timeByEvent()));
        if (!failure.isEmpty())
            QFAIL(qPrintable(QStringLiteral("Rerun with TRAVIN_STRESS_SEED=%1 TRAVIN_STRESS_STEPS=%2\n%3")
                                 .arg(seed)
                                 .arg(steps)
                                 .arg(failure)));
    }
};

QTEST_MAIN(TestRandomized)
#include "tst_randomized.moc"
