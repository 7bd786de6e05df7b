// Keys with a screen reader running. While an AT-SPI listener runs, Qt's accessibility
// bridge holds back every key press and release the window system gives a window, asks
// the listeners, and posts a copy (without a time stamp) to that window once they let it
// pass; on its way to the widget the copy goes through the shortcuts again, as a fresh
// ShortcutOverride. The bridge here does exactly that, so each row is the sequence of
// events a person's keys make with Orca running, against a unit on a pseudo-terminal.
#include "LinkedPanel.h"
#include "SliderGeometry.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

using namespace travin;
using namespace travin::test;

namespace {

// Levels 40 and 40, C and D at 50, mode 0, low power.
const QByteArray kForty = "700:80:80:100:100:0:L:0:1.04\n";

class HoldingBridge : public QObject
{
public:
    HoldingBridge() { moveInFront(); }
    ~HoldingBridge() override
    {
        qApp->removeEventFilter(this);
        for (const Held &held : std::as_const(m_held))
            delete held.copy;
    }
    // The bridge installs its filter again whenever the listeners change.
    void moveInFront() { qApp->installEventFilter(this); }
    // The listeners' answer for the oldest event held back: let it pass, or keep it.
    void answer(bool pass)
    {
        if (m_held.isEmpty())
            return;
        const Held held = m_held.takeFirst();
        if (pass && held.target)
            QCoreApplication::postEvent(held.target, held.copy);
        else
            delete held.copy;
        QCoreApplication::sendPostedEvents();
    }
    void passAll()
    {
        while (!m_held.isEmpty())
            answer(true);
    }

protected:
    bool eventFilter(QObject *target, QEvent *event) override
    {
        if (!event->spontaneous() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        m_held.append({target, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                             key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                             key->isAutoRepeat(), key->count())});
        return true;
    }

private:
    struct Held
    {
        QPointer<QObject> target;
        QKeyEvent *copy;
    };
    QList<Held> m_held;
};

// A key as the window system gives it to the window that has the keyboard.
void windowKey(QWindow *window, Qt::Key code, bool press, bool marked, ulong time)
{
    const QString text = code == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, time, press ? QEvent::KeyPress : QEvent::KeyRelease, code, Qt::NoModifier, text, marked);
}

} // namespace

class TestBridge : public QObject
{
    Q_OBJECT

private slots:
    void keysThroughTheBridge_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("connected");
        // p press, r release, m a marked repeat, u an unmarked repeat (a press without a
        // release), t a release and a press at the same moment; d the listeners let every
        // event held back pass, k they keep the oldest; b the bridge moves its filter in
        // front again; o OFF clicked.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArrayList>("wire"); // after the opening K

