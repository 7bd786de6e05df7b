#include "AccessibleNames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>

namespace travin {

namespace {

const char kCaption[] = "travinCaption";

class CaptionedValue : public QAccessibleWidget
{
public:
    explicit CaptionedValue(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *label = static_cast<const QLabel *>(widget());
        const QString caption = label->property(kCaption).toString();
        switch (t) {
        case QAccessible::Name:
            return label->text().isEmpty() ? caption : caption + QLatin1Char(' ') + label->text();
        case QAccessible::Value:
            return label->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *programInterface(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (widget->isWindow()
        && (className == QLatin1String("travin::ActivityWindow") || className == QLatin1String("travin::SessionPlayer")))
        return new QAccessibleWidget(widget, QAccessible::Window);
    auto *label = qobject_cast<QLabel *>(widget);
    if (label && className == QLatin1String(widget->metaObject()->className())
        && widget->property(kCaption).isValid())
        return new CaptionedValue(label);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(programInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void nameValue(QLabel *value, const QString &caption)
{
    installAccessibleInterfaces();
    value->setProperty(kCaption, caption);
    // An interface made for it already (as its text was set) would go on without the caption.
    if (QAccessible::isActive())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(value)));
}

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
    installAccessibleInterfaces();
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
