#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

namespace travin {

// The application's named pictures: loaded on first use and kept; a failed load is
// not kept, so the next use tries again.
class Pictures
{
public:
    static Pictures &instance();

    QIcon picture(const QString &name);
    // What a picture shows, in words, for those who cannot see it.
    static QString description(const QString &name);

    QIcon cancel() { return picture(QStringLiteral("cancel")); }
    QIcon batterylow() { return picture(QStringLiteral("batterylow")); }
    QIcon battery25() { return picture(QStringLiteral("battery25")); }
    QIcon battery75() { return picture(QStringLiteral("battery75")); }
    QIcon batteryfull() { return picture(QStringLiteral("batteryfull")); }
    QIcon buttoneject() { return picture(QStringLiteral("buttoneject")); }
    QIcon buttonbegin() { return picture(QStringLiteral("buttonbegin")); }
    QIcon buttonstop() { return picture(QStringLiteral("buttonstop")); }
    QIcon buttonplay() { return picture(QStringLiteral("buttonplay")); }
    QIcon buttonpause() { return picture(QStringLiteral("buttonpause")); }
    QIcon stepforward() { return picture(QStringLiteral("stepforward")); }

private:
    QHash<QString, QIcon> m_loaded;
};

} // namespace travin