        QTest::newRow("A Right") << "ChA_Slider" << int(Qt::Key_Right) << true << "p d r d" << QByteArrayList{"A41"};
        QTest::newRow("A Right, copies after the release")
            << "ChA_Slider" << int(Qt::Key_Right) << true << "p r d" << QByteArrayList{"A41"};
        QTest::newRow("A PageUp") << "ChA_Slider" << int(Qt::Key_PageUp) << true << "p d r d" << QByteArrayList{"A45"};
        QTest::newRow("A Right twice before the answers")
            << "ChA_Slider" << int(Qt::Key_Right) << true << "p r p r d" << QByteArrayList{"A41", "A42"};
        QTest::newRow("B Left held, marked repeats")
            << "ChB_Slider" << int(Qt::Key_Left) << true << "p d m d m d r d" << QByteArrayList{"B39"};
        QTest::newRow("A PageUp held, repeats answered late")
            << "ChA_Slider" << int(Qt::Key_PageUp) << true << "p m m m r d" << QByteArrayList{"A45"};
        QTest::newRow("A Right held, repeats as presses")
            << "ChA_Slider" << int(Qt::Key_Right) << true << "p u u d u r d" << QByteArrayList{"A41"};
        QTest::newRow("A Right held, repeats as pairs")
            << "ChA_Slider" << int(Qt::Key_Right) << true << "p d t t d t r d" << QByteArrayList{"A41"};
        QTest::newRow("C Right held: repeats sweep")
            << "chC_Slider" << int(Qt::Key_Right) << true << "p m d m r d" << QByteArrayList{"C51", "C52", "C53"};
        QTest::newRow("A Right, OFF before the answer")
            << "ChA_Slider" << int(Qt::Key_Right) << true << "p o d r d" << QByteArrayList{"K"};
        QTest::newRow("C Right held, OFF between repeats")
            << "chC_Slider" << int(Qt::Key_Right) << true << "p d m d m o d m d r d" << QByteArrayList{"C51", "C52", "K"};
        QTest::newRow("A Right kept by the listener")
            << "ChA_Slider" << int(Qt::Key_Right) << true << "p k r d" << QByteArrayList{};
        QTest::newRow("A Right, bridge in front while held")
            << "ChA_Slider" << int(Qt::Key_Right) << true << "p d b r d p d r d" << QByteArrayList{"A41", "A42"};
        QTest::newRow("Escape is OFF even if kept")
            << "ChA_Slider" << int(Qt::Key_Escape) << true << "p k r k" << QByteArrayList{"K"};
        QTest::newRow("Escape") << "ChA_Slider" << int(Qt::Key_Escape) << true << "p d r d" << QByteArrayList{"K"};
        QTest::newRow("Program Mode Down") << "mode" << int(Qt::Key_Down) << true << "p d r d" << QByteArrayList{"M1"};
        QTest::newRow("Connect Space") << "OpenSerial" << int(Qt::Key_Space) << false << "p d r d" << QByteArrayList{};
        QTest::newRow("Connect Space, answers late")
            << "OpenSerial" << int(Qt::Key_Space) << false << "p r d" << QByteArrayList{};
        QTest::newRow("Connect Return") << "OpenSerial" << int(Qt::Key_Return) << false << "p d r d" << QByteArrayList{};
        QTest::newRow("Connect Return held: one click")
            << "OpenSerial" << int(Qt::Key_Return) << false << "p d m d m d r d" << QByteArrayList{};
    }

    void keysThroughTheBridge()
    {
        QFETCH(QString, control);
        QFETCH(int, code);
        QFETCH(bool, connected);
        QFETCH(QString, script);
        QFETCH(QByteArrayList, wire);

        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        MainWindow &window = *link.panel;
        if (connected) {
            QVERIFY(link.connectAndSettle());
            QVERIFY(link.reply(kForty));
        }
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *target = window.findChild<QWidget *>(control);
        QVERIFY(target);
        if (auto *slider = qobject_cast<LevelSlider *>(target); slider && slider->kind() == LevelSlider::Kind::Level) {
            QTest::mouseClick(slider, Qt::LeftButton, {}, handleRect(slider).center());
        } else {
            // Brought by Tab (C and D give the focus away after a click).
            target->setFocus(Qt::TabFocusReason);
        }
        QTRY_COMPARE(QApplication::focusWidget(), target);

        HoldingBridge bridge; // a listener came after the panel started
        const auto k = Qt::Key(code);
        QWindow *keyboard = window.windowHandle();
        ulong time = 5000;
        for (const QString &step : script.split(QLatin1Char(' '))) {
            // The events' times are tens of milliseconds apart: the line has carried each
            // command before the next comes (what the bridge holds back comes at once).
            QVERIFY(link.lineFree());
            switch (step.at(0).toLatin1()) {
            case 'p': windowKey(keyboard, k, true, false, time += 300); break;
            case 'r': windowKey(keyboard, k, false, false, time += 80); break;
            case 'm': windowKey(keyboard, k, true, true, time += 40); break;
            case 'u': windowKey(keyboard, k, true, false, time += 40); break;
            case 't':
                time += 40;
                windowKey(keyboard, k, false, false, time);
                windowKey(keyboard, k, true, false, time);
                break;
            case 'd': bridge.passAll(); break;
            case 'k': bridge.answer(false); break;
            case 'b': bridge.moveInFront(); break;
            case 'o': QTest::mouseClick(window.BevelButton1, Qt::LeftButton); break;
            }
        }

        QByteArrayList expected{"K"};
        expected += wire;
        if (connected) {
            QTRY_COMPARE(link.commands(), expected);
        } else {
            // Connected once: the opening K on the wire, the button now Disconnect.
            QTRY_VERIFY(window.LocalConnection);
            QTRY_COMPARE(link.commands(), expected);
        }
        // Nothing more follows once the events have settled.
        processEventsFor(100);
        QCOMPARE(link.commands(), expected);
        QCOMPARE(window.LocalConnection, true);
        // A copy of a repeat held across OFF is stopped where keys are judged, before any
        // control moves, not only at the gate. (A press made before the OFF and copied
        // after it is the gate's to refuse.)
        if (!script.startsWith(QLatin1String("p o")))
            QCOMPARE(link.panel.logMessages().filter(QStringLiteral("Refused")), QStringList());
    }
};

QTEST_MAIN(TestBridge)
#include "tst_bridge.moc"
