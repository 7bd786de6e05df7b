// OFF latency: from the key press or mouse press that means OFF until K can be read at
// the unit's end of the line, in the states where something else is in motion. The
// unit's end is a pseudo-terminal master held here, as in bench_send, so the figure is
// the panel's own work; Send's own cost is measured the same way and printed beside it.
// The events are delivered as the window system delivers them, and handled before the
// call that delivers them returns. Among the states are a key held, a pop-up list, a
// menu and real dialogs open; each is set up again, and seen to be there, before each OFF.

#include "BenchSupport.h"
#include "Commands.h"
#include "SessionFile.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QLabel>
#include <QSemaphore>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kAim[] = "under 1 ms beyond Send";
constexpr int kReplyPeriodMs = 35;
constexpr int kRepeatPeriodMs = 30; // a held key's auto-repeat, as X servers send it

// Reads until a whole "K" line has arrived, whatever other lines come around it; false
// after a second without one. What came after the K in the same read is left in `after`.
bool readUntilOff(int fd, QByteArray *after = nullptr)
{
    QByteArray got = "\r"; // a line starts here
    const double deadline = bench::steadyMicros() + 1e6;
    while (bench::steadyMicros() < deadline) {
        const qsizetype k = got.indexOf("\rK\r");
        if (k >= 0) {
            if (after)
                *after = got.mid(k + 3);
            return true;
        }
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
    const qsizetype k = got.indexOf("\rK\r");
    if (k >= 0 && after)
        *after = got.mid(k + 3);
    return k >= 0;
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
    bench::readAvailable(master);

    int lost = 0;
    QHash<const bench::Samples *, int> lostIn;
    int sentAfter = 0; // OFFs followed by anything at all before the next state was set up
    int leftOpen = 0;  // OFFs that left a pop-up or menu open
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
            bench::readAvailable(master);
            const double t0 = bench::steadyMicros();
            trigger();
            QByteArray rest;
            if (readUntilOff(master, &rest))
                samples.add(bench::steadyMicros() - t0);
            else
                ++lostIn[&samples];
            if (QApplication::activePopupWidget())
                ++leftOpen;
            if (after)
                after();
            window.TimeOutCounter->stop();
            QCoreApplication::processEvents();
            rest += bench::readAvailable(master);
            if (!rest.trimmed().isEmpty()) {
                ++sentAfter;
                std::fprintf(stderr, "bench_off: sent after OFF: %s\n", rest.simplified().constData());
            }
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
        bench::readAvailable(master);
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

    // A recording whose file takes nothing, as on a stalled disk: the writer's thread
    // holds the first line, and each OFF's K is handed over to wait behind it.
    bench::Samples stuckKey, stuckButton;
    struct Gate
    {
        QSemaphore semaphore;
        std::atomic<bool> open{false};
        std::atomic<int> waiting{0};
    };
    auto gate = std::make_shared<Gate>();
    window.core().recorder().appendLine = [gate](const QString &path, const QString &line) {
        if (!gate->open) {
            ++gate->waiting;
            gate->semaphore.acquire();
        }
        return travin::appendSessionLine(path, line);
    };
    QTemporaryDir recordDir;
    panel.dialogs.answers << recordDir.filePath(QStringLiteral("stuck.tsf"));
    window.RecordButton->click();
    bool stuck = window.RecordFlag && QTest::qWaitFor([&] { return gate->waiting.load() == 1; }, 5000);
    auto stillStuck = [&] {
        idleAWhile();
        stuck = stuck && window.RecordFlag && window.recorder().pendingLines() > 0 && gate->waiting.load() == 1;
    };
    measure(stuckKey, stillStuck, escapeDown, escapeUp, stuck);
    measure(stuckButton, stillStuck, buttonDown, buttonUp, stuck);
    const int linesWaiting = window.recorder().pendingLines();
    const QString stuckStatus = window.RecordStatus->text();
    gate->open = true;
    gate->semaphore.release(1);
    const bool allWritten = QTest::qWaitFor([&] { return window.recorder().pendingLines() == 0; }, 10000);
    window.StopButton->click();
    bench::runFor(20);
    bench::readAvailable(master);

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
        if (player) {
            player->LoadSession();
            travin::test::sessionRead(*player);
        }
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
    // A session read stuck: a named pipe with no writer handed over as a second start
    // hands a file (refused unread, off the window's thread), and a file whose read hangs
    // on a stalled disk (the reader's seam waits until it is let go). Each OFF meets a
    // read just asked for, whose answer has not yet come.
    bench::Samples fifoKey, fifoButton, stalledKey, stalledButton;
    const QString fifoPath = dir.filePath(QStringLiteral("pipe.tsf"));
    bool fifoPending = dir.isValid() && ::mkfifo(QFile::encodeName(fifoPath).constData(), 0600) == 0;
    auto readGate = std::make_shared<QSemaphore>();
    bool stall = false;
    // The player may have been closed and made again since: always the one now open.
    QPointer<travin::SessionPlayer> reader;
    // The answer, then the keyboard back where the hand-over leaves it, for the next OFF.
    auto answered = [&] {
        (void)QTest::qWaitFor([&] { return !reader || !reader->replay().loading(); }, 5000);
        if (reader)
            (void)activate(reader);
    };
    fifoPending = fifoPending && activate(&window);
    if (fifoPending && window.FileSessionPlayer()) {
        reader = window.sessionPlayer();
        // One hand-over before any is timed, so the first OFF meets the windows settled
        // as every later one does.
        window.showHanded({fifoPath});
        answered();
    }
    auto handOver = [&](const QString &path, bool &pending) {
        idleAWhile();
        window.FileSessionPlayer();
        reader = window.sessionPlayer();
        if (reader && stall) {
            reader->fileReader = [readGate](const QString &file) {
                readGate->acquire();
                return travin::readSessionFile(file);
            };
        }
        window.showHanded({path});
        pending = pending && reader && reader->replay().loading();
    };
    if (fifoPending) {
        measure(fifoKey, [&] { handOver(fifoPath, fifoPending); }, escapeDown, [&] { escapeUp(); answered(); },
                fifoPending);
        measure(fifoButton, [&] { handOver(fifoPath, fifoPending); }, buttonDown, [&] { buttonUp(); answered(); },
                fifoPending);
    }
    bool stalledPending = replaying;
    if (stalledPending) {
        stall = true;
        auto letGo = [&] {
            readGate->release();
            answered();
        };
        measure(stalledKey, [&] { handOver(sessionPath, stalledPending); }, escapeDown, [&] { escapeUp(); letGo(); },
                stalledPending);
        measure(stalledButton, [&] { handOver(sessionPath, stalledPending); }, buttonDown, [&] { buttonUp(); letGo(); },
                stalledPending);
    }
    readGate->release(1000);
    if (reader) {
        answered();
        reader->close();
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

    // The states below are set up afresh before each OFF, and must be there to count:
    // the first time one is not, its flag turns false and its figures stop there.
    // Mouse events go where the window system sends them: to the open pop-up or menu,
    // which holds the pointer, else to the main window.
    ulong mouseTime = 1'000'000'000;
    auto mouseAt = [&](QEvent::Type type, const QPoint &global) {
        QWidget *popup = QApplication::activePopupWidget();
        QWindow *target = popup ? popup->windowHandle() : window.windowHandle();
        const bool press = type == QEvent::MouseButtonPress;
        // Apart in time, so that no two clicks make a double click.
        mouseTime += press ? 1000 : 50;
        qt_handleMouseEvent(target, target->mapFromGlobal(global), global, press ? Qt::LeftButton : Qt::NoButton,
                            Qt::LeftButton, type, {}, int(mouseTime));
    };
    auto clickAt = [&](const QPoint &global) {
        mouseAt(QEvent::MouseButtonPress, global);
        mouseAt(QEvent::MouseButtonRelease, global);
    };
    auto offCentre = [&] { return window.BevelButton1->mapToGlobal(window.BevelButton1->rect().center()); };
    auto offDown = [&] { mouseAt(QEvent::MouseButtonPress, offCentre()); };
    auto offUp = [&] { mouseAt(QEvent::MouseButtonRelease, offCentre()); };
    auto closePopups = [] {
        for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
    };

    // Channel A's Right key held: its first press has gone out, its repeats come every
    // 30 ms, and one more is queued behind the OFF's own event, as the window system
    // queues them, to be delivered after it.
    bench::Samples heldKey, heldButton;
    QSlider *levelA = window.ChA_Slider;
    QTimer repeat;
    repeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&repeat, &QTimer::timeout, &repeat, [] {
        qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyPress, Qt::Key_Right, {}, QString(), true);
    });
    bool keyHeld = true;
    auto holdRight = [&] {
        idleAWhile();
        if (QApplication::focusWidget() != levelA)
            QTest::mouseClick(levelA, Qt::LeftButton, {}, handleRect(levelA).center());
        keyHeld = keyHeld && QApplication::focusWidget() == levelA;
        if (!keyHeld)
            return;
        qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyPress, Qt::Key_Right, {});
        for (int i = 0; i < 3; ++i)
            qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyPress, Qt::Key_Right, {}, QString(), true);
        repeat.start(kRepeatPeriodMs);
        idleAWhile();
        QCoreApplication::postEvent(QGuiApplication::focusWindow(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, {}, QString(), true));
    };
    auto letGoOfRight = [&] {
        // The repeats still on their way arrive, then the key comes up.
        QCoreApplication::processEvents();
        repeat.stop();
        qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyRelease, Qt::Key_Right, {});
    };
    if (activate(&window)) {
        measure(heldKey, holdRight, escapeDown, [&] { escapeUp(); letGoOfRight(); }, keyHeld);
        measure(heldButton, holdRight, offDown, [&] { offUp(); letGoOfRight(); }, keyHeld);
    }

    // The mode list shown through a click on its box; OFF by Escape, or by a click at
    // the OFF button's place on the screen, which the open list receives first.
    bench::Samples popupKey, popupButton;
    QComboBox *modeBox = window.mode;
    bool popupShown = true;
    auto showModeList = [&] {
        idleAWhile();
        clickAt(modeBox->mapToGlobal(modeBox->rect().center()));
        QWidget *popup = QApplication::activePopupWidget();
        popupShown = popupShown && popup && popup->isVisible() && popup == modeBox->view()->window();
    };
    measure(popupKey, showModeList, escapeDown, [&] { escapeUp(); closePopups(); }, popupShown);
    measure(popupButton, showModeList, offDown, [&] { offUp(); closePopups(); }, popupShown);

    // The File menu shown through a click on the menu bar.
    bench::Samples menuKey, menuButton;
    QMenuBar *bar = window.menuBar();
    QMenu *fileMenu = window.findChild<QMenu *>(QStringLiteral("FileMenu"));
    bool menuShown = fileMenu != nullptr;
    auto showFileMenu = [&] {
        idleAWhile();
        if (!menuShown)
            return;
        clickAt(bar->mapToGlobal(bar->actionGeometry(fileMenu->menuAction()).center()));
        menuShown = QApplication::activePopupWidget() == fileMenu && fileMenu->isVisible();
    };
    measure(menuKey, showFileMenu, escapeDown, [&] { escapeUp(); closePopups(); }, menuShown);
    measure(menuButton, showFileMenu, offDown, [&] { offUp(); closePopups(); }, menuShown);

    // A message box over the main window, with the keyboard; Escape in it, or a click on
    // the OFF button beside it. Each OFF meets a fresh box.
    travin::WidgetDialogs realDialogs;
    QPointer<QWidget> dialog;
    auto dismiss = [&] {
        if (dialog)
            dialog->close();
        bench::runFor(5);
    };
    auto withKeyboard = [](QWidget *w) {
        w->activateWindow();
        return QTest::qWaitFor([w] { return QGuiApplication::focusWindow() == w->windowHandle(); }, 2000);
    };
    bench::Samples boxKey, boxButton;
    bool boxShown = true;
    auto showBox = [&] {
        idleAWhile();
        dismiss();
        realDialogs.alert(&window, QStringLiteral("A message"));
        QMessageBox *box = nullptr;
        for (QMessageBox *candidate : window.findChildren<QMessageBox *>()) {
            if (candidate->isVisible())
                box = candidate;
        }
        dialog = box;
        boxShown = boxShown && box && withKeyboard(box);
    };
    measure(boxKey, showBox, escapeDown, [&] { escapeUp(); dismiss(); }, boxShown);
    measure(boxButton, showBox, offDown, [&] { offUp(); dismiss(); }, boxShown);

    // A file dialog over the Session Player, asking for a session to load.
    bench::Samples fileKey, fileButton;
    bool fileShown = window.FileSessionPlayer() && window.sessionPlayer();
    travin::SessionPlayer *playerWindow = window.sessionPlayer();
    auto showFileDialog = [&] {
        idleAWhile();
        dismiss();
        if (!fileShown)
            return;
        realDialogs.openFileName(playerWindow, travin::sessionFileRequest(QStringLiteral("Load"), QStringLiteral("Load")),
                                 [](const QString &) {});
        QFileDialog *file = nullptr;
        for (QFileDialog *candidate : playerWindow->findChildren<QFileDialog *>()) {
            if (candidate->isVisible())
                file = candidate;
        }
        dialog = file;
        fileShown = file && withKeyboard(file);
    };
    measure(fileKey, showFileDialog, escapeDown, [&] { escapeUp(); dismiss(); }, fileShown);
    measure(fileButton, showFileDialog, offDown, [&] { offUp(); dismiss(); }, fileShown);
    dismiss();
    if (playerWindow)
        playerWindow->close();

    const long preempted = bench::involuntarySwitches() - switches0;
    for (const int missed : std::as_const(lostIn))
        lost += missed;

    bench::printHeader("bench_off: OFF from the event to K readable at the unit's end of a pseudo-terminal");
    bench::printRow("iterations per state", QString::number(options.iterations));
    bench::printSummaryMicros("Send(\"K\") alone", send, "");
    const double base = send.median();
    auto report = [&](const char *what, const bench::Samples &samples) {
        const QByteArray name(what);
        if (const int missed = lostIn.value(&samples))
            bench::printRow((name + ", OFF without K").constData(), QString::number(missed), "0");
        if (samples.empty()) {
            bench::printRow(what, QStringLiteral("not measured"));
            return;
        }
        bench::printRow((name + " median").constData(), bench::micros(samples.median()));
        bench::printRow((name + " max").constData(), bench::micros(samples.max()));
        bench::printRow((name + " median beyond Send").constData(), bench::micros(samples.median() - base),
                        kAim);
    };
    report("idle, Escape", idleKey);
    report("idle, OFF button", idleButton);
    report("recording write stuck, Escape", stuckKey);
    report("recording write stuck, OFF button", stuckButton);
    bench::printRow("lines waiting for the stuck disk", QString::number(linesWaiting));
    bench::printRow("status while stuck", stuckStatus);
    bench::printRow("all of them written once it moved", allWritten ? QStringLiteral("yes") : QStringLiteral("no"),
                    "yes");
    report("drag held, Escape", dragKey);
    report("track held, Escape", trackKey);
    report("replay running, Escape", replayKey);
    report("replay running, OFF button", replayButton);
    report("session read of a pipe, Escape", fifoKey);
    report("session read of a pipe, OFF button", fifoButton);
    report("session read stalled, Escape", stalledKey);
    report("session read stalled, OFF button", stalledButton);
    report("replies every 35 ms, Escape", repliesKey);
    report("replies every 35 ms, OFF button", repliesButton);
    report("key held on A, Escape", heldKey);
    report("key held on A, OFF button", heldButton);
    report("mode list open, Escape", popupKey);
    report("mode list open, click on OFF", popupButton);
    report("File menu open, Escape", menuKey);
    report("File menu open, click on OFF", menuButton);
    report("message box open, Escape in it", boxKey);
    report("message box open, click on OFF", boxButton);
    report("file dialog open, Escape in it", fileKey);
    report("file dialog open, click on OFF", fileButton);
    bench::printRow("OFF without K at the unit", QString::number(lost), "0");
    bench::printRow("OFF followed by more on the line", QString::number(sentAfter), "0");
    bench::printRow("OFF leaving a pop-up or menu open", QString::number(leftOpen), "0");
    bench::printRow("times preempted", QString::number(preempted));
    if (!replaying)
        std::fprintf(stderr, "bench_off: the session could not be kept playing; that state is not measured\n");
    const std::pair<const char *, bool> setUps[] = {{"stuck recording", stuck},
                                                    {"pipe being read", fifoPending},
                                                    {"stalled read", stalledPending},
                                                    {"key held on A", keyHeld},     {"mode list", popupShown},
                                                    {"File menu", menuShown},        {"message box", boxShown},
                                                    {"file dialog", fileShown}};
    for (const auto &[what, shown] : setUps) {
        if (!shown)
            std::fprintf(stderr, "bench_off: the %s could not be set up before an OFF; its figures stop there\n", what);
    }
    return lost == 0 && window.LocalConnection ? 0 : 1;
}
