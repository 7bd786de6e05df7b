// The panel against a unit at the line's own pace: 9600 baud both ways, every command
// answered, so each reply describes the unit as it was before the person's latest step.
// Keys, the wheel and drags as a person makes them, at a person's speed; what counts is
// what reached the unit, in order.
#include "LinkedPanel.h"
#include "SliderGeometry.h"

#include "LevelSlider.h"
#include "SessionFile.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

using namespace travin;
using namespace travin::test;

namespace {

bool ready(LinkedPanel &link)
{
    if (!link.simStarted || !link.connectAndSettle())
        return false;
    MainWindow &window = *link.panel;
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The unit at level A = level (the panel follows its next reply), commands forgotten.
bool startAt(LinkedPanel &link, int level)
{
    link.sim.unit().feed(QByteArrayLiteral("A") + QByteArray::number(level) + '\r');
    link.sim.unit().clearReceivedLines();
    link.panel->Send(QStringLiteral("V"));
    return QTest::qWaitFor([&] { return link.panel->ChA_Slider->value() == level && !link.panel->link().lineBusy(); },
                           5000)
           && QTest::qWaitFor([&] { return link.sim.receivedLines() == QByteArrayList{"V"}; }, 5000);
}

// Runs act count times, every ms milliseconds, from the event loop (replies come in
// between, as they do under a person's hand).
bool every(int ms, int count, const std::function<void()> &act)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    int done = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (done < count) {
            act();
            ++done;
        }
    });
    timer.start(ms);
    return QTest::qWaitFor([&] { return done == count; }, 10000 + count * ms * 4);
}

void turnWheel(QSlider *slider, int eighths)
{
    const QPoint at = slider->rect().center();
    QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &event);
}

// The values of channel A's commands the unit received, in order.
QList<int> levelsA(const VirtualQ7 &sim)
{
    QList<int> levels;
    for (const QByteArray &line : sim.receivedLines()) {
        if (line.startsWith('A'))
            levels << line.mid(1).toInt();
    }
    return levels;
}

// Strictly one way, ending at last: no step back, none repeated.
bool steadyTo(const QList<int> &levels, int step, int last)
{
    for (int i = 1; i < levels.size(); ++i) {
        if ((levels[i] - levels[i - 1]) * step <= 0)
            return false;
    }
    return !levels.isEmpty() && levels.constLast() == last;
}

QString shown(const QList<int> &levels)
{
    QStringList texts;
    for (int level : levels)
        texts << QString::number(level);
    return texts.join(QLatin1Char(' '));
}

} // namespace

class TestPace : public QObject
{
    Q_OBJECT

private slots:
    // The wheel and the arrows, at a person's speeds, up and down: every step counts from
    // the value the person set, whatever the replies say meanwhile.
    void steps_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("step");

