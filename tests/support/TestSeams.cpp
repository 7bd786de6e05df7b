#include "TestSeams.h"

#include "ActivityLog.h"

#include <QRegularExpression>

namespace travin::test {

Panel::Panel(QList<PortInfo> portList, Settings *settings, Journal *journal)
{
    ports.ports = std::move(portList);
    window = std::make_unique<MainWindow>(Seams{&ports, &clock, &dialogs, settings, journal});
}

Panel::~Panel() = default;

QStringList Panel::logMessages() const
{
    QStringList messages;
    const ActivityLog &log = window->activityLog();
    // A line is "<short date> <long time> <message>"; the time is the first h:mm:ss.
    static const QRegularExpression stamp(
        QStringLiteral("^.*?\\d{1,2}:\\d\\d:\\d\\d(?:\\s?[AaPp]\\.?[Mm]\\.?)? "));
    for (qsizetype row = 0; row < log.size(); ++row) {
        QString message = log.line(row);
        message.remove(stamp);
        messages << message;
    }
    return messages;
}

} // namespace travin::test
