// Random sequences of user and world events on the real panel, linked to a virtual unit
// over a pseudo-terminal. A small model (WireModel) says what each event may send;
// every line the unit receives is judged the moment it arrives.
//
//   TRAVIN_STRESS_STEPS  total steps over all seeds (default 2000)
//   TRAVIN_STRESS_SEED   run this one seed only
//   TRAVIN_STRESS_ALL=1  go on after a fault and list the first of each kind

#include "LinkedPanel.h"
#include "MenuBar1.h"
#include "SessionPlayer.h"
#include "SliderGeometry.h"
#include "WireModel.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <random>

using namespace travin;
using namespace travin::test;

namespace {

// A step is over when the unit has read every byte the panel wrote and the line has
// been quiet this long, so a command a few ms late is never blamed on the next step.
constexpr int kQuietMs = 4;
// Bytes the unit does not count as a line (a bare line end) would keep the counts apart
// for good; after this much quiet they are taken as read.
constexpr int kGiveUpMs = 200;
// Short periods, so polls, replies and time-outs happen within a few steps.
constexpr int kPollMs = 120;
constexpr int kTimeOutMs = 600;
// How close to its time a session line counts as due at the moment of a user's act.
constexpr int kDueNowMs = 15;

const quint32 kSeeds[] = {20261217u, 7u, 424242u};

// A long run (TRAVIN_STRESS_STEPS) takes longer than QTest's five-minute limit for one
// test function; ctest's own time-out still guards the ordinary run.
const bool kLongRunsAllowed = [] {
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    return true;
}();

QByteArray valueCommand(char letter, int value)
{
    return QByteArray(1, letter) + QByteArray::number(value);
}

// One kind of fault per event shape and reason, so a long run lists each once.
QString kindOf(QString event, QString why)
{
    event.replace(QRegularExpression(QStringLiteral("\\[.*\\]")), QStringLiteral("[file]"));
    event.replace(QRegularExpression(QStringLiteral("-?\\d+")), QStringLiteral("N"));
    event.replace(QRegularExpression(QStringLiteral("( to N)+")), QStringLiteral(" to N"));
    why.remove(QRegularExpression(QStringLiteral(" \\((?!also)[^)]*\\)")));
    return event + QStringLiteral(": ") + why;
}

struct Violation
{
    QString kind;
    QString text;
};

class Run
{
public:
    Run(quint32 seed, int steps, bool keepGoing)
        : m_seed(seed)
        , m_steps(steps)
        , m_keepGoing(keepGoing)
        , m_seedRng(seed)
    {
    }

