// OFF latency: from the key press or mouse press that means OFF until K can be read at
// the unit's end of the line, in the states where something else is in motion. The
// unit's end is a pseudo-terminal master held here, as in bench_send, so the figure is
// the panel's own work; Send's own cost is measured the same way and printed beside it.
// The events are delivered as the window system delivers them, and handled before the
// call that delivers them returns.

#include "BenchSupport.h"
#include "Commands.h"
#include "SessionFile.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr char kAim[] = "under 1 ms beyond Send";
constexpr int kReplyPeriodMs = 35;

void drain(int fd)
{
    char buffer[256];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Reads until a whole "K" line has arrived, whatever other lines come around it; false
// after a second without one.
bool readUntilOff(int fd)
{
    QByteArray got = "\r"; // a line starts here
    const double deadline = bench::steadyMicros() + 1e6;
    while (bench::steadyMicros() < deadline) {
        if (got.contains("\rK\r"))
            return true;
        pollfd pfd {fd, POLLIN, 0};
        if (::poll(&pfd, 1, 1000) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, qsizetype(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
    return got.contains("\rK\r");
}

QRect handleRect(const QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.pageStep = slider->pageStep();
    option.singleStep = slider->singleStep();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

// A long session of level, parameter and mode changes, one every 10 ms. Its only K is
// the first line, which a session must start with; it goes out as playback starts,
// before any OFF is timed.
bool writeSession(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || !travin::appendSessionLine(file, travin::sessionLine(1, travin::kOffCommand)).ok)
        return false;
    for (int i = 1; i < lines; ++i) {
        QString command;
        switch (i % 5) {
        case 0: command = travin::valueCommand('A', 10 + i % 80); break;
        case 1: command = travin::valueCommand('B', 10 + i % 80); break;
        case 2: command = travin::valueCommand('C', 2 + i % 90); break;
        case 3: command = travin::valueCommand('D', 2 + i % 90); break;
        default: command = travin::valueCommand('M', i % 14); break;
        }
        if (!travin::appendSessionLine(file, travin::sessionLine(1, command)).ok)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("Time OFF (Escape or the OFF button) from the event to K at the unit's end, per state."),
        1, 200, 1, 15);

    const bench::PtyMaster pty;
    if (!pty.isOpen())
        return 1;
    const int master = pty.fd();

    travin::test::Panel panel({{QStringLiteral("bench"), pty.slave(), {}}});
    travin::MainWindow &window = *panel;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "bench_off: the panel's window did not become active\n");
        return 1;
    }
    window.OpenSerial_Action();
    if (!window.LocalConnection) {
        std::fprintf(stderr, "bench_off: the panel did not connect: %s\n",
                     qPrintable(panel.dialogs.texts().join(QLatin1Char('|'))));
        return 1;
    }
    // Nothing answers unless a state says so: no poll interleaves, no time-out ends the link.
    window.AutoPoll->stop();
    window.TimeOutCounter->stop();
    QCoreApplication::processEvents();
    drain(master);

    int lost = 0;
    const long switches0 = bench::involuntarySwitches();

    // One OFF: `before` sets the state up, `trigger` is the event, `after` ends what the
    // hand was still doing. The time runs from just before the event is delivered.
    // `inState` says whether `before` managed to set the state up; when it did not, the
    // state's figures stop there rather than count OFFs made in another state.
    const bool always = true;
    auto measure = [&](bench::Samples &samples, const std::function<void()> &before,
                       const std::function<void()> &trigger, const std::function<void()> &after,
                       const bool &inState) {
        for (int i = 0; i < options.iterations && window.LocalConnection; ++i) {
            if (before)
                before();
            if (!inState)
                break;
            drain(master);
            const double t0 = bench::steadyMicros();
            trigger();
            if (readUntilOff(master))
                samples.add(bench::steadyMicros() - t0);
            else
                ++lost;
            if (after)
                after();
            window.TimeOutCounter->stop();
            QCoreApplication::processEvents();
        }
    };
    // Escape goes to the window that has the focus, as the keyboard's keys do, and is
    // handled (shortcuts first) before the call returns.
    auto escapeDown = [] { qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyPress, Qt::Key_Escape, {}); };
    auto escapeUp = [] { qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyRelease, Qt::Key_Escape, {}); };
    auto activate = [](QWidget *w) {
        w->show();
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    };
    auto buttonDown = [&] { QTest::mousePress(window.BevelButton1, Qt::LeftButton); };
    auto buttonUp = [&] { QTest::mouseRelease(window.BevelButton1, Qt::LeftButton); };
    // Between two OFFs the event loop runs for a while, so the OFF meets each state at a
    // different moment.
    int phase = 0;
    auto idleAWhile = [&] { bench::runFor(1 + (phase++ * 7) % 30); };

    // Send alone, after the same pauses as the OFFs below, so both meet the same caches.
    bench::Samples send;
    for (int i = 0; i < options.iterations; ++i) {
        idleAWhile();
        drain(master);
        const double t0 = bench::steadyMicros();
        window.Send(travin::kOffCommand);
        if (readUntilOff(master))
            send.add(bench::steadyMicros() - t0);
        else
            ++lost;
        window.TimeOutCounter->stop();
        QCoreApplication::processEvents();
    }

    bench::Samples idleKey, idleButton;
    measure(idleKey, idleAWhile, escapeDown, escapeUp, always);
    measure(idleButton, idleAWhile, buttonDown, buttonUp, always);

    // The thumb of channel A held and dragged; Escape is the only OFF a held mouse leaves.
    bench::Samples dragKey;
    QSlider *slider = window.ChA_Slider;
    QPoint hand;
    measure(
        dragKey,
        [&] {
            const QPoint grab = handleRect(slider).center();
            QTest::mousePress(slider, Qt::LeftButton, {}, grab);
            hand = grab + QPoint(60, 0);
            QTest::mouseMove(slider, hand);
            idleAWhile();
        },
        escapeDown,
        [&] {
            escapeUp();
            QTest::mouseRelease(slider, Qt::LeftButton, {}, hand);
        },
        always);

    // The button held in the track, after its one page step has gone out.
    bench::Samples trackKey;
    measure(
        trackKey,
        [&] {
            const QRect thumb = handleRect(slider);
            hand = QPoint((thumb.right() + slider->width()) / 2, thumb.center().y());
            QTest::mousePress(slider, Qt::LeftButton, {}, hand);
            idleAWhile();
        },
        escapeDown,
        [&] {
            escapeUp();
            QTest::mouseRelease(slider, Qt::LeftButton, {}, hand);
        },
        always);

    // A session playing, a line every 10 ms; Escape is pressed in the Session Player's
    // window, where the replay is watched, the OFF button in the main window.
    bench::Samples replayKey, replayButton;
    QTemporaryDir dir;
    const QString sessionPath = dir.filePath(QStringLiteral("bench.tsf"));
    bool replaying = dir.isValid() && writeSession(sessionPath, 20000);
    travin::SessionPlayer *player = nullptr;
    if (replaying) {
        window.FileSessionPlayer();
        player = window.sessionPlayer();
        panel.dialogs.answers << sessionPath;
        if (player)
            player->LoadSession();
        replaying = player && player->PlayButton->isEnabled() && activate(player);
    }
    auto keepPlaying = [&] {
        // OFF may stop the player; the next OFF must meet it playing again, past the
        // session's own K.
        if (!player->SessionTimer->isActive()) {
            player->RestartButton->click();
            player->PlayButton->click();
            bench::runFor(50);
        }
        idleAWhile();
        replaying = replaying && player->SessionTimer->isActive();
    };
    if (replaying) {
        measure(replayKey, keepPlaying, escapeDown, escapeUp, replaying);
        measure(replayButton, keepPlaying, buttonDown, buttonUp, replaying);
        if (player->SessionTimer->isActive())
            player->StopButton->click();
        player->close();
        bench::runFor(20);
    }
    if (!activate(&window)) {
        std::fprintf(stderr, "bench_off: the panel's window did not become active again\n");
        return 1;
    }

    // The unit answering on its own every 35 ms.
    bench::Samples repliesKey, repliesButton;
    QTimer unit;
    unit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&unit, &QTimer::timeout, &unit, [master] {
        static const QByteArray reply = "700:80:80:100:100:0:L:0:1.04\n";
        if (::write(master, reply.constData(), size_t(reply.size())) < 0)
            std::perror("bench_off: reply");
    });
    unit.start(kReplyPeriodMs);
    measure(repliesKey, idleAWhile, escapeDown, escapeUp, always);
    measure(repliesButton, idleAWhile, buttonDown, buttonUp, always);
    unit.stop();
    const long preempted = bench::involuntarySwitches() - switches0;

    bench::printHeader("bench_off: OFF from the event to K readable at the unit's end of a pseudo-terminal");
    bench::printRow("iterations per state", QString::number(options.iterations));
    bench::printSummaryMicros("Send(\"K\") alone", send, "");
    const double base = send.median();
    auto report = [&](const char *what, const bench::Samples &samples) {
        if (samples.empty()) {
            bench::printRow(what, QStringLiteral("not measured"));
            return;
        }
        const QByteArray name(what);
        bench::printRow((name + " median").constData(), bench::micros(samples.median()));
        bench::printRow((name + " max").constData(), bench::micros(samples.max()));
        bench::printRow((name + " median beyond Send").constData(), bench::micros(samples.median() - base),
                        kAim);
    };
    report("idle, Escape", idleKey);
    report("idle, OFF button", idleButton);
    report("drag held, Escape", dragKey);
    report("track held, Escape", trackKey);
    report("replay running, Escape", replayKey);
    report("replay running, OFF button", replayButton);
    report("replies every 35 ms, Escape", repliesKey);
    report("replies every 35 ms, OFF button", repliesButton);
    bench::printRow("OFF without K at the unit", QString::number(lost), "0");
    bench::printRow("times preempted", QString::number(preempted));
    if (!replaying)
        std::fprintf(stderr, "bench_off: the session could not be kept playing; that state is not measured\n");
    return lost == 0 && window.LocalConnection ? 0 : 1;
}
