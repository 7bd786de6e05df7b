// Arbitrary bytes as a session file, loaded and played by the Session Player of a
// connected panel; the bytes the panel writes to the line are read at the other end of
// a pseudo-terminal. Nothing may crash, nothing but whole commands of the panel's own
// table may reach the unit, and exactly the file's valid lines in their order. Each
// input gets a fresh panel, player and line.
#include "MainWindow.h"
#include "PanelCommand.h"
#include "SessionFile.h"
#include "SessionPlayer.h"
#include "TestSeams.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {

// Crashes and sanitizer reports are the main catch; the checks below add the
// properties that must hold for any input.
void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

QApplication &application()
{
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
        static int argc = 1;
        static char name[] = "fuzz_session";
        static char *argv[] = {name, nullptr};
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// The far end of the panel's serial line.
class Line
{
public:
    Line()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        require(m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0);
        slave = QString::fromLocal8Bit(ptsname(m_master));
    }
    ~Line() { ::close(m_master); }

    // Everything written since the last call; the panel has waited for it to be sent.
    void drain(QByteArray &into)
    {
        char chunk[256];
        ssize_t n;
        while ((n = ::read(m_master, chunk, sizeof chunk)) > 0)
            into.append(chunk, n);
    }

    QString slave;

private:
    int m_master = -1;
};

// The properties of the file format itself, for any bytes.
void checkFormat(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    require(buffer.open(QIODevice::ReadOnly));
    const travin::SessionRead read = travin::readSession(buffer);
    require(read.ok && read.lines.size() == read.lineNumbers.size());
    int previous = 0;
    for (qsizetype i = 0; i < read.lines.size(); ++i) {
        const QString &line = read.lines.at(i);
        require(!line.isEmpty() && !line.contains(u';') && !line.contains(u'\n'));
        require(read.lineNumbers.at(i) > previous);
        previous = read.lineNumbers.at(i);

        const qint64 millis = travin::waitMillis(line);
        const int timer = travin::timerWaitMs(line);
        require(millis >= 0 && timer >= 0 && timer <= millis);
        // What the recorder writes, the player reads back exactly.
        const qint64 hundredths = millis / 10;
        if (hundredths <= std::numeric_limits<qint64>::max() / 10)
            require(travin::waitMillis(travin::formatWait(hundredths)) == hundredths * 10);

        require(line.endsWith(travin::DisplayCommand(line)));
        const QStringList fields = travin::Split64(line);
        const QString command = travin::commandOf(line);
        require(fields.size() > 1 ? command == fields.at(1) : command.isEmpty());
    }
    const qint64 seconds = travin::CountSession(read.lines);
    require(seconds >= 0);
    require(travin::showTime(seconds).count(u':') == 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkFormat(bytes);

    QTemporaryDir dir;
    require(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fuzz.tsf"));
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    Line line;
    QByteArray wire;
    {
        travin::test::Panel panel({{QStringLiteral("fuzz"), line.slave, {}}});
        travin::MainWindow &window = *panel;
        window.OpenSerial_Action();
        require(window.LocalConnection);
        window.AutoPoll->stop();
        line.drain(wire);
        require(wire == "K\r");
        wire.clear();

        require(window.FileSessionPlayer());
        travin::SessionPlayer *player = window.sessionPlayer();
        require(player);
        // Time stands still until a line is due, then jumps to it: the whole session
        // plays at once, through the player's own tick.
        qint64 now = 0;
        player->clockNs = [&now] { return now; };
        panel.dialogs.answers << path;
        player->LoadSession();

        QStringList expected;
        if (player->PlayButton->isEnabled()) {
            for (const QString &kept : player->SessionArray) {
                const QString command = travin::commandOf(kept);
                if (travin::isPanelCommand(command))
                    expected << command;
            }
            player->PlayButton_Action();
            for (int ticks = 0; player->SessionTimer->isActive(); ++ticks) {
                require(ticks <= 2 * player->SessionArray.size() + 2);
                now = player->dueAtNs();
                player->SessionTimer_Action();
                line.drain(wire);
            }
            require(player->state() == travin::SessionPlayer::State::Ended);
        }
        line.drain(wire);
        require(window.LocalConnection);

        // Whole command lines only, each from the panel's table.
        for (const char c : std::as_const(wire))
            require(c == '\r' || (c > ' ' && c < 127));
        require(wire.isEmpty() || wire.endsWith('\r'));
        QStringList sent = QString::fromLatin1(wire).split(u'\r');
        sent.removeLast();
        for (const QString &command : std::as_const(sent))
            require(travin::isPanelCommand(command));
        require(sent == expected);
    }
    return 0;
}
