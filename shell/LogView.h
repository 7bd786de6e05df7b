#pragma once

#include <QAbstractScrollArea>

namespace travin {

class ActivityLog;

// Shows an ActivityLog one line a row and draws only the rows in view, so the cost of
// showing, scrolling and appending does not depend on the length of the log.
// It follows the newest line while the view is at the end; scrolled up, it stays put.
// Rows are selected with the mouse (click, drag, Shift+click) and the keyboard (arrows,
// pages, Home, End, with Shift to extend; all of them with Ctrl+Shift+A or the right
// button's menu); Ctrl+C copies the selected lines.
class LogView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LogView(ActivityLog &log, QWidget *parent = nullptr);

    ActivityLog &log() const { return m_log; }

    bool isAtEnd() const;
    qsizetype firstVisibleRow() const;
    qsizetype visibleRows() const;
    qsizetype currentRow() const { return m_current; }
    // The selected rows, first and last; none when first > last.
    qsizetype selectionFirst() const;
    qsizetype selectionLast() const;
    QString selectedText() const; // carriage-return line ends
    void selectRows(qsizetype anchor, qsizetype current);
    void scrollToRow(qsizetype row);
    qsizetype rowAt(int y) const;
    void selectAll();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void lineAppended(qsizetype row);
    void logCleared();
    void updateScrollRange();
    int rowHeight() const;
    void copySelection();

    ActivityLog &m_log;
    qsizetype m_anchor = -1;
    qsizetype m_current = -1;
    bool m_followWhenShown = true;
};

} // namespace travin
