#include "Dialogs.h"

#include "SessionFile.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace travin {

namespace {

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString runFileDialog(QWidget *parent, const FileDialogRequest &request, QFileDialog::AcceptMode mode)
{
    // A missing Documents folder would be typed into the name field instead.
    const QString folder = QDir(request.folder).exists() ? request.folder : QDir::homePath();
    QFileDialog dialog(parent, request.title, folder, request.filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::FileName, request.prompt);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix(QStringLiteral("tsf"));
        if (!request.suggestedName.isEmpty())
            dialog.selectFile(QDir(folder).filePath(request.suggestedName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

FileDialogRequest sessionFileRequest(const QString &prompt, const QString &title)
{
    FileDialogRequest request;
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.prompt = prompt;
    request.title = title;
    request.filter = QString::fromLatin1(kSessionFilter);
    return request;
}

void WidgetDialogs::stopAlert(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Critical, text);
}

void WidgetDialogs::alert(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::NoIcon, text);
}

QString WidgetDialogs::saveFileName(QWidget *parent, const FileDialogRequest &request)
{
    return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

QString WidgetDialogs::openFileName(QWidget *parent, const FileDialogRequest &request)
{
    return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

} // namespace travin
