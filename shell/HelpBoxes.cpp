#include "HelpBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace travin {

// The texts stay in the main window's translation context: the window's Help menu shows them.

QString keysText()
{
    return QCoreApplication::translate(
        "travin::MainWindow",
        "<h3>Keys</h3>"
        "<p><b>Escape</b>: OFF, in any window of the program; then it closes what it usually closes.</p>"
        "<p><b>Right</b>, <b>Up</b> / <b>Left</b>, <b>Down</b>: a slider one step up or down. "
        "<b>Page Up</b> / <b>Page Down</b>: five steps. <b>Home</b>: to its lowest. "
        "A level (Channel A or B) moves one step for each press, however long the key is held, "
        "and not to its highest with <b>End</b>.</p>"
        "<p><b>Tab</b> / <b>Shift+Tab</b>: the next or previous control. "
        "<b>Space</b> or <b>Return</b>: press the button that has the focus.</p>"
        "<p><b>F10</b>: the menus. <b>Ctrl+S</b>: Session Player. <b>Ctrl+A</b>: Activity Window. "
        "<b>Ctrl+Shift+A</b>: select the whole log, <b>Ctrl+C</b>: copy it. <b>Ctrl+W</b>: close a window. "
        "<b>Ctrl+H</b>: About Travin 3. <b>F1</b>: Travin 3 Help. <b>Ctrl+Q</b>: Quit.</p>");
}

QUrl helpUrl()
{
    // Installed beside the program; run from the build tree, the source tree's copy.
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/" TRAVIN_DOC_FROM_BIN "/README.md");
    return QUrl::fromLocalFile(QFileInfo::exists(installed) ? QDir::cleanPath(installed)
                                                            : QStringLiteral(TRAVIN_SOURCE_README));
}

namespace {

QMessageBox *freeBox(QWidget *parent, const char *name, const QString &title)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::RichText);
    return box;
}

} // namespace

QMessageBox *makeKeysBox(QWidget *parent)
{
    QMessageBox *box = freeBox(parent, "KeysBox", QCoreApplication::translate("travin::MainWindow", "Keys"));
    box->setText(keysText());
    box->setStandardButtons(QMessageBox::Close);
    return box;
}

QMessageBox *makeAboutQtBox(QWidget *parent)
{
    QMessageBox *box = freeBox(parent, "AboutQt", QCoreApplication::translate("travin::MainWindow", "About Qt"));
    box->setIconPixmap(QPixmap(QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png")));
    box->setText(QCoreApplication::translate("travin::MainWindow",
                                             "<h3>About Qt</h3><p>Travin 3 is built with Qt %1 and runs with Qt %2.</p>")
                     .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
    box->setInformativeText(QCoreApplication::translate(
        "travin::MainWindow",
        "<p>Qt is a C++ toolkit for cross-platform application development, available under "
        "commercial and open source licences. See <a href=\"https://www.qt.io/\">qt.io</a>.</p>"));
    return box;
}

} // namespace travin
