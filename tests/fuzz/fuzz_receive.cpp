// Arbitrary bytes from the unit, through the panel's receive path: the buffer, the line
// split, the reply parser, the log. Nothing may crash, and nothing may be sent back.
#include "MainWindow.h"
#include "TestSeams.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Harness
{
    Harness()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_receive";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);

        // The panel talks to a pseudo-terminal whose other end is read here.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        require(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(ptsname(master));
        panel = std::make_unique<travin::test::Panel>(
            QList<travin::PortInfo>{{QStringLiteral("fuzz"), slave, {}}});
        (*panel)->OpenSerial->click();
        require((*panel)->LocalConnection);
        (*panel)->AutoPoll->stop();
        drain(); // the "K" sent on connecting
    }

    QByteArray drain()
    {
        QByteArray sent;
        char chunk[256];
        ssize_t n;
        while ((n = ::read(master, chunk, sizeof chunk)) > 0)
            sent.append(chunk, n);
        return sent;
    }

    std::unique_ptr<QApplication> app;
    std::unique_ptr<travin::test::Panel> panel;
    int master = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    travin::MainWindow &window = **harness.panel;

    // The first byte picks how the rest is cut into pieces, as a serial line would.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int pieceSize = size > 0 ? 1 + (data[0] % 32) : 1;
    for (qsizetype at = 1; at < bytes.size(); at += pieceSize)
        window.receive(bytes.mid(at, pieceSize));

    // A reply never makes the panel send; the flag that guards that is clear again.
    require(harness.drain().isEmpty());
    require(!window.nosend);
    require(window.buffer.indexOf('\n') < 0);

    // Keep the log from growing across millions of inputs.
    window.activityLog().clear();
    window.buffer.clear();
    return 0;
}
