#include "Dialogs.h"

#include "Grid.h"
#include "SessionFile.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace travin {

namespace {

// Files and folders are looked at on threads of their own: a folder on a disk that hangs
// must not hold up the window's thread, where OFF runs. Never destroyed, so that quitting
// never waits for a look that hangs.
constexpr int kFolderLookMs = 1000;

QThreadPool *lookPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("FileLooks"));
        p->setMaxThreadCount(4);
        return p;
    }();
    return pool;
}

// Qt's own file dialog, with none of the boxes it would otherwise raise: those run an
// event loop of their own and block every window, OFF's included. The replace question
// is the dialog's own, asked in a box that blocks nothing; a file to open that is not
// there is the reader's to report; renaming and deleting (each with a blocking question)
// are not offered; and nothing in it can be dragged, since a drag runs a loop of its own
// that keeps Escape from OFF.
class FileDialog : public QFileDialog
{
public:
    FileDialog(QWidget *parent, const QString &title, const QString &folder, const QString &filter)
        : QFileDialog(parent, title, folder, filter)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
        setOption(QFileDialog::ReadOnly);
        const auto views = findChildren<QAbstractItemView *>();
        for (QAbstractItemView *view : views) {
            view->setDragEnabled(false);
            view->setDragDropMode(QAbstractItemView::NoDragDrop);
        }
    }

    void accept() override
    {
        if (acceptMode() != AcceptSave || m_replaceAnswered) {
            QFileDialog::accept();
            return;
        }
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        if (m_question) {
            m_question->raise();
            m_question->activateWindow();
            return;
        }
        const QString path = files.constFirst();
        auto *look = new QFutureWatcher<bool>(this);
        connect(look, &QFutureWatcher<bool>::finished, this, [this, look, path] {
            look->deleteLater();
            if (look->result())
                askReplace(path);
            else
                acceptAnswered();
        });
        look->setFuture(QtConcurrent::run(lookPool(), [path] {
            const QFileInfo info(path);
            return info.exists() && !info.isDir();
        }));
    }

private:
    void acceptAnswered()
    {
        m_replaceAnswered = true;
        QFileDialog::accept();
        m_replaceAnswered = false;
    }

    void askReplace(const QString &path)
    {
        auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                        .arg(QFileInfo(path).fileName()),
                                    QMessageBox::Yes | QMessageBox::No, this);
        box->setDefaultButton(QMessageBox::No);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::NonModal);
        m_question = box;
        connect(box, &QMessageBox::finished, this, [this, box, path] {
            if (box->clickedButton() == box->button(QMessageBox::Yes) && selectedFiles().value(0) == path)
                acceptAnswered();
        });
        box->show();
    }

    QPointer<QMessageBox> m_question;
    bool m_replaceAnswered = false;
};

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

// Asked for again while it is open (a second press of Record or Load): the one that is
// open comes forward, and its answer is the one that counts.
bool findOpen(QWidget *parent, const FileDialogRequest &request, QFileDialog::AcceptMode mode)
{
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
            return true;
        }
    }
    return false;
}

void openFileDialog(QWidget *parent, const FileDialogRequest &request, const QString &folder,
                    QFileDialog::AcceptMode mode, const FileAnswer &answer);

void runFileDialog(QWidget *parent, const FileDialogRequest &request, QFileDialog::AcceptMode mode,
                   FileAnswer answer)
{
    if (findOpen(parent, request, mode))
        return;
    // The folder is looked at first, off this thread, and the dialog opens once it answers.
    // A folder that has not answered within kFolderLookMs is not waited for: the dialog
    // opens in the home folder.
    auto *look = new QFutureWatcher<QString>(parent);
    auto open = [look, request, mode, answer](const QString &folder) {
        if (look->property("opened").toBool())
            return;
        look->setProperty("opened", true);
        if (auto *asker = qobject_cast<QWidget *>(look->parent()))
            openFileDialog(asker, request, folder.isEmpty() ? QDir::homePath() : folder, mode, answer);
    };
    QObject::connect(look, &QFutureWatcher<QString>::finished, look, [look, open] {
        open(look->result());
        look->deleteLater();
    });
    QTimer::singleShot(kFolderLookMs, look, [open] { open(QString()); });
    const QString wanted = request.folder;
    // The folder asked for, else Documents, else home (a folder that has gone would be
    // typed into the name field instead).
    look->setFuture(QtConcurrent::run(lookPool(), [wanted] {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        for (const QString &folder : {wanted, documents}) {
            if (!folder.isEmpty() && QFileInfo(folder).isDir())
                return folder;
        }
        return QDir::homePath();
    }));
}

void openFileDialog(QWidget *parent, const FileDialogRequest &request, const QString &folder,
                    QFileDialog::AcceptMode mode, const FileAnswer &answer)
{
    if (findOpen(parent, request, mode))
        return;
    // Qt's own dialog, not the desktop's: only a dialog of the program's own can be kept
    // off the OFF button.
    auto *dialog = new FileDialog(parent, request.title, folder, request.filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(mode);
    // Any name may be given to open too: one that is not there is the reader's to report,
    // in a box that blocks nothing, instead of Qt's that blocks every window.
    dialog->setFileMode(QFileDialog::AnyFile);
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
