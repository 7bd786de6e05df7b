#include "AccessibleNames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

namespace travin {

namespace {

const char kCaption[] = "travinCaption";
const char kStatus[] = "travinStatus";

// The window's status: a status bar, read as what it shows.
class StatusBarLabel : public QAccessibleWidget
{
public:
    explicit StatusBarLabel(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StatusBar)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// A pop-up menu: named by its caption, its value and its text the row it shows, with
// the list of rows as its child, as Qt's own combo box has it.
class CaptionedCombo : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit CaptionedCombo(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return captionOf(combo());
        case QAccessible::Value:
            return combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.readOnly = true;
        return s;
    }

    QStringList actionNames() const override
    {
        return {showMenuAction(), pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (name == showMenuAction() || name == pressAction())
            combo()->showPopup();
    }

    // QAccessibleTextInterface: the row shown, read-only.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString shown = combo()->currentText();
        start = qBound(0, start, int(shown.size()));
        end = end < 0 ? int(shown.size()) : qBound(start, end, int(shown.size()));
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return int(combo()->currentText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return QString();
    }
    QString textAtOffset(int, QAccessible::TextBoundaryType, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return combo()->currentText();
    }
    QString textBeforeOffset(int, QAccessible::TextBoundaryType, int *start, int *end) const override
    {
        *start = *end = -1;
        return QString();
    }
    QString textAfterOffset(int, QAccessible::TextBoundaryType, int *start, int *end) const override
    {
        *start = *end = -1;
        return QString();
    }
};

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
    const bool mostDerived = className == QLatin1String(widget->metaObject()->className());
    auto *label = qobject_cast<QLabel *>(widget);
    if (label && mostDerived && widget->property(kStatus).toBool())
        return new StatusBarLabel(label);
    if (label && mostDerived && widget->property(kCaption).isValid())
        return new CaptionedValue(label);
    if (className == QLatin1String("travin::PopupMenu"))
        return new CaptionedCombo(static_cast<QComboBox *>(widget));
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

namespace {

// An interface made for the widget before it was told what it is would go on as it was.
void forgetInterface(QWidget *widget)
{
    if (QAccessible::isActive())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
}

} // namespace

void readAsStatus(QLabel *status)
{
    installAccessibleInterfaces();
    status->setProperty(kStatus, true);
    forgetInterface(status);
}

void describeByDisplay(QWidget *control, QLineEdit *display, const QString &pattern, const QString &unknown)
{
    const auto describe = [control, display, pattern, unknown] {
        const QString shown = display->text();
        // Not a reading: the displays show "???" until the unit first replies.
        const bool reading = !shown.isEmpty() && !shown.contains(QLatin1Char('?'));
        control->setAccessibleDescription(reading ? pattern.arg(shown) : unknown);
    };
    describe();
    QObject::connect(display, &QLineEdit::textChanged, control, describe);
}

QString captionOf(const QWidget *control)
{
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    if (const QWidget *window = control->window()) {
        const auto labels = window->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (label->buddy() == control)
                return QString(label->text()).remove(QLatin1Char('&'));
        }
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(control->parentWidget()))
        return QString(group->title()).remove(QLatin1Char('&'));
    return QString();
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
