// An act belongs to the moment the person made it: keys, presses and wheel notches carry
// the window system's time stamp, and one made while the panel stood still, or before an
// OFF took effect, never reaches the unit, whenever it is delivered. The stall here is the
// panel's own clock moved on, as when its thread was stopped.
#include "LinkedPanel.h"

#include "LevelSlider.h"
#include "LoopWatch.h"
#include "SleepGuard.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

using namespace travin;
using namespace travin::test;

namespace {

const QByteArray kForty = "700:80:80:100:100:0:L:0:1.04\n";

// A key pressed and let go on the widget with the focus, made at time (window system ms).
void keyAt(QWidget *widget, Qt::Key code, ulong time)
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(widget, time, code, Qt::NoModifier))
            return;
        QKeyEvent event(type, code, Qt::NoModifier);
        event.setTimestamp(time);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(widget, &event);
    }
}

void wheelAt(QWidget *control, ulong time)
{
    const QPoint at = control->rect().center();
    QWheelEvent event(at, control->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(time);
    QApplication::sendEvent(control, &event);
}

void clickAt(QWidget *widget, QPoint at, ulong time)
{
    QTest::lastMouseTimestamp = int(time) - 1;
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::lastMouseTimestamp = int(time);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Stands in for logind: a lock held or not, and the system's word before and after sleep.
class FakeSleepLock : public SleepLock
{
public:
    void take() override { held = true; ++takes; }
    void release() override { held = false; }
    bool isHeld() const override { return held; }
    bool held = false;
    int takes = 0;
};

} // namespace

class TestActTime : public QObject
{
    Q_OBJECT

private slots:
    // In the stall and after it, in one table: what was made while the thread stood still
    // is dropped (the log says so once); what comes after acts as usual; Escape and the
    // OFF button are OFF whenever they were pressed.
    void stall_data()
    {
        QTest::addColumn<QString>("during");  // what the person did while it stood still
        QTest::addColumn<QByteArrayList>("sent"); // what the unit got after the stall's K
        QTest::newRow("keys") << "key key" << QByteArrayList{"K", "A1"};
        QTest::newRow("wheel") << "wheel" << QByteArrayList{"K", "A1"};
        QTest::newRow("click in the track") << "click" << QByteArrayList{"K", "A1"};
        QTest::newRow("Escape") << "escape" << QByteArrayList{"K", "K", "A1"};
        QTest::newRow("OFF") << "off" << QByteArrayList{"K", "K", "A1"};
    }

    void stall()
    {
        QFETCH(QString, during);
        QFETCH(QByteArrayList, sent);
        LinkedPanel link;
        QVERIFY2(link.simStarted && link.connectAndSettle(), qPrintable(link.sim.errorString()));
        MainWindow &window = *link.panel;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(link.reply(kForty));
        LoopWatch &watch = window.link().loopWatch();
        qint64 now = 1'000'000;
        watch.monotonicMs = [&now] { return now; };
        watch.bootMs = [&now] { return now; };
        watch.start();
        LevelSlider *slider = window.ChA_Slider;
        slider->setFocus();

        // The clocks related: a key made now, handled now.
        keyAt(slider, Qt::Key_Up, ulong(now));
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "A41"}));
        QVERIFY(link.reply("700:82:80:100:100:0:L:0:1.04\n"));
        const qsizetype before = link.commands().size();

        // Three seconds stood still; the person's acts of that time come now.
        const qint64 stallStart = now;
        now += 3000;
        const ulong inStall = ulong(stallStart + 1000);
        for (const QString &act : during.split(QLatin1Char(' '))) {
            if (act == QStringLiteral("key"))
                keyAt(slider, Qt::Key_Up, inStall);
            else if (act == QStringLiteral("wheel"))
                wheelAt(slider, inStall);
            else if (act == QStringLiteral("click"))
                clickAt(slider, QPoint(slider->width() - 5, slider->height() / 2), inStall);
            else if (act == QStringLiteral("escape"))
                keyAt(slider, Qt::Key_Escape, inStall);
            else
                clickAt(window.BevelButton1, window.BevelButton1->rect().center(), inStall);
        }
        QTRY_VERIFY(window.link().statusText().contains(QStringLiteral("did not respond for 3 s")));
        processEventsFor(200);
        QCOMPARE(link.commands().mid(before), sent.mid(0, sent.size() - 1));
        const QStringList log = link.panel.logMessages();
        const QString dropped = QStringLiteral("Dropped what was pressed while Travin 3 did not respond");
        QCOMPARE(log.count(dropped), during == QStringLiteral("escape") || during == QStringLiteral("off") ? 0 : 1);
        QVERIFY(log.filter(QStringLiteral("Refused")).isEmpty());
        QCOMPARE(slider->value(), 0);

        // Made after the panel runs again: acted on.
        slider->setFocus();
        keyAt(slider, Qt::Key_Up, ulong(now + 10));
        QTRY_COMPARE(link.commands().mid(before), sent);
        QCOMPARE(link.panel.logMessages().count(dropped), log.count(dropped));
    }

    // An OFF is placed at the newest time stamp seen before it: a notch stamped before the
    // click on OFF, delivered after it, is dropped; one stamped after acts.
    void madeBeforeOff()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted && link.connectAndSettle(), qPrintable(link.sim.errorString()));
        MainWindow &window = *link.panel;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(link.reply(kForty));
        const ulong t = 5'000'000;
        clickAt(window.BevelButton1, window.BevelButton1->rect().center(), t);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K"}));
        wheelAt(window.ChB_Slider, t - 20);
        processEventsFor(100);
        QCOMPARE(link.commands(), (QByteArrayList{"K", "K"}));
        QCOMPARE(link.panel.logMessages().count(QStringLiteral("Dropped what was pressed before OFF")), 1);
        wheelAt(window.ChB_Slider, t + 20);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K", "B1"}));
    }

    // Sleep: while connected the lock is held; before the machine sleeps the unit gets K
    // and only then is the lock let go; on waking, OFF again and the words why; letting go
    // of the link lets go of the lock.
    void sleep()
    {
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        MainWindow &window = *link.panel;
        FakeSleepLock lock;
        SleepGuard guard(window.link(), lock);
        QVERIFY(!lock.held);
        QVERIFY(link.connectAndSettle());
        QVERIFY(lock.held);
        QVERIFY(link.reply(kForty));
        bool keptUntilK = false;
        connect(&window.link(), &LinkController::sent, &lock, [&] { keptUntilK = lock.held; });

        emit lock.preparing(true);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K"}));
        QVERIFY(keptUntilK);
        QVERIFY(!lock.held);
        QVERIFY(link.panel.logMessages().contains(QStringLiteral("The computer is going to sleep - OFF sent first")));

        emit lock.preparing(false);
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K", "K"}));
        QVERIFY(lock.held);
        const QString words = QStringLiteral("The computer slept while the Q7 was connected. The Q7 was switched off "
                                             "before it slept, and again now.");
        QCOMPARE(link.panel.dialogs.texts(), QStringList{words});
        QCOMPARE(window.link().statusText(), words);
        QVERIFY(link.panel.logMessages().filter(QStringLiteral("did not respond")).isEmpty());

        window.OpenSerial->click();
        QVERIFY(!window.LocalConnection);
        QVERIFY(!lock.held);
    }
};

QTEST_MAIN(TestActTime)
#include "tst_acttime.moc"
