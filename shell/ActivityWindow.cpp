#include "ActivityWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QToolTip>

namespace travin {

ActivityWindow::ActivityWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("Activity"));
    setWindowTitle(QStringLiteral("Activity Log"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(600, 400);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    ActivityTextArea = new QPlainTextEdit(this);
    ActivityTextArea->setObjectName(QStringLiteral("ActivityTextArea"));
    ActivityTextArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ActivityTextArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ActivityTextArea->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A day of polling is some 170,000 lines: no undo history is kept for them.
    ActivityTextArea->setUndoRedoEnabled(false);

    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    ClearButton = new QPushButton(QStringLiteral("Clear"), this);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    CopyButton = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    setTabOrder(ActivityTextArea, CloseButton);
    setTabOrder(CloseButton, ClearButton);
    setTabOrder(ClearButton, CopyButton);

    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ClearButton, &QPushButton::clicked, this, &ActivityWindow::ClearButton_Action);
    connect(CopyButton, &QPushButton::clicked, this, &ActivityWindow::CopyButton_Action);
    // Copy is the window's cancel button: Escape activates it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, CopyButton, &QPushButton::click);
}

void ActivityWindow::appendLine(const QString &line)
{
    ActivityTextArea->appendPlainText(line);
    QScrollBar *bar = ActivityTextArea->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString ActivityWindow::text() const
{
    return ActivityTextArea->toPlainText();
}

QString ActivityWindow::clipboardText() const
{
    QString all = text();
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    all.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // Every logged line ends in a carriage return, the last one too.
    if (!all.isEmpty() && !all.endsWith(QLatin1Char('\r')))
        all.append(QLatin1Char('\r'));
    return all;
}

void ActivityWindow::CopyButton_Action()
{
    QGuiApplication::clipboard()->setText(clipboardText());
    QToolTip::showText(QCursor::pos() + QPoint(0, 20),
                       QStringLiteral("Log data copied to the clipboad"));
}

void ActivityWindow::ClearButton_Action()
{
    ActivityTextArea->clear();
}

void ActivityWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The text area follows all four edges; the buttons keep their distance from the bottom.
    const int w = width();
    const int h = height();
    ActivityTextArea->setGeometry(25, 13, qMax(0, w - 50), qMax(0, h - 76));
    const int buttonTop = h - 42;
    ClearButton->setGeometry(14, buttonTop, 80, 20);
    CopyButton->setGeometry(119, buttonTop, 151, 20);
    CloseButton->setGeometry(w - 105, buttonTop, 80, 20);
}

void ActivityWindow::closeEvent(QCloseEvent *event)
{
    emit closing();
    QWidget::closeEvent(event);
}

} // namespace travin
