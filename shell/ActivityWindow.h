#pragma once

#include "Grid.h"
#include "LogView.h"

#include <QWidget>

class QPushButton;

namespace travin {

class ActivityLog;

// The Activity Log window: a view of the log the main window keeps. Closing it discards
// the log (the owner clears it on closing()); Clear empties it, Copy copies it all.
class ActivityWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityWindow(ActivityLog &log, QWidget *parent = nullptr);

    ActivityLog &log() const { return m_log; }
    // The log with carriage-return line ends, as Copy puts it on the clipboard.
    QString clipboardText() const;

    LogView *ActivityTextArea = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *ClearButton = nullptr;
    QPushButton *CopyButton = nullptr;

signals:
    void closing();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CopyButton_Action();
    void ClearButton_Action();

    ActivityLog &m_log;
    Grid m_grid;
};

} // namespace travin
