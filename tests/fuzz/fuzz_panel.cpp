// Arbitrary bytes from the unit into a connected panel, cut into pieces as a serial line
// would deliver them. Whatever arrives, the panel answers nothing (only the user and the
// poll make it write), keeps every control within its range, and the next step of the
// user sends exactly its own command. Each input gets a fresh panel and line.
#include "MainWindow.h"
#include "PtyLine.h"
#include "TestSeams.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <cstddef>
#include <cstdint>

namespace {

using travin::fuzz::require;

void application()
{
    // Kept to the end of the process: the test input devices QTest makes outlive it.
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
        static int argc = 1;
        static char name[] = "fuzz_panel";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// A level display shows "???" before the first reply, then "OFF", 1% to 99% or "MAX",
// whatever the unit reported.
void requireLevelShown(const QLineEdit *display)
{
    QString text = display->text();
    if (text == QLatin1String("???") || text == QLatin1String("OFF") || text == QLatin1String("MAX"))
        return;
    require(text.endsWith(u'%'));
    text.chop(1);
    bool number = false;
    const int value = text.toInt(&number);
    require(number && value >= 1 && value <= 99);
}

void wheelUp(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    travin::fuzz::PtyLine line;
    QByteArray wire;
    travin::test::Panel panel({{QStringLiteral("fuzz"), line.slave, {}}});
    travin::MainWindow &window = *panel;
    window.show();
    window.OpenSerial->click();
    require(window.LocalConnection);
    window.AutoPoll->stop();
    wire += line.drain();
    require(wire == "\rK\r");
    wire.clear();

    // The first byte picks the piece size (one byte to several KiB) and the user's step.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int pick = size > 0 ? data[0] : 0;
    const int pieceSize = 1 + (pick % 64) * (pick >= 192 ? 97 : 1);
    for (qsizetype at = 1; at < bytes.size(); at += pieceSize)
        window.receive(bytes.mid(at, pieceSize));

    // Replies are read, never answered.
    wire += line.drain();
    require(wire.isEmpty());
    require(window.LocalConnection);

    require(window.ChA_Slider->value() >= 0 && window.ChA_Slider->value() <= 100);
    require(window.ChB_Slider->value() >= 0 && window.ChB_Slider->value() <= 100);
    require(window.chC_Slider->value() >= 2 && window.chC_Slider->value() <= 98);
    require(window.chD_Slider->value() >= 2 && window.chD_Slider->value() <= 98);
    require(window.mode->currentIndex() >= 0 && window.mode->currentIndex() <= 13);
    require(window.power->currentIndex() == 0 || window.power->currentIndex() == 1);
    requireLevelShown(window.ChA_Display);
    requireLevelShown(window.ChB_Display);

    // One step of the user's, as a person takes it, sends exactly its command.
    QByteArray expected;
    switch (pick % 3) {
    case 0: {
        const int level = window.ChA_Slider->value();
        wheelUp(window.ChA_Slider);
        if (level < 100)
            expected = "A" + QByteArray::number(level + 1) + "\r";
        break;
    }
    case 1: {
        const int value = window.chC_Slider->value();
        wheelUp(window.chC_Slider);
        if (value < 98)
            expected = "C" + QByteArray::number(value + 1) + "\r";
        break;
    }
    default:
        QTest::mousePress(window.BevelButton1, Qt::LeftButton);
        QTest::mouseRelease(window.BevelButton1, Qt::LeftButton);
        expected = "K\r";
        require(window.ChA_Slider->value() == 0 && window.ChB_Slider->value() == 0);
        break;
    }
    wire += line.drain();
    require(wire == expected);
    return 0;
}
