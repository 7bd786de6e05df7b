#include "LogView.h"

#include "PlainText.h"

#include "ActivityLog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace travin {

namespace {

constexpr int kMargin = 4; // between the frame and the text

// What a screen reader reads of the view: the whole log as one read-only text, a line
// a row, each ended by a line feed; new lines are told as inserted text. Where each row
// starts is worked out once, when a reader first asks, and kept up as lines come.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LogViewAccessible(LogView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString(); // the text is read through the text interface, not as one value
        return QAccessibleWidget::text(t);
    }

    // The offset where row starts (row == size: the end).
    int rowStart(qsizetype row) const
    {
        sync();
        return int(qMin<qint64>(m_starts.at(size_t(row)), INT_MAX));
    }
    void reset() { m_starts.assign(1, 0); }

    // QAccessibleTextInterface
    // The current row alone is where the caret is, not a selection: a screen reader then
    // reads the row an arrow moved to, and not also the row it left as "unselected".
    // Rows extended over (Shift, the mouse) are a selection.
    bool hasSelection() const { return view()->selectionFirst() < view()->selectionLast(); }
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index != 0 || !hasSelection())
            return;
        *start = rowStart(view()->selectionFirst());
        *end = rowStart(view()->selectionLast() + 1);
    }
    int selectionCount() const override { return hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { view()->selectRows(view()->currentRow(), view()->currentRow()); }
    void setSelection(int, int start, int end) override
    {
        view()->selectRows(rowAt(start), rowAt(qMax(start, end - 1)));
    }
    int cursorPosition() const override { return view()->currentRow() < 0 ? 0 : rowStart(view()->currentRow()); }
    void setCursorPosition(int position) override
    {
        const qsizetype row = rowAt(position);
        view()->selectRows(row, row);
        view()->scrollToRow(row);
    }
    QString text(int start, int end) const override
    {
        sync();
        start = qBound(0, start, characterCount());
        end = qBound(start, end, characterCount());
        if (start == end)
            return QString();
        const qsizetype first = rowAt(start);
        const qsizetype last = rowAt(end - 1);
        QString joined;
        for (qsizetype row = first; row <= last; ++row)
            joined += log().line(row) + QLatin1Char('\n');
        return joined.mid(start - rowStart(first), end - start);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        sync();
        *start = *end = -1;
        if (log().isEmpty() || offset < 0 || offset > characterCount())
            return QString();
        if (offset == characterCount())
            offset = characterCount() - 1;
        const qsizetype row = rowAt(offset);
        const int rowOffset = rowStart(row);
        const QString line = log().line(row) + QLatin1Char('\n');
        switch (boundary) {
        case QAccessible::CharBoundary:
            *start = offset;
            *end = offset + 1;
            return line.mid(offset - rowOffset, 1);
        case QAccessible::WordBoundary: {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, line);
            finder.setPosition(offset - rowOffset);
            const int from = finder.isAtBoundary() ? finder.position() : int(finder.toPreviousBoundary());
            finder.setPosition(offset - rowOffset);
            const int to = int(finder.toNextBoundary());
            *start = rowOffset + qMax(0, from);
            *end = rowOffset + (to < 0 ? int(line.size()) : to);
            return line.mid(*start - rowOffset, *end - *start);
        }
        case QAccessible::NoBoundary:
            *start = 0;
            *end = characterCount();
            return text(0, characterCount());
        default: // sentence, paragraph and line: the row
            *start = rowOffset;
            *end = rowOffset + int(line.size());
            return line;
        }
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        int s = 0, e = 0;
        textAtOffset(offset, boundary, &s, &e);
        if (s <= 0) {
            *start = *end = -1;
            return QString();
        }
        return textAtOffset(s - 1, boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        int s = 0, e = 0;
        textAtOffset(offset, boundary, &s, &e);
        if (e < 0 || e >= characterCount()) {
            *start = *end = -1;
            return QString();
        }
        return textAtOffset(e, boundary, start, end);
    }
    int characterCount() const override { return rowStart(log().size()); }
    QRect characterRect(int offset) const override
    {
        const qsizetype row = rowAt(offset);
        const qsizetype shown = row - view()->firstVisibleRow();
        if (shown < 0 || shown > view()->visibleRows())
            return QRect();
        const QFontMetrics metrics = view()->fontMetrics();
        const QString line = log().line(row);
        const int column = offset - rowStart(row);
        const int x = kMargin + metrics.horizontalAdvance(line.left(column));
        const int y = kMargin / 2 + int(shown) * qMax(1, metrics.lineSpacing());
        const QRect local(x, y, qMax(1, metrics.horizontalAdvance(line.mid(column, 1))), metrics.height());
        return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        const qsizetype row = view()->rowAt(local.y());
        return row < 0 ? -1 : rowStart(row);
    }
    void scrollToSubstring(int start, int) override { view()->scrollToRow(rowAt(start)); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    LogView *view() const { return static_cast<LogView *>(widget()); }
    ActivityLog &log() const { return view()->log(); }
    void sync() const
    {
        if (m_starts.empty() || qsizetype(m_starts.size()) > log().size() + 1)
            m_starts.assign(1, 0);
        for (qsizetype row = qsizetype(m_starts.size()) - 1; row < log().size(); ++row)
            m_starts.push_back(m_starts.back() + log().line(row).size() + 1);
    }
    qsizetype rowAt(int offset) const
    {
        sync();
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), qint64(qMax(0, offset)));
        return qBound<qsizetype>(0, qsizetype(after - m_starts.begin()) - 1, qMax<qsizetype>(0, log().size() - 1));
    }

    mutable std::vector<qint64> m_starts;
};

QAccessibleInterface *logViewAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("travin::LogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<LogView *>(object));
    return nullptr;
}

} // namespace

LogView::LogView(ActivityLog &log, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_log(log)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(logViewAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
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
    if (QAccessible::isActive()) {
        auto *iface = static_cast<LogViewAccessible *>(QAccessible::queryAccessibleInterface(this));
        QAccessibleTextInsertEvent inserted(this, iface->rowStart(row), m_log.line(row) + QLatin1Char('\n'));
        QAccessible::updateAccessibility(&inserted);
    }
}

void LogView::logCleared()
{
    m_anchor = m_current = -1;
    updateScrollRange();
    viewport()->update();
    if (QAccessible::isActive())
        static_cast<LogViewAccessible *>(QAccessible::queryAccessibleInterface(this))->reset();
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
    if (QAccessible::isActive() && m_current >= 0) {
        auto *iface = static_cast<LogViewAccessible *>(QAccessible::queryAccessibleInterface(this));
        QAccessibleTextCursorEvent moved(this, iface->rowStart(m_current));
        QAccessible::updateAccessibility(&moved);
    }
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
