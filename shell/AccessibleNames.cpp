#include "AccessibleNames.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>

namespace travin {

QString wordsOf(const QString &objectName)
{
    QString words;
    for (qsizetype i = 0; i < objectName.size(); ++i) {
        const QChar ch = objectName.at(i);
        if (ch == QLatin1Char('_')) {
            words += QLatin1Char(' ');
            continue;
        }
        if (ch.isDigit())
            continue;
        const QChar before = i > 0 ? objectName.at(i - 1) : QChar();
        if (ch.isUpper() && before.isLower())
            words += QLatin1Char(' ');
        words += ch;
    }
    return words.simplified();
}

void nameControls(QWidget *window, const QHash<QString, QString> &captions)
{
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->accessibleName().isEmpty())
            continue;
        const QString caption = captions.value(widget->objectName());
        if (!caption.isEmpty()) {
            widget->setAccessibleName(caption);
            continue;
        }
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        if (!iface || !iface->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::Client || role == QAccessible::Window)
            continue; // a container, not a control
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->pixmap().isNull())
            continue;
        if (auto *bar = qobject_cast<QScrollBar *>(widget))
            widget->setAccessibleName(bar->orientation() == Qt::Vertical
                                          ? QCoreApplication::translate("AccessibleNames", "Vertical scroll bar")
                                          : QCoreApplication::translate("AccessibleNames", "Horizontal scroll bar"));
        else if (!widget->toolTip().isEmpty())
            widget->setAccessibleName(widget->toolTip());
        else if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
            widget->setAccessibleName(wordsOf(widget->objectName()));
    }
}

} // namespace travin
