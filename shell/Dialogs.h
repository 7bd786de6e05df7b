#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>


namespace travin {

struct FileDialogRequest
{
    QString folder;
    QString prompt;
    QString title;
    QString filter;
    QString suggestedName; // save dialog only
    QString suffix;        // save dialog only: added to a name typed without one
};

// A dialog for session files: the Documents folder and the session file type.
FileDialogRequest sessionFileRequest(const QString &prompt, const QString &title);

// The answer of a file dialog: the chosen path, or empty when the user cancelled.
using FileAnswer = std::function<void(const QString &path)>;

// Dialogs, behind a seam so that a test answers them instead of blocking. None of them
// runs an event loop of its own or blocks the main window: each returns at once, and a
// file dialog's answer comes later, from the event loop, while the parent still exists.
// None opens over OFF (ClearOfOff places every window); a file dialog asked for again
// while open comes forward instead.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // Box with the stop icon, an OK button and no title.
    virtual void stopAlert(QWidget *parent, const QString &text) = 0;
    // Plain box with an OK button.
    virtual void alert(QWidget *parent, const QString &text) = 0;
    virtual void saveFileName(QWidget *parent, const FileDialogRequest &request, FileAnswer answer) = 0;
    virtual void openFileName(QWidget *parent, const FileDialogRequest &request, FileAnswer answer) = 0;
};

class WidgetDialogs : public Dialogs
{
public:
    void stopAlert(QWidget *parent, const QString &text) override;
    void alert(QWidget *parent, const QString &text) override;
    void saveFileName(QWidget *parent, const FileDialogRequest &request, FileAnswer answer) override;
    void openFileName(QWidget *parent, const FileDialogRequest &request, FileAnswer answer) override;
};

} // namespace travin
