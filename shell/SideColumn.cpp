#include "SideColumn.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QAction>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace travin {

namespace {

// The keyboard goes where it goes when such a window opens on its own: a box's or a
// dialog's default button, or else its first control in the Tab order.
void focusInto(QWidget *window)
{
    if (!window->isVisible())
        return;
    if (QWidget *now = QApplication::focusWidget(); now && window->isAncestorOf(now))
        return;
    const auto buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            button->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
    for (QWidget *next = window->nextInFocusChain(); next && next != window; next = next->nextInFocusChain()) {
        if (!window->isAncestorOf(next))
            break;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

// A window taken in, under a line with its title and a close button in place of the
// desktop's title bar.
QFrame *makeSheet(QWidget *window, QWidget *parent)
{
    auto *sheet = new QFrame(parent);
    sheet->setObjectName(QStringLiteral("Sheet_") + window->objectName());
    sheet->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    auto *head = new QHBoxLayout;
    const QString title =
        window->windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : window->windowTitle();
    auto *caption = new QLabel(title, sheet);
    caption->setObjectName(QStringLiteral("SheetTitle"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto *close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("SheetClose"));
    close->setIcon(sheet->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus); // the window's own keys close it (Ctrl+W, Escape, its buttons)
    close->setToolTip(SideColumn::tr("Close"));
    close->setAccessibleName(SideColumn::tr("Close %1").arg(title));
    QObject::connect(close, &QToolButton::clicked, window, &QWidget::close);
    QObject::connect(window, &QWidget::windowTitleChanged, caption, &QLabel::setText);
    head->addWidget(caption, 1);
    head->addWidget(close);
    layout->addLayout(head);
    return sheet;
}

} // namespace

bool SideColumn::positionsIgnored()
{
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

SideColumn::SideColumn(QMainWindow *main)
    : QObject(main)
    , m_main(main)
{
    m_dock = new QDockWidget(main);
    m_dock->setObjectName(QStringLiteral("SideColumn"));
    m_dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_dock->setTitleBarWidget(new QWidget(m_dock)); // no title: it is part of the window
    m_dock->setAllowedAreas(Qt::RightDockWidgetArea);
    m_scroll = new QScrollArea(m_dock);
    m_scroll->setObjectName(QStringLiteral("SideColumnArea"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    m_sheets = new QVBoxLayout(content);
    m_sheets->setContentsMargins(4, 4, 4, 4);
    m_sheets->addStretch(1);
    m_scroll->setWidget(content);
    m_dock->setWidget(m_scroll);
    main->addDockWidget(Qt::RightDockWidgetArea, m_dock);
    m_dock->hide();
    // Windows made before now (the Activity Log is made with the first log line) and not
    // yet shown come in too.
    const auto windows = main->findChildren<QWidget *>();
    for (QWidget *window : windows) {
        if (belongs(window) && !window->isVisible())
            takeIn(window);
    }
    qApp->installEventFilter(this);
}

QWidget *SideColumn::column() const
{
    return m_scroll;
}

bool SideColumn::holds(const QWidget *window) const
{
    return std::any_of(m_held.cbegin(), m_held.cend(), [window](const QPointer<QWidget> &held) { return held == window; });
}

bool SideColumn::belongs(const QWidget *window) const
{
    if (window == m_main || !window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false; // popups and tooltips are placed by the desktop next to what opened them
    const QWidget *parent = window->parentWidget();
    return parent && parent->window() == m_main;
}

bool SideColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::Show:
        // Sent as a window is first shown (Polish) and as it is shown (Show), both before
        // the desktop has seen it: it opens in the column and never as a window of its own.
        if (belongs(widget))
            takeIn(widget);
        break;
    case QEvent::ShowToParent:
        if (holds(widget)) {
            widget->parentWidget()->show();
            fit();
            QTimer::singleShot(0, widget, [this, widget] {
                m_scroll->ensureWidgetVisible(widget->parentWidget(), 0, 0);
                focusInto(widget);
            });
        }
        break;
    case QEvent::HideToParent:
        if (holds(widget)) {
            widget->parentWidget()->hide();
            fit();
        }
        break;
    default:
        break;
    }
    return false;
}

void SideColumn::takeIn(QWidget *window)
{
    // A window sized by hand rather than by a layout keeps the size it would have had.
    if (!window->sizeHint().isValid() || !window->layout())
        window->setFixedSize(window->size().expandedTo(window->minimumSize()));
    // Its keys stay its own: inside the main window, a key of the whole window (Escape as
    // Copy in the Activity Log, Ctrl+W, Ctrl+C) would act wherever the focus is there.
    const auto shortcuts = window->findChildren<QShortcut *>();
    for (QShortcut *shortcut : shortcuts) {
        if (shortcut->context() == Qt::WindowShortcut)
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    }
    const auto actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->shortcutContext() == Qt::WindowShortcut)
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QFrame *sheet = makeSheet(window, m_sheets->parentWidget());
    window->setParent(sheet, Qt::Widget);
    static_cast<QVBoxLayout *>(sheet->layout())->addWidget(window);
    sheet->hide();
    m_sheets->insertWidget(m_sheets->count() - 1, sheet);
    m_held.append(window);
    connect(window, &QObject::destroyed, this, [this, sheet = QPointer<QFrame>(sheet)] {
        if (sheet)
            sheet->deleteLater();
        m_held.removeAll(nullptr);
        QTimer::singleShot(0, this, &SideColumn::fit);
    });
}

void SideColumn::fit()
{
    int width = 0;
    bool any = false;
    for (const QPointer<QWidget> &window : std::as_const(m_held)) {
        if (!window || !window->parentWidget() || window->parentWidget()->isHidden())
            continue;
        any = true;
        width = std::max(width, window->parentWidget()->sizeHint().width());
    }
    if (!any) {
        m_dock->hide();
        return;
    }
    const QMargins margins = m_sheets->contentsMargins();
    const int frame = 2 * m_scroll->frameWidth();
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // As high as the controls beside it: a taller column scrolls.
    const int height = m_main->centralWidget() ? m_main->centralWidget()->height() : m_scroll->height();
    m_scroll->setFixedSize(width + margins.left() + margins.right() + frame + bar, height);
    m_dock->show();
}

} // namespace travin
