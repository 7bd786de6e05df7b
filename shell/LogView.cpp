#include "LogView.h"

#include "PlainText.h"

#include "ActivityLog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace travin {

namespace {

constexpr int kMargin = 4; // between the frame and the text

} // namespace

LogView::LogView(ActivityLog &log, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_log(log)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);

    // Also the right button's menu. Ctrl+A belongs to View > Activity Window, so Select
    // All takes Ctrl+Shift+A, anywhere in the window.
    auto *copyAction = new QAction(tr("&Copy"), this);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAction, &QAction::triggered, this, &LogView::copySelection);
    auto *selectAllAction = new QAction(tr("Select &All"), this);
    selectAllAction->setObjectName(QStringLiteral("SelectAll"));
    selectAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    selectAllAction->setShortcutContext(Qt::WindowShortcut);
    connect(selectAllAction, &QAction::triggered, this, &LogView::selectAll);
    addAction(copyAction);
    addAction(selectAllAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(&m_log, &ActivityLog::appended, this, &LogView::lineAppended);
    connect(&m_log, &ActivityLog::cleared, this, &LogView::logCleared);
    updateScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int LogView::rowHeight() const
{
    return qMax(1, fontMetrics().lineSpacing());
}

qsizetype LogView::visibleRows() const
{
    return qMax(1, viewport()->height() / rowHeight());
}

qsizetype LogView::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

bool LogView::isAtEnd() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void LogView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    const qsizetype shown = visibleRows();
    // A scroll bar counts in int: past two thousand million lines it stops at that.
    const qsizetype last = qMin<qsizetype>(qMax<qsizetype>(0, m_log.size() - shown), INT_MAX);
    bar->setPageStep(int(qMin<qsizetype>(shown, INT_MAX)));
    bar->setRange(0, int(last));
}

void LogView::lineAppended(qsizetype row)
{
    // Nothing to keep up to date while hidden: showing catches up.
    if (!isVisible())
        return;
    const bool following = isAtEnd();
    updateScrollRange();
    if (following)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // The new row needs drawing only when it is in view.
    if (row >= firstVisibleRow() && row < firstVisibleRow() + visibleRows() + 1)
        viewport()->update();
}

void LogView::logCleared()
{
    m_anchor = m_current = -1;
    updateScrollRange();
    viewport()->update();
}

qsizetype LogView::rowAt(int y) const
{
    const qsizetype row = firstVisibleRow() + (y - kMargin / 2) / rowHeight();
    return qBound<qsizetype>(0, row, m_log.size() - 1);
}

qsizetype LogView::selectionFirst() const
{
    return m_anchor < 0 ? 0 : qMin(m_anchor, m_current);
}

qsizetype LogView::selectionLast() const
{
    return m_anchor < 0 ? -1 : qMax(m_anchor, m_current);
}

QString LogView::selectedText() const
{
    return m_log.lines(selectionFirst(), selectionLast());
}

void LogView::selectRows(qsizetype anchor, qsizetype current)
{
    if (m_log.isEmpty()) {
        m_anchor = m_current = -1;
    } else {
        m_anchor = qBound<qsizetype>(0, anchor, m_log.size() - 1);
        m_current = qBound<qsizetype>(0, current, m_log.size() - 1);
    }
    viewport()->update();
}

void LogView::scrollToRow(qsizetype row)
{
    const qsizetype first = firstVisibleRow();
    const qsizetype shown = visibleRows();
    if (row < first)
        verticalScrollBar()->setValue(int(qMin<qsizetype>(row, INT_MAX)));
    else if (row >= first + shown)
        verticalScrollBar()->setValue(int(qMin<qsizetype>(row - shown + 1, INT_MAX)));
}

void LogView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int height = rowHeight();
    const int width = viewport()->width() - 2 * kMargin;
    const qsizetype first = firstVisibleRow();
    const qsizetype last = qMin(m_log.size() - 1, first + visibleRows());
    const qsizetype selFirst = selectionFirst();
    const qsizetype selLast = selectionLast();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QFontMetrics metrics = fontMetrics();
    for (qsizetype row = first; row <= last; ++row) {
        const QRect rect(0, kMargin / 2 + int(row - first) * height, viewport()->width(), height);
        if (!rect.intersects(event->rect()))
            continue;
        const bool selected = row >= selFirst && row <= selLast;
        if (selected) {
            painter.fillRect(rect, palette().brush(group, QPalette::Highlight));
            painter.setPen(palette().color(group, QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(group, QPalette::Text));
        }
        // A line longer than the view is cut with an ellipsis; its tooltip shows it whole.
        painter.drawText(rect.adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_log.line(row), Qt::ElideRight, width));
    }
}

void LogView::resizeEvent(QResizeEvent *event)
{
    const bool following = isAtEnd();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    if (following)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    updateScrollRange();
    if (m_followWhenShown)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::hideEvent(QHideEvent *event)
{
    m_followWhenShown = isAtEnd();
    QAbstractScrollArea::hideEvent(event);
}

void LogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateScrollRange();
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_log.isEmpty()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype row = rowAt(event->position().toPoint().y());
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0;
    selectRows(extend ? m_anchor : row, row);
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const int y = event->position().toPoint().y();
    // Dragging past the edge scrolls a line at a time.
    if (y < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    selectRows(m_anchor, rowAt(y));
}

void LogView::selectAll()
{
    selectRows(0, m_log.size() - 1);
}

void LogView::copySelection()
{
    if (selectionFirst() <= selectionLast())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    if (m_log.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const qsizetype from = m_current < 0 ? firstVisibleRow() : m_current;
    const qsizetype page = qMax<qsizetype>(1, visibleRows() - 1);
    qsizetype to = from;
    switch (event->key()) {
    case Qt::Key_Up: to = from - 1; break;
    case Qt::Key_Down: to = from + 1; break;
    case Qt::Key_PageUp: to = from - page; break;
    case Qt::Key_PageDown: to = from + page; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = m_log.size() - 1; break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    to = qBound<qsizetype>(0, to, m_log.size() - 1);
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0;
    selectRows(extend ? m_anchor : to, to);
    scrollToRow(to);
}

bool LogView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (m_log.isEmpty())
            return true;
        const qsizetype row = rowAt(help->pos().y());
        const QString text = m_log.line(row);
        if (fontMetrics().horizontalAdvance(text) > viewport()->width() - 2 * kMargin)
            QToolTip::showText(help->globalPos(), plainToolTip(text), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace travin
