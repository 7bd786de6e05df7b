// Arbitrary bytes from the unit into a connected panel, cut into pieces as a serial line
// would deliver them. Whatever arrives, the panel answers nothing (only the user and the
// poll make it write; the event loop runs before the line is read, so nothing put off
// to it escapes), shows what the last whole reply said (levels, C and D, mode, power,
// version and battery, worked out here from the reply format, not by the program's
// parser), logs each drop of a line that grew past 4 KiB, and the next step of the user
// sends exactly its own command. Each input gets a fresh panel and line.
#include "MainWindow.h"
#include "PtyLine.h"
#include "ReceiveModel.h"
#include "TestSeams.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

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

// The panel's state a status reply sets, worked out from the reply format alone.
struct Shown
{
    QString a, b, c, d; // the four displays
    int sliderA = 0, sliderB = 0, sliderC = 0, sliderD = 0;
    int mode = 0;
    int power = 0;
    QString version;
    QString battery; // the picture's name
};

// A reply field's leading decimal number, read leniently: blanks before it are passed
// over, a sign may lead, the digits end at the first other character, and a field that
// does not begin with a number reads 0. A number past what an int holds reads as the
// nearest it holds.
int numberOf(const QByteArray &field)
{
    qsizetype i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    const bool negative = i < field.size() && field[i] == '-';
    if (i < field.size() && (field[i] == '-' || field[i] == '+'))
        ++i;
    qint64 value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = qMin<qint64>(value * 10 + (field[i] - '0'), qint64(1) << 40);
    return int(qBound(qint64(std::numeric_limits<int>::min()), negative ? -value : value,
                      qint64(std::numeric_limits<int>::max())));
}

// A level's text: "MAX" at 100, "1%" to "99%", "OFF" for everything else.
QString levelShown(int level)
{
    if (level == 100)
        return QStringLiteral("MAX");
    return level >= 1 && level <= 99 ? QString::number(level) + u'%' : QStringLiteral("OFF");
}

// Nine fields split at every ":" (the line feed, and a CR before it, stay in the last);
// anything else is not a reply and changes nothing. Levels, C and D come at twice the
// scale and are halved toward zero; a mode outside the list's 14 rows leaves the mode as
// it was; power is High for "H" or "h" alone; the version is "V" and field 8's printable
// ASCII; the battery picture follows the reading's band.
bool applyReply(const QByteArray &line, Shown &shown)
{
    const QByteArrayList fields = line.split(':');
    if (fields.size() != 9)
        return false;
    const auto halved = [&fields](int i) { return numberOf(fields.at(i)) / 2; };
    shown.a = levelShown(halved(1));
    shown.b = levelShown(halved(2));
    shown.c = QString::number(halved(3));
    shown.d = QString::number(halved(4));
    shown.sliderA = qBound(0, halved(1), 100);
    shown.sliderB = qBound(0, halved(2), 100);
    shown.sliderC = qBound(2, halved(3), 98);
    shown.sliderD = qBound(2, halved(4), 98);
    if (const int mode = numberOf(fields.at(5)); mode >= 0 && mode <= 13)
        shown.mode = mode;
    shown.power = fields.at(6) == "H" || fields.at(6) == "h" ? 1 : 0;
    shown.version = QStringLiteral("V");
    for (const char c : fields.at(8)) {
        if (c >= 32 && c <= 126)
            shown.version += QLatin1Char(c);
    }
    const int battery = numberOf(fields.at(0));
    shown.battery = battery <= 438 ? QStringLiteral("batterylow")
                    : battery < 528 ? QStringLiteral("battery25")
                    : battery < 618 ? QStringLiteral("battery75")
                                    : QStringLiteral("batteryfull");
    return true;
}

Shown shownBy(const travin::MainWindow &w)
{
    return {w.ChA_Display->text(), w.ChB_Display->text(), w.ChC_Display->text(), w.ChD_Display->text(),
            w.ChA_Slider->value(), w.ChB_Slider->value(), w.chC_Slider->value(), w.chD_Slider->value(),
            w.mode->currentIndex(), w.power->currentIndex(), w.VersionStatus->text(),
            w.Battery->property("picture").toString()};
}