    // Empty when every step kept to the model.
    QList<Violation> go();
    int stepsDone() const { return m_step; }
    // Where the time went, by kind of event.
    QString timeByEvent() const;

private:
    MainWindow &w() { return *link.panel; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    void onLine(const QByteArray &line);
    void activity();
    void watchObjects();
    void syncLink();
    void linkLost(const QString &why);
    void drain();
    void settle();
    void hold(int ms);
    void endStep();
    void fail(const QString &kind, const QString &text);
    bool ensureMainActive();

    QList<QSlider *> sliders();
    char letterOf(const QSlider *s);
    bool isLevel(const QSlider *s) { return s == w().ChA_Slider || s == w().ChB_Slider; }
    void off(const QString &why);
    void letDueLinesOut();

    // Events.
    void drag();
    void trackPress();
    void wheel();
    void key();
    void offClick();
    void comboPick();
    void comboKeys();
    void connectToggle();
    void reply();
    void silentUnit();
    void unplug();
    void replug();
    void idle();
    void playerOpen();
    void playerLoad();
    void playerButton(QToolButton *button, const QString &name);
    void playerClose();

    LinkedPanel link;
    const quint32 m_seed;
    const int m_steps;
    const bool m_keepGoing;
    // One draw per step from the seed, so the steps that follow do not shift when an
    // event takes a different branch on a rerun (the real timers are not replayed).
    std::mt19937 m_seedRng;
    std::mt19937 m_rng;

    WireModel m_model;
    int m_step = 0;
    QString m_event;
    QByteArrayList m_stepLines;
    QStringList m_history;
    QList<Violation> m_violations;
    QStringList m_kinds;
    bool m_connected = false;
    bool m_unitPresent = true;
    bool m_lossOwesOff = false;
    bool m_dirty = false; // the event loop has run since the last drain
    qint64 m_written = 0; // bytes the panel wrote, and bytes the unit read as lines
    qint64 m_read = 0;
    int m_files = 0;
    QPointer<SessionPlayer> m_player;
    QPointer<QSerialPort> m_watchedPort;
    QPointer<QTimer> m_watchedSessionTimer;
    std::function<void()> m_onActivity;
    QObject m_context;
    QMap<QString, qint64> m_timeByEvent;
    QMap<QString, int> m_countByEvent;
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
    activity();
    m_read += line.size() + 1;
    syncLink();
    m_stepLines << line;
    const QString why = m_model.judge(line);
    if (why.isEmpty())
        return;
    // The player's own state as the line arrives, for telling a wrong model from a
    // wrong player.
    static const char *const states[] = {"no session", "ready", "running", "paused", "stopped", "ended"};
    const SessionPlayer *player = w().sessionPlayer();
    const QString playerState = player ? QString::fromLatin1(states[int(player->state())]) : QStringLiteral("closed");
    fail(kindOf(m_event, why),
         QStringLiteral("the unit received \"%1\": %2.\n  The model allowed: %3\n  The player is %4")
             .arg(QString::fromLatin1(line), why, m_model.describe(), playerState));
}

void Run::fail(const QString &kind, const QString &text)
{
    if (m_kinds.contains(kind))
        return;
    if (!m_keepGoing && !m_violations.isEmpty())
        return;
    m_kinds << kind;
    QString report = QStringLiteral("seed %1, step %2, event: %3\n  %4\n  Received in this step: %5\n  Steps before:\n    %6")
                         .arg(m_seed)
                         .arg(m_step)
                         .arg(m_event, text, QString::fromLatin1(m_stepLines.join(' ')),
                              m_history.mid(qMax(0, int(m_history.size()) - 8)).join(QStringLiteral("\n    ")));
    m_violations.append({kind, report});
}

// The port, the poll and the session timer may be replaced as the panel goes; whatever
// writes or ticks counts as activity, so a drain never ends while a line is on its way.
void Run::watchObjects()
{
    if (m_watchedPort != w().serial1 && w().serial1) {
        m_watchedPort = w().serial1;
        QObject::connect(w().serial1, &QSerialPort::bytesWritten, &m_context, [this](qint64 n) {
            m_written += n;
            activity();
        });
    }
    SessionPlayer *player = w().sessionPlayer();
    if (player && m_watchedSessionTimer != player->SessionTimer && player->SessionTimer) {
        m_watchedSessionTimer = player->SessionTimer;
        QObject::connect(player->SessionTimer, &QTimer::timeout, &m_context, [this] { activity(); });
    }
}

// The link can go without the user: a time-out, a failing port. From then on only K
// (the panel letting go) and nothing of the session until the user acts.
void Run::syncLink()
{
    if (m_connected && !w().LocalConnection)
        linkLost(m_lossOwesOff ? QStringLiteral("time-out") : QStringLiteral("the link closed by itself"));
    m_connected = w().LocalConnection;
}

void Run::linkLost(const QString &why)
{
    m_connected = false;
    m_model.revokeAll();
    m_model.grant("K", why, m_lossOwesOff);
    if (m_model.playing())
        m_model.allowOneInFlight();
    m_model.setPlaying(false);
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
        if (m_read >= m_written)
            loop.quit();
        else if (sinceActivity.elapsed() >= kGiveUpMs)
            m_read = m_written, loop.quit();
        else
            quiet.start();
    });
    quiet.start();
    cap.start(5000);
    loop.exec();
    m_onActivity = nullptr;
    m_dirty = false;
    syncLink();
}

// Before an event that changes what may be sent: whatever an earlier event caused must
// have arrived first.
void Run::settle()
{
    // Lines written while the test itself waited (a window being activated, say) are
    // also on their way.
    if (m_dirty || m_written > m_read)
        drain();
}

