#include "Pictures.h"

#include <QFile>

namespace travin {

Pictures &Pictures::instance()
{
    static Pictures pictures;
    return pictures;
}

QIcon Pictures::picture(const QString &name)
{
    const auto found = m_loaded.constFind(name);
    if (found != m_loaded.cend())
        return *found;
    const QString path = QStringLiteral(":/pictures/%1.svg").arg(name);
    if (!QFile::exists(path))
        return QIcon();
    QIcon icon(path);
    if (icon.pixmap(16, 16).isNull())
        return QIcon();
    m_loaded.insert(name, icon);
    return icon;
}

QString Pictures::description(const QString &name)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("cancel"), QStringLiteral("Stop sign")},
        {QStringLiteral("batterylow"), QStringLiteral("Battery low")},
        {QStringLiteral("battery25"), QStringLiteral("Battery a quarter full")},
        {QStringLiteral("battery75"), QStringLiteral("Battery three quarters full")},
        {QStringLiteral("batteryfull"), QStringLiteral("Battery full")},
        {QStringLiteral("buttoneject"), QStringLiteral("Eject")},
        {QStringLiteral("buttonbegin"), QStringLiteral("Back to the beginning")},
        {QStringLiteral("buttonstop"), QStringLiteral("Stop")},
        {QStringLiteral("buttonplay"), QStringLiteral("Play")},
        {QStringLiteral("buttonpause"), QStringLiteral("Pause")},
        {QStringLiteral("stepforward"), QStringLiteral("Step forward")},
    };
    return words.value(name);
}

} // namespace travin
