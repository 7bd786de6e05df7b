#pragma once

#include "Grid.h"
#include "LogView.h"

#include <QWidget>

class QPushButton;

namespace travin {

class ActivityLog;
class Dialogs;

// The Activity Log window: a view of the log the main window keeps. Closing it discards
// the log (the owner clears it on closing()); Clear empties it, Copy copies it all, and
// Save writes it to a text file (offered where there are dialogs to ask for the file).
class ActivityWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityWindow(ActivityLog &log, QWidget *parent = nullptr, Dialogs *dialogs = nullptr);

    ActivityLog &log() const { return m_log; }
    // The log with carriage-return line ends, as Copy puts it on the clipboard.
    QString clipboardText() const;
    // What its controls need at the current font.
    QSize minimumSizeHint() const override;

    LogView *ActivityTextArea = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *ClearButton = nullptr;
    QPushButton *CopyButton = nullptr;
    QPushButton *SaveButton = nullptr;

signals:
    void closing();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CopyButton_Action();
    void ClearButton_Action();
    void SaveButton_Action();
    void saveTo(const QString &path);

    ActivityLog &m_log;
    Grid m_grid;
    Dialogs *m_dialogs = nullptr;
};

} // namespace travin
