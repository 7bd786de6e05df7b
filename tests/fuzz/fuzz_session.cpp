#include "SessionFile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <limits>

// Crashes and sanitizer reports are the main catch; the checks below add the
// properties that must hold for any input.
static void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const travin::SessionRead read = travin::readSession(buffer);
    require(read.ok);

    travin::isValidSession(read.lines);
    for (const QString &line : read.lines) {
        require(!line.isEmpty() && !line.contains(u';') && !line.contains(u'\n'));
        const QStringList fields = travin::Split64(line);
        travin::isValidSession({line});

        const qint64 millis = travin::waitMillis(line);
        const int timer = travin::timerWaitMs(line);
        require(millis >= 0 && timer >= 0 && timer <= millis);

        // What the recorder writes, the player reads back exactly.
        const qint64 hundredths = millis / 10;
        if (hundredths <= std::numeric_limits<qint64>::max() / 10)
            require(travin::waitMillis(travin::formatWait(hundredths)) == hundredths * 10);

        require(line.endsWith(travin::DisplayCommand(line)));
        const QString command = travin::commandOf(line);
        require(fields.size() > 1 ? command == fields.at(1) : command.isEmpty());
        travin::isSendable(command);
    }
    const qint64 seconds = travin::CountSession(read.lines);
    require(seconds >= 0);
    require(travin::showTime(seconds).count(u':') == 2);
    return 0;
}
