#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace travin {

// The Activity Log: every line the panel logs, until the window is closed.
class ActivityWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityWindow(QWidget *parent = nullptr);

    void appendLine(const QString &line);
    QString text() const;
    // The log with carriage-return line ends, as Copy puts it on the clipboard.
    QString clipboardText() const;

    QPlainTextEdit *ActivityTextArea = nullptr;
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
};

} // namespace travin
