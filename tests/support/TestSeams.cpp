#include "TestSeams.h"

#include "ActivityWindow.h"

#include <QRegularExpression>

namespace travin::test {

Panel::Panel(QList<PortInfo> portList)
{
    ports.ports = std::move(portList);
    window = std::make_unique<MainWindow>(Seams{&ports, &clock, &dialogs});
}

Panel::~Panel() = default;

QStringList Panel::logMessages() const
{
    QStringList messages;
    ActivityWindow *activity = window->existingActivity();
    if (!activity)
        return messages;
    // A line is "<short date> <long time> <message>"; the time is the first h:mm:ss.
    static const QRegularExpression stamp(
        QStringLiteral("^.*?\\d{1,2}:\\d\\d:\\d\\d(?:\\s?[AaPp]\\.?[Mm]\\.?)? "));
    const QStringList lines = activity->text().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QString message = line;
        message.remove(stamp);
        messages << message;
    }
    return messages;
}

} // namespace travin::test