void Run::hold(int ms)
{
    processEventsFor(ms);
    m_dirty = true;
    syncLink();
}

void Run::endStep()
{
    drain();
    const QStringList missing = m_model.missing();
    if (!missing.isEmpty())
        fail(kindOf(m_event, QStringLiteral("a required command never arrived")),
             QStringLiteral("the unit never received %1.\n  The model: %2")
                 .arg(missing.join(QStringLiteral(", ")), m_model.describe()));
    m_history << QStringLiteral("%1: %2 -> %3").arg(m_step).arg(m_event, QString::fromLatin1(m_stepLines.join(' ')));
    if (m_history.size() > 50)
        m_history.remove(0, 25);
    m_stepLines.clear();
    m_model.clearGrants();
    m_model.endInFlight();
}

bool Run::ensureMainActive()
{
    if (QApplication::activePopupWidget())
        return true;
    if (w().isActiveWindow())
        return true;
    m_dirty = true;
    w().activateWindow();
    return QTest::qWaitForWindowActive(&w(), 2000);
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

char Run::letterOf(const QSlider *s)
{
    if (s == w().ChA_Slider)
        return 'A';
    if (s == w().ChB_Slider)
        return 'B';
    return s == w().chC_Slider ? 'C' : 'D';
}

// OFF by any route: exactly one K, when connected; nothing granted before survives, and
// the session stops.
void Run::off(const QString &why)
{
    letDueLinesOut();
    m_model.revokeAll();
    m_model.grant("K", why, m_connected);
    m_model.setPlaying(false);
}

// Before a user's act that ends the replay. A line whose time comes within a few
// milliseconds of the act is due with it and may reach the unit just before the act's
// effect; such lines are let out first, while the session still plays, so the order on
// the wire does not hang on how the act's event happens to be delivered. A line that is
// not yet due never goes out after the act.
void Run::letDueLinesOut()
{
    for (int i = 0; i < 50 && m_model.playing(); ++i) {
        const SessionPlayer *player = w().sessionPlayer();
        if (!player || !player->SessionTimer->isActive() || player->SessionTimer->remainingTime() > kDueNowMs)
            break;
        QSignalSpy tick(player->SessionTimer, &QTimer::timeout);
        tick.wait(kDueNowMs + 50);
        m_dirty = true;
        drain();
    }
}

QList<Violation> Run::go()
{
    if (!link.simStarted) {
        m_violations.append({QStringLiteral("setup"), link.sim.errorString()});
        return m_violations;
    }
    QObject::connect(&link.sim, &VirtualQ7::lineReceived, &m_context,
                     [this](const QByteArray &line) { onLine(line); });
    w().show();
    if (!ensureMainActive()) {
        m_violations.append({QStringLiteral("setup"), QStringLiteral("the main window never became active")});
        return m_violations;
    }
    m_event = QStringLiteral("start");
    drain();

    for (m_step = 1; m_step <= m_steps; ++m_step) {
        if (!m_keepGoing && !m_violations.isEmpty())
            break;
        watchObjects();
        m_rng.seed(m_seedRng());
        const bool hasPlayer = !m_player.isNull();
        // Weights in tenths of a percent; those of unusable events go to zero.
        const QList<std::pair<int, std::function<void()>>> events = {
            {140, [this] { drag(); }},
            {90, [this] { trackPress(); }},
            {120, [this] { wheel(); }},
            {150, [this] { key(); }},
            {45, [this] { offClick(); }},
            {50, [this] { comboPick(); }},
            {40, [this] { comboKeys(); }},
            {m_connected ? 12 : 60, [this] { connectToggle(); }},
            {70, [this] { reply(); }},
            {3, [this] { silentUnit(); }},
            {m_unitPresent ? 3 : 0, [this] { unplug(); }},
            {m_unitPresent ? 0 : 40, [this] { replug(); }},
            {40, [this] { idle(); }},
            {hasPlayer ? 2 : 20, [this] { playerOpen(); }},
            {hasPlayer ? 25 : 0, [this] { playerLoad(); }},
            {hasPlayer ? 50 : 0, [this] { playerButton(m_player->PlayButton, QStringLiteral("Play")); }},
            {hasPlayer ? 15 : 0, [this] { playerButton(m_player->PauseButton, QStringLiteral("Pause")); }},
            {hasPlayer ? 15 : 0, [this] { playerButton(m_player->StopButton, QStringLiteral("Stop")); }},
            {hasPlayer ? 20 : 0, [this] { playerButton(m_player->ForwardButton, QStringLiteral("Fwd")); }},
            {hasPlayer ? 8 : 0, [this] { playerButton(m_player->RestartButton, QStringLiteral("Restart")); }},
            {hasPlayer ? 6 : 0, [this] { playerClose(); }},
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
    m_step = qMin(m_step, m_steps);
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
    return m_violations;
}

// Press on the handle, move to a few places, hold, maybe a reply or Escape while held,
// release. The release may send the value under the hand, and must when it moved it.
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
    QTest::mousePress(s, Qt::LeftButton, {}, grab);
    int target = s->sliderPosition();
    QPoint at = grab;
    const int moves = between(0, 4);
    for (int i = 0; i < moves; ++i) {
        target = between(s->minimum(), s->maximum());
        at = grab + QPoint(handleLeftAt(s, target) - startLeft, 0);
        QTest::mouseMove(s, at);
        m_event += QStringLiteral(" to %1").arg(target);
        hold(between(0, 8));
    }
    if (chance(0.07)) {
        // Long enough for a poll and its reply to come while the hand holds the thumb.
        const int ms = between(kPollMs + 10, 2 * kPollMs);
        m_event += QStringLiteral(", held %1 ms").arg(ms);
        hold(ms);
    }
    bool cancelled = false;
    if (chance(0.2) && m_connected && m_unitPresent) {
        m_event += QStringLiteral(", reply while held");
        link.sim.sendRaw(QByteArray::number(between(0, 1000)) + ':' + QByteArray::number(between(0, 200)) + ':'
                         + QByteArray::number(between(0, 200)) + ":100:100:0:L:0:1.04\n");
        hold(between(10, 60));
    }
    if (chance(0.12) && ensureMainActive()) {
        m_event += QStringLiteral(", Escape while held");
        settle();
        off(QStringLiteral("Escape during a drag"));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w(), Qt::Key_Escape);
        cancelled = true;
        hold(between(0, 100));
        if (chance(0.5)) {
            // The hand goes on moving before it lets go.
            target = between(s->minimum(), s->maximum());
            at = grab + QPoint(handleLeftAt(s, target) - startLeft, 0);
            QTest::mouseMove(s, at);
            m_event += QStringLiteral(" to %1").arg(target);
        }
    }
    settle();
    if (!cancelled && s->isEnabled()) {
        // The release asks for the value under the hand. A reply while held (the test's
        // own, a poll's, or a session line's) may have moved the unit away from it even
        // when the hand never moved. Not owed when the slider already stands there.
        const bool owed = m_connected && m_unitPresent && s->value() != target;
        m_model.grant(valueCommand(letter, target), QStringLiteral("release of the drag"), owed);
    }
    // OFF lets go of every held slider: nothing from that press follows K.
    QTest::mouseRelease(s, Qt::LeftButton, {}, at);
    m_event += QStringLiteral(", release");
}

// A press in the track left or right of the handle: one page step, once, however long
// the button is held.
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
    if (leftRoom < 1 && rightRoom < 1)
        return;
    const bool right = leftRoom < 1 || (rightRoom >= 1 && chance(0.5));
    const int x = right ? between(handle.right() + 4, groove.right()) : between(groove.left(), handle.left() - 4);
    const QPoint at(x, groove.center().y());
    const int v0 = s->value();
    const int v1 = qBound(s->minimum(), v0 + (right ? s->pageStep() : -s->pageStep()), s->maximum());
    // Past the platform's auto-repeat delay now and then.
    const int ms = chance(0.06) ? between(550, 650) : between(0, 40);
    m_event = QStringLiteral("track-press %1_Slider %2 of the handle at %3, held %4 ms")
                  .arg(QLatin1Char(letter))
                  .arg(right ? QStringLiteral("right") : QStringLiteral("left"))
                  .arg(v0)
                  .arg(ms);
    if (s->isEnabled() && v1 != v0)
        m_model.grant(valueCommand(letter, v1), QStringLiteral("one page step"));
    QTest::mousePress(s, Qt::LeftButton, {}, at);
    if (chance(0.15) && ensureMainActive()) {
        hold(ms / 2);
        m_event += QStringLiteral(", Escape while held");
        settle();
        off(QStringLiteral("Escape during a track press"));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w(), Qt::Key_Escape);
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
    m_event = QStringLiteral("wheel %1 over %2").arg(delta).arg(under->objectName().isEmpty()
                                                                    ? QString::fromLatin1(under->metaObject()->className())
                                                                    : under->objectName());
    if (auto *s = qobject_cast<QSlider *>(under); s && s->isEnabled()) {
        // One notch moves a slider by one, whatever the platform's lines per notch.
        const int v0 = s->value();
        for (int sign : {1, -1}) {
            const int v = qBound(s->minimum(), v0 + sign, s->maximum());
            if (v != v0)
                m_model.grant(valueCommand(letterOf(s), v), QStringLiteral("one wheel notch"));
        }
    }
    QWheelEvent event(pos, under->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(under, &event);
}

// A key to the widget that really has the focus.
void Run::key()
{
    if (!ensureMainActive())
        return;
    static const QList<std::pair<Qt::Key, const char *>> keys{
        {Qt::Key_Left, "Left"}, {Qt::Key_Right, "Right"}, {Qt::Key_Up, "Up"},     {Qt::Key_Down, "Down"},
        {Qt::Key_PageUp, "PageUp"}, {Qt::Key_PageDown, "PageDown"}, {Qt::Key_Home, "Home"}, {Qt::Key_End, "End"},
        {Qt::Key_Escape, "Escape"}, {Qt::Key_Tab, "Tab"}, {Qt::Key_Backtab, "Backtab"}};
    const auto [k, name] = keys.at(pick(int(keys.size())));
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != &w())
        target = &w();
    m_event = QStringLiteral("key %1 on %2").arg(QLatin1String(name), target->objectName());
    if (k == Qt::Key_Escape) {
        settle();
        off(QStringLiteral("Escape"));
    } else if (auto *s = qobject_cast<QSlider *>(target); s && s->isEnabled()) {
        const int v0 = s->value();
        int v = v0;
        switch (k) {
        case Qt::Key_Left: case Qt::Key_Down: v = v0 - s->singleStep(); break;
        case Qt::Key_Right: case Qt::Key_Up: v = v0 + s->singleStep(); break;
        case Qt::Key_PageUp: v = v0 + s->pageStep(); break;
        case Qt::Key_PageDown: v = v0 - s->pageStep(); break;
        case Qt::Key_Home: v = s->minimum(); break;
        case Qt::Key_End: v = isLevel(s) ? v0 : s->maximum(); break; // a level never jumps to the top
        default: break;
        }
        v = qBound(s->minimum(), v, s->maximum());
        if (v != v0)
            m_model.grant(valueCommand(letterOf(s), v), QStringLiteral("the key on the slider"));
    } else if (auto *c = qobject_cast<QComboBox *>(target); c && c->isEnabled() && (c == w().power || c == w().mode)) {
        const int r0 = c->currentIndex();
        int r = r0;
        switch (k) {
        case Qt::Key_Up: case Qt::Key_PageUp: r = r0 - 1; break;
        case Qt::Key_Down: case Qt::Key_PageDown: r = r0 + 1; break;
        case Qt::Key_Home: r = 0; break;
        case Qt::Key_End: r = c->count() - 1; break;
        default: break;
        }
        r = qBound(0, r, c->count() - 1);
        if (r != r0)
            m_model.grant(c == w().power ? QByteArray(r == 0 ? "L" : "H") : valueCommand('M', r),
                          QStringLiteral("the key on the pop-up menu"));
    }
    QTest::keyClick(target, k);
}