        QTest::newRow("wheel, 15 notches up, 20 ms apart") << "wheel" << 20 << 15 << 0 << +1;
        QTest::newRow("wheel, 15 notches down, 20 ms apart") << "wheel" << 20 << 15 << 50 << -1;
        QTest::newRow("Right, 30 a second") << "key" << 33 << 40 << 0 << +1;
        QTest::newRow("Left, 30 a second") << "key" << 33 << 40 << 60 << -1;
        QTest::newRow("Right, 100 a second") << "key" << 10 << 40 << 0 << +1;
        QTest::newRow("Left, 100 a second") << "key" << 10 << 40 << 60 << -1;
        QTest::newRow("Right, 40 ms apart") << "key" << 40 << 20 << 5 << +1;
    }

    void steps()
    {
        QFETCH(QString, input);
        QFETCH(int, intervalMs);
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, step);

        LinkedPanel link(LinkedPanel::Pace::Line);
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        QVERIFY(startAt(link, from));
        LevelSlider *slider = link.panel->ChA_Slider;
        slider->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(slider->hasFocus());

        const bool wheel = input == QLatin1String("wheel");
        QVERIFY(every(intervalMs, count, [&] {
            if (wheel)
                turnWheel(slider, 120 * step);
            else
                QTest::keyClick(static_cast<QWidget *>(nullptr), step > 0 ? Qt::Key_Right : Qt::Key_Left);
        }));
        const int last = from + step * count;
        QTRY_VERIFY2_WITH_TIMEOUT(!levelsA(link.sim).isEmpty() && levelsA(link.sim).constLast() == last,
                                  qPrintable(shown(levelsA(link.sim))), 5000);
        QVERIFY2(steadyTo(levelsA(link.sim), step, last), qPrintable(shown(levelsA(link.sim))));
        // Once the person stops, the control follows the unit, which is where it was put.
        QTRY_COMPARE(link.sim.unit().levelA(), last);
        link.panel->Send(QStringLiteral("V"));
        QTRY_COMPARE(link.panel->ChA_Display->text(), last == 100 ? QStringLiteral("MAX") : QStringLiteral("%1%").arg(last));
        QCOMPARE(slider->value(), last);
    }

    // A thumb held across a reply stays under the hand, the display shows the reply, and
    // the release sends the held value once.
    void dragAcrossReply()
    {
        LinkedPanel link(LinkedPanel::Pace::Line);
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        QVERIFY(startAt(link, 40));
        LevelSlider *slider = link.panel->ChA_Slider;
        const QPoint grab = handleRect(slider).center();
        QTest::mousePress(slider, Qt::LeftButton, {}, grab);
        QTest::mouseMove(slider, grab + QPoint(60, 0));
        const int held = slider->sliderPosition();
        QVERIFY(held > 40);

        // A reply comes while the thumb is held, and says 40.
        const int before = link.handled();
        link.panel->Send(QStringLiteral("V"));
        QTRY_VERIFY(link.handled() > before);
        QCOMPARE(link.panel->ChA_Display->text(), QStringLiteral("40%"));
        QCOMPARE(slider->sliderPosition(), held);

        QTest::mouseRelease(slider, Qt::LeftButton, {}, grab + QPoint(60, 0));
        QTRY_COMPARE(levelsA(link.sim), QList<int>{held});
        QCOMPARE(slider->value(), held);
        // Its own reply, and the poll's after it, leave the value where it was put.
        QTRY_COMPARE(link.panel->ChA_Display->text(), QStringLiteral("%1%").arg(held));
        QCOMPARE(levelsA(link.sim), QList<int>{held});
    }

    // OFF goes first: whatever waits for the line is dropped, and K is the next command
    // the unit hears; nothing from before it follows.
    void offGoesFirst_data()
    {
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("off");
        QTest::newRow("a burst of 40 steps, then OFF") << "burst" << "button";
        QTest::newRow("a burst of 40 steps, then Escape") << "burst" << "Escape";
        QTest::newRow("a replay 10 ms a line, then OFF") << "replay" << "button";
        QTest::newRow("a replay 10 ms a line, then Escape") << "replay" << "Escape";
    }

    void offGoesFirst()
    {
        QFETCH(QString, busy);
        QFETCH(QString, off);

        LinkedPanel link(LinkedPanel::Pace::Line);
        QVERIFY2(ready(link), qPrintable(link.sim.errorString()));
        // The unit's record starts with startAt's poll.
        const qsizetype txBase = link.panel.logMessages().filter(QRegularExpression(QStringLiteral("^Tx:"))).size();
        QVERIFY(startAt(link, 0));
        MainWindow &panel = *link.panel;

        if (busy == QLatin1String("burst")) {
            panel.ChB_Slider->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(panel.ChB_Slider->hasFocus());
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Right);
                turnWheel(panel.ChA_Slider, 120);
            }
        } else {
            QStringList lines{sessionLine(0, QStringLiteral("K"))};
            for (int i = 0; i < 400; ++i)
                lines << sessionLine(1, QStringLiteral("%1%2").arg(i % 2 ? 'A' : 'B').arg(i % 100));
            SessionRead read;
            read.lines = lines;
            read.ok = true;
            QVERIFY(panel.core().replay().load(read));
            panel.core().replay().play();
            QTRY_VERIFY(link.sim.receivedLines().size() > 20);
        }
        if (busy == QLatin1String("burst"))
            QVERIFY(panel.link().lineBusy());

        if (off == QLatin1String("button"))
            QTest::mousePress(panel.BevelButton1, Qt::LeftButton);
        else
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);

        // What the panel had handed to the line before the OFF reaches the unit, then K;
        // nothing that waited follows it, nothing but polls.
        const QStringList log = link.panel.logMessages();
        QByteArrayList written;
        for (const QString &line : log) {
            if (line.startsWith(QLatin1String("Tx:")))
                written << line.mid(3).toLatin1();
        }
        written = written.mid(txBase);
        QCOMPARE(written.constLast(), QByteArray("K"));
        written.removeLast();
        // Everything handed to the line before the OFF, then K; or, where the flush caught
        // the command still on its way (a pty drops it only if the unit had not read it),
        // all but that one, then K. Nothing that waited, nothing after K (no polls here).
        QByteArrayList whole = written;
        whole << "K";
        QByteArrayList cut = written.mid(0, written.size() - 1);
        cut << "K";
        const auto heard = [&] { return link.sim.receivedLines(); };
        const auto both = [&] { return QString::fromLatin1(heard().join(' ') + " | " + written.join(' ')); };
        QTRY_VERIFY2(heard() == whole || heard() == cut, qPrintable(both()));
        test::processEventsFor(300);
        QVERIFY2(heard() == whole || heard() == cut, qPrintable(both()));
        if (busy == QLatin1String("burst"))
            QVERIFY(!log.filter(QRegularExpression(QStringLiteral("^OFF - \\d+ waiting commands dropped$"))).isEmpty());
        QCOMPARE(link.sim.unit().levelA(), 0);
        QCOMPARE(link.sim.unit().levelB(), 0);
        if (off == QLatin1String("button"))
            QTest::mouseRelease(panel.BevelButton1, Qt::LeftButton);
    }
};

QTEST_MAIN(TestPace)
#include "tst_pace.moc"
