#include "Pictures.h"

#include <QCoreApplication>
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
    static const QHash<QString, const char *> words{
        {QStringLiteral("cancel"), QT_TRANSLATE_NOOP("Pictures", "Stop sign")},
        {QStringLiteral("batterylow"), QT_TRANSLATE_NOOP("Pictures", "Battery low")},
        {QStringLiteral("battery25"), QT_TRANSLATE_NOOP("Pictures", "Battery a quarter full")},
        {QStringLiteral("battery75"), QT_TRANSLATE_NOOP("Pictures", "Battery three quarters full")},
        {QStringLiteral("batteryfull"), QT_TRANSLATE_NOOP("Pictures", "Battery full")},
        {QStringLiteral("buttoneject"), QT_TRANSLATE_NOOP("Pictures", "Eject")},
        {QStringLiteral("buttonbegin"), QT_TRANSLATE_NOOP("Pictures", "Back to the beginning")},
        {QStringLiteral("buttonstop"), QT_TRANSLATE_NOOP("Pictures", "Stop")},
        {QStringLiteral("buttonplay"), QT_TRANSLATE_NOOP("Pictures", "Play")},
        {QStringLiteral("buttonpause"), QT_TRANSLATE_NOOP("Pictures", "Pause")},
        {QStringLiteral("stepforward"), QT_TRANSLATE_NOOP("Pictures", "Step forward")},
    };
    const char *text = words.value(name);
    return text ? QCoreApplication::translate("Pictures", text) : QString();
}

} // namespace travin