void Run::offClick()
{
    m_event = QStringLiteral("OFF click");
    ensureMainActive();
    settle();
    off(QStringLiteral("OFF"));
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
        return;
    }
    if (r != r0)
        m_model.grant(c == w().power ? QByteArray(r == 0 ? "L" : "H") : valueCommand('M', r),
                      QStringLiteral("the pick"));
    QWidget *list = popup->focusWidget() ? popup->focusWidget() : static_cast<QWidget *>(c->view());
    for (int i = r0; i < r; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    for (int i = r0; i > r; --i)
        QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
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
    const bool connecting = !m_connected;
    m_event = connecting ? QStringLiteral("Connect click") : QStringLiteral("Disconnect click");
    ensureMainActive();
    settle();
    if (connecting) {
        m_model.grant("K", QStringLiteral("Connect"));
        m_model.setPlaying(false); // nothing of a session goes out after a reconnect before Play
    } else {
        // Letting go of the link leaves the unit off.
        letDueLinesOut();
        m_model.revokeAll();
        m_model.grant("K", QStringLiteral("Disconnect"), m_unitPresent);
        m_model.setPlaying(false);
        m_connected = false;
    }
    QTest::mouseClick(w().OpenSerial, Qt::LeftButton);
    if (connecting && w().LocalConnection) {
        m_connected = true;
        w().AutoPoll->setInterval(kPollMs);
        w().TimeOutCounter->setInterval(kTimeOutMs);
        m_model.clearGrants();
        m_model.grant("K", QStringLiteral("Connect"), true);
    }
    syncLink();
}