bool operator==(const Shown &x, const Shown &y)
{
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.sliderA == y.sliderA && x.sliderB == y.sliderB
           && x.sliderC == y.sliderC && x.sliderD == y.sliderD && x.mode == y.mode && x.power == y.power
           && x.version == y.version && x.battery == y.battery;
}

QString describe(const Shown &s)
{
    return QStringLiteral("A %1 (%2), B %3 (%4), C %5 (%6), D %7 (%8), mode %9, power %10, version [%11], battery %12")
        .arg(s.a).arg(s.sliderA).arg(s.b).arg(s.sliderB).arg(s.c).arg(s.sliderC).arg(s.d).arg(s.sliderD)
        .arg(s.mode).arg(s.power).arg(s.version, s.battery);
}

// Whatever the panel has put off to the event loop (a queued call, a zero timer) runs
// now, so that what it writes reaches the line before the line is read.
void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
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
    REQUIRE(window.LocalConnection);
    window.AutoPoll->stop();
    settle();
    wire += line.drain(3);
    REQUIRE(wire == "\rK\r");
    wire.clear();

    // The first byte picks the piece size (one byte to several KiB) and the user's step.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int pick = size > 0 ? data[0] : 0;
    const int pieceSize = 1 + (pick % 64) * (pick >= 192 ? 97 : 1);
    Shown expected = shownBy(window);
    travin::fuzz::ReceiveModel receive;
    int drops = 0;
    for (qsizetype at = 1; at < bytes.size(); at += pieceSize) {
        const QByteArray piece = bytes.mid(at, pieceSize);
        for (const travin::fuzz::ReceiveModel::Event &event : receive.receive(piece)) {
            if (event.dropped)
                ++drops;
            else
                applyReply(event.bytes, expected);
        }
        window.receive(piece);
    }

    // Replies are read, never answered: not at once, nor by the event loop after. The
    // kernel hands written bytes to the unit's end a moment later: a marker written on
    // the panel's own descriptor comes after anything the panel wrote, so waiting
    // (bounded) for the marker waits for any write-back too.
    settle();
    const char marker = '\x1f';
    REQUIRE(::write(int(window.serial1->handle()), &marker, 1) == 1);
    wire += line.drain(1);
    REQUIRE(wire == QByteArray(1, marker));
    wire.clear();
    REQUIRE(window.LocalConnection);

    // The panel shows what the last reply said, field by field; every drop is logged.
    if (!(shownBy(window) == expected))
        std::fprintf(stderr, "panel shows %s\nreplies say %s\n", qPrintable(describe(shownBy(window))),
                     qPrintable(describe(expected)));
    REQUIRE(shownBy(window) == expected);
    const QStringList log = panel.logMessages();
    REQUIRE(log.filter(QStringLiteral("Receive buffer dropped - ")).size() == drops);

    // One step of the user's, as a person takes it, sends exactly its command.
    QByteArray sent;
    switch (pick % 3) {
    case 0:
        wheelUp(window.ChA_Slider);
        if (expected.sliderA < 100)
            sent = "A" + QByteArray::number(expected.sliderA + 1) + "\r";
        break;
    case 1:
        wheelUp(window.chC_Slider);
        if (expected.sliderC < 98)
            sent = "C" + QByteArray::number(expected.sliderC + 1) + "\r";
        break;
    default:
        QTest::mousePress(window.BevelButton1, Qt::LeftButton);
        QTest::mouseRelease(window.BevelButton1, Qt::LeftButton);
        sent = "K\r";
        REQUIRE(window.ChA_Slider->value() == 0 && window.ChB_Slider->value() == 0);
        break;
    }
    settle();
    wire += line.drain(sent.size());
    REQUIRE(wire == sent);
    return 0;
}
