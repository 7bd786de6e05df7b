#pragma once

#include <QString>

class QWidget;

namespace travin {

struct FileDialogRequest
{
    QString folder;
    QString prompt;
    QString title;
    QString filter;
    QString suggestedName; // save dialog only
};

// A dialog for session files: the Documents folder and the session file type.
FileDialogRequest sessionFileRequest(const QString &prompt, const QString &title);

// Modal dialogs, behind a seam so that a test answers them instead of blocking.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // Modal box with the stop icon, an OK button and no title.
    virtual void stopAlert(QWidget *parent, const QString &text) = 0;
    // Plain modal box with an OK button.
    virtual void alert(QWidget *parent, const QString &text) = 0;
    // The chosen path, or empty when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const FileDialogRequest &request) = 0;
    virtual QString openFileName(QWidget *parent, const FileDialogRequest &request) = 0;
};

class WidgetDialogs : public Dialogs
{
public:
    void stopAlert(QWidget *parent, const QString &text) override;
    void alert(QWidget *parent, const QString &text) override;
    QString saveFileName(QWidget *parent, const FileDialogRequest &request) override;
    QString openFileName(QWidget *parent, const FileDialogRequest &request) override;
};

} // namespace travin
