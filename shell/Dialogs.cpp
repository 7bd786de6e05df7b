#include "Dialogs.h"

#include "Grid.h"
#include "SessionFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace travin {

namespace {

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    auto *box = new QMessageBox(icon, QString(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // File and port names are shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    // Modal to nothing: the main window's OFF stays within reach while a box is up.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void runFileDialog(QWidget *parent, const FileDialogRequest &request, QFileDialog::AcceptMode mode,
                   FileAnswer answer)
{
    // Asked for again while it is open (a second press of Record or Load): the one that
    // is open comes forward, and its answer is the one that counts.
    // Looked for below the parent, not only among its children: a dialog opened inside
    // the main window (SideColumn) has the column as its parent.
    const QList<QFileDialog *> children =
        parent ? parent->findChildren<QFileDialog *>() : QList<QFileDialog *>();
    for (QFileDialog *open : children) {
        if (open->isVisible() && open->acceptMode() == mode && open->windowTitle() == request.title) {
            if (open->isMinimized())
                open->showNormal();
            open->raise();
            open->activateWindow();
            return;
        }
    }
    // A missing Documents folder would be typed into the name field instead.
    const QString folder = QDir(request.folder).exists() ? request.folder : QDir::homePath();
    auto *dialog = new QFileDialog(parent, request.title, folder, request.filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    // Qt's own dialog, not the desktop's: only a dialog of the program's own can be kept
    // off the OFF button (ClearOfOff places it as it is shown).
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::FileName, request.prompt);
    if (mode == QFileDialog::AcceptSave) {
        dialog->setDefaultSuffix(request.suffix);
        if (!request.suggestedName.isEmpty())
            dialog->selectFile(QDir(folder).filePath(request.suggestedName));
    }
    // Qt sizes its dialog for a small font; at a larger one the look-in field, the filter
    // and the columns would be cut. It grows with the font as the panel's windows do.
    const Grid grid(dialog->font());
    dialog->resize(grid.size(680, 380).expandedTo(dialog->sizeHint()));
    QObject::connect(dialog, &QDialog::finished, parent, [dialog, answer](int result) {
        const QStringList files = dialog->selectedFiles();
        answer(result == QDialog::Accepted && !files.isEmpty() ? files.constFirst() : QString());
    });
    dialog->show();
}

} // namespace

FileDialogRequest sessionFileRequest(const QString &prompt, const QString &title)
{
    FileDialogRequest request;
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.prompt = prompt;
    request.title = title;
    request.filter = QCoreApplication::translate("SessionFile", kSessionFilter);
    request.suffix = QStringLiteral("tsf");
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

void WidgetDialogs::saveFileName(QWidget *parent, const FileDialogRequest &request, FileAnswer answer)
{
    runFileDialog(parent, request, QFileDialog::AcceptSave, std::move(answer));
}

void WidgetDialogs::openFileName(QWidget *parent, const FileDialogRequest &request, FileAnswer answer)
{
    runFileDialog(parent, request, QFileDialog::AcceptOpen, std::move(answer));
}

} // namespace travin
