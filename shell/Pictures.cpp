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

} // namespace travin
