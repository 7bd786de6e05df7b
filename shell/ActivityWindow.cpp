#include "ActivityWindow.h"

#include "AccessibleNames.h"
#include "ActivityLog.h"
#include "FocusRing.h"
#include "Dialogs.h"
#include "LogView.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolTip>

namespace travin {

ActivityWindow::ActivityWindow(ActivityLog &log, QWidget *parent, Dialogs *dialogs)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
    , m_log(log)
    , m_grid(font())
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Activity"));
    setWindowTitle(tr("Activity Log"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(m_grid.size(600, 400));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    ActivityTextArea = new LogView(m_log, this);
    ActivityTextArea->setObjectName(QStringLiteral("ActivityTextArea"));

    CloseButton = new QPushButton(tr("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    ClearButton = new QPushButton(tr("Clear"), this);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    CopyButton = new QPushButton(tr("Copy to Clipboard"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    setTabOrder(ActivityTextArea, CloseButton);
    setTabOrder(CloseButton, ClearButton);
    setTabOrder(ClearButton, CopyButton);
    if (m_dialogs) {
        SaveButton = new QPushButton(tr("Save\u2026"), this);
        SaveButton->setObjectName(QStringLiteral("SaveButton"));
        setTabOrder(CopyButton, SaveButton);
        connect(SaveButton, &QPushButton::clicked, this, &ActivityWindow::SaveButton_Action);
    }

    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ClearButton, &QPushButton::clicked, this, &ActivityWindow::ClearButton_Action);
    connect(CopyButton, &QPushButton::clicked, this, &ActivityWindow::CopyButton_Action);
    // Copy is the window's cancel button: Escape activates it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, CopyButton, &QPushButton::click);
    auto *closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    showFocusRing(this);

    ActivityTextArea->setAccessibleName(tr("Activity Log"));
    nameControls(this);
}

QString ActivityWindow::clipboardText() const
{
    return m_log.clipboardText();
}

void ActivityWindow::CopyButton_Action()
{
    QGuiApplication::clipboard()->setText(clipboardText());
    QToolTip::showText(QCursor::pos() + QPoint(0, 20),
                       tr("Log data copied to the clipboad"));
}

void ActivityWindow::ClearButton_Action()
{
    m_log.clear();
}

void ActivityWindow::SaveButton_Action()
{
    FileDialogRequest request;
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.prompt = tr("Save Activity Log As");
    request.title = tr("Save Activity Log");
    request.filter = tr("Text files (*.txt);;All files (*)");
    request.suggestedName = tr("Activity Log.txt");
    request.suffix = QStringLiteral("txt");
    m_dialogs->saveFileName(this, request, [this](const QString &path) {
        if (!path.isEmpty())
            saveTo(path);
    });
}

void ActivityWindow::saveTo(const QString &path)
{
    // The lines as Copy gives them, with the line ends of a text file on this system.
    QString text = clipboardText();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        m_dialogs->alert(this, tr("The Activity Log could not be saved to %1: %2")
                                   .arg(path, file.errorString()));
}

QSize ActivityWindow::minimumSizeHint() const
{
    // The row of buttons side by side (laid out below), and a few lines of the log.
    const Grid &g = m_grid;
    const int buttons = (SaveButton ? g(360) : g(270)) + g(10) + g(105);
    return {buttons, g(76) + 3 * ActivityTextArea->fontMetrics().lineSpacing() + g(10)};
}

void ActivityWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The text area follows all four edges; the buttons keep their distance from the bottom.
    const Grid &g = m_grid;
    const int w = width();
    const int h = height();
    ActivityTextArea->setGeometry(g(25), g(13), qMax(0, w - g(50)), qMax(0, h - g(76)));
    const int buttonTop = h - g(42);
    ClearButton->setGeometry(g(14), buttonTop, g(80), g(20));
    CopyButton->setGeometry(g(119), buttonTop, g(151), g(20));
    if (SaveButton)
        SaveButton->setGeometry(g(280), buttonTop, g(80), g(20));
    CloseButton->setGeometry(w - g(105), buttonTop, g(80), g(20));
}

void ActivityWindow::closeEvent(QCloseEvent *event)
{
    emit closing();
    QWidget::closeEvent(event);
}

} // namespace travin