// The unit speaks: a status reply with random values, in one piece or two, or noise.
void Run::reply()
{
    if (!m_connected || !m_unitPresent) {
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
    if (chance(0.3)) {
        const int half = int(bytes.size()) / 2;
        link.sim.sendRaw(bytes.left(half));
        hold(between(1, 40));
        link.sim.sendRaw(bytes.mid(half));
    } else {
        link.sim.sendRaw(bytes);
    }
}

// The unit stops answering until the panel gives up on it.
void Run::silentUnit()
{
    m_event = QStringLiteral("silent unit");
    if (!m_connected || !m_unitPresent)
        return;
    link.sim.setSilent(true);
    // The panel lets go because the unit does not answer; the unit still hears, so the
    // K that leaves it off must arrive.
    m_lossOwesOff = true;
    (void)QTest::qWaitFor([this] { syncLink(); return !w().LocalConnection; }, 4 * kTimeOutMs);
    syncLink();
    m_lossOwesOff = false;
    m_dirty = true;
    link.sim.setSilent(false);
    if (!w().LocalConnection) {
        m_event += QStringLiteral(", time-out");
    }
}

void Run::unplug()
{
    m_event = QStringLiteral("unplug");
    settle();
    if (m_connected) {
        m_model.revokeAll();
        m_model.setPlaying(false);
        m_connected = false;
    }
    link.sim.vanish();
    m_unitPresent = false;
    (void)QTest::qWaitFor([this] { return !w().LocalConnection; }, 3000);
    m_dirty = true;
    m_connected = w().LocalConnection;
    m_read = m_written; // what went into the pulled cable is lost
}

void Run::replug()
{
    m_event = QStringLiteral("plug in again");
    m_unitPresent = link.sim.start(link.dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim"));
}

void Run::idle()
{
    const int ms = between(5, 80);
    m_event = QStringLiteral("wait %1 ms").arg(ms);
    hold(ms);
}

void Run::playerOpen()
{
    m_event = QStringLiteral("File > Session Player (Ctrl+S)");
    if (!ensureMainActive())
        return;
    QTest::keyClick(&w(), Qt::Key_S, Qt::ControlModifier);
    if (w().sessionPlayer() && m_player != w().sessionPlayer()) {
        m_player = w().sessionPlayer();
        m_model.clearSession();
    }
    watchObjects();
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
        content = kind == 2 ? "0 A5\n" : (kind == 3 ? "0 k\n" : "0 K\n");
        const int lines = between(2, 12);
        for (int i = 0; i < lines; ++i) {
            static const char *waits[] = {"0", "0.01", "0.02", "0.05", "0.1", "0.2", "0.35"};
            const QByteArray wait = waits[pick(7)];
            if (chance(0.05)) {
                content += "; a note\n";
                continue;
            }
            const QString command = chance(0.75) ? inTable.at(pick(int(inTable.size())))
                                                 : outside.at(pick(int(outside.size())));
            content += wait + (command.isEmpty() ? QByteArray() : ' ' + command.toLatin1()) + '\n';
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    m_event = QStringLiteral("Load %1").arg(path.isEmpty() ? QStringLiteral("(cancelled)")
                                                           : QStringLiteral("[%1]").arg(QString::fromLatin1(
                                                                 content.trimmed().replace('\n', " | "))));
    settle();
    settle();
    letDueLinesOut(); // loading stops a running session
    link.panel.dialogs.answers = QStringList{path};
    QTest::mouseClick(m_player->LoadButton, Qt::LeftButton);
    link.panel.dialogs.answers.clear();
    if (path.isEmpty())
        return;
    m_model.setPlaying(false);
    QStringList kept;
    for (const QByteArray &raw : content.split('\n')) {
        const QString line = QString::fromLatin1(raw).section(QLatin1Char(';'), 0, 0);
        if (!line.isEmpty())
            kept << line;
    }
    m_model.loadSession(kept);
}

void Run::playerButton(QToolButton *button, const QString &name)
{
    m_event = QStringLiteral("player %1%2").arg(name, button->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    if (!button->isEnabled())
        return;
    settle();
    letDueLinesOut();
    if (!button->isEnabled()) {
        // The lines that were due ended the session first.
        m_event += QStringLiteral(" (disabled by then)");
        return;
    }
    if (name == QLatin1String("Play")) {
        // Resume where the player says it stands.
        bool ok = false;
        const int position = m_player->PositionLabel->text().section(QLatin1Char('/'), 0, 0).toInt(&ok);
        if (ok)
            m_model.setSessionCursor(position - 1);
        m_model.setPlaying(true);
    } else if (name == QLatin1String("Pause")) {
        m_model.setPlaying(false);
    } else if (name == QLatin1String("Stop")) {
        m_model.revokeAll();
        m_model.grant("K", QStringLiteral("player Stop"), m_connected);
        m_model.setPlaying(false);
    } else if (name == QLatin1String("Restart")) {
        m_model.setPlaying(false);
        m_model.setSessionCursor(0);
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

// The close box: while a session runs this is its Stop (one K when connected).
void Run::playerClose()
{
    m_event = QStringLiteral("close the Session Player");
    settle();
    letDueLinesOut();
    // Closing the player while a session runs or is paused is its Stop.
    const SessionPlayer::State state = m_player->state();
    if (state == SessionPlayer::State::Running || state == SessionPlayer::State::Paused)
        m_model.grant("K", QStringLiteral("closing a running or paused player"));
    m_model.setPlaying(false);
    m_player->close();
    m_model.clearSession();
    (void)QTest::qWaitFor([this] { return m_player.isNull(); }, 1000);
    m_dirty = true;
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
        const bool all = qEnvironmentVariableIntValue("TRAVIN_STRESS_ALL") != 0;
        Run run(seed, steps, all);
        QElapsedTimer clock;
        clock.start();
        const QList<Violation> violations = run.go();
        qInfo("seed %u: %d steps in %lld ms, faults found: %d",
              seed, run.stepsDone(), clock.elapsed(), int(violations.size()));
        qInfo("time by event: %s", qPrintable(run.timeByEvent()));
        QStringList texts;
        for (const Violation &v : violations)
            texts << QStringLiteral("[%1]\n%2").arg(v.kind, v.text);
        if (!texts.isEmpty())
            QFAIL(qPrintable(QStringLiteral("Rerun with TRAVIN_STRESS_SEED=%1 TRAVIN_STRESS_STEPS=%2\n")
                                 .arg(seed)
                                 .arg(steps)
                             + texts.join(QStringLiteral("\n\n"))));
    }
};

QTEST_MAIN(TestRandomized)
#include "tst_randomized.moc"
