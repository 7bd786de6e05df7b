#include "HelpBoxes.h"

#include "AccessibleNames.h"
#include "FocusRing.h"
#include "Grid.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace travin {

namespace {

QMessageBox *box(QWidget *parent, const char *name, const QString &title)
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

HelpGuide::HelpGuide(const QString &readme, const QString &journal, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("HelpGuide"));
    setWindowTitle(tr("Travin 3 Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    const Grid grid(font());
    resize(grid.size(520, 560));

    Text = new QTextBrowser(this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setOpenLinks(false);
    Text->setHtml(guideText(readme, journal));
    Text->setAccessibleName(tr("Travin 3 Help"));
    ReadmeButton = new QPushButton(tr("Open README"), this);
    ReadmeButton->setObjectName(QStringLiteral("ReadmeButton"));
    ReadmeButton->setToolTip(QDir::toNativeSeparators(readme));
    CloseButton = new QPushButton(tr("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ReadmeButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addLayout(buttons);

    connect(ReadmeButton, &QPushButton::clicked, this, &HelpGuide::readmeRequested);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    auto *closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    // Read from the top, with the keys, as soon as it opens.
    Text->setFocus();
    showFocusRing(this);
    nameControls(this);
}

QString HelpGuide::guideText(const QString &readme, const QString &journal)
{
    const QString where = journal.isEmpty()
                              ? tr("<p>This run keeps its log on screen only.</p>")
                              : tr("<p>Every line is also kept in a file, one a run: <b>%1</b>.</p>")
                                    .arg(QDir::toNativeSeparators(journal).toHtmlEscaped());
    return tr("<h2>Travin 3 Help</h2>"
              "<h3>Connecting</h3>"
              "<p>Switch the Q7 on in its remote-control mode and plug its serial adapter in. Pick its port "
              "in the list at the bottom of the panel and press <b>Connect</b>. The panel sends K (both "
              "outputs off) and then asks the unit for its status every two seconds; the status line "
              "says whether it is connected. If the unit does not answer for five seconds, the panel "
              "disconnects and says so.</p>"
              "<h3>OFF</h3>"
              "<p><b>OFF</b> (the red button, or <b>Escape</b> in any window of the program) turns both "
              "outputs off at once. Disconnect, Quit and closing the panel leave the unit off too.</p>"
              "<h3>Keys</h3>"
              "<p><b>Tab</b> and <b>Shift+Tab</b> go to the next and the previous control. <b>Space</b> or "
              "<b>Return</b> presses the button that has the focus. The arrows move a slider one step, "
              "<b>Page Up</b> and <b>Page Down</b> five. <b>F10</b> opens the menus. Help &gt; Keys lists "
              "every key.</p>"
              "<h3>Sessions</h3>"
              "<p><b>Record</b> writes every command sent to the unit into a session file, with the time "
              "between them; <b>Pause</b> and <b>Stop</b> pause and end the recording. <b>File &gt; Session "
              "Player</b> (Ctrl+S) loads a session and plays it to the connected unit as it was recorded; "
              "Stop ends a replay and sends K.</p>"
              "<h3>The Activity Log</h3>"
              "<p><b>View &gt; Activity Window</b> (Ctrl+A) shows every line sent and received and every "
              "event, with the date and time.</p>%1"
              "<h3>More</h3>"
              "<p>The full guide is the README: <b>%2</b> (<b>Open README</b> below).</p>")
        .arg(where, QDir::toNativeSeparators(readme).toHtmlEscaped());
}

QString HelpBoxes::keysText()
{
    return tr("<h3>Keys</h3>"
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

QMessageBox *HelpBoxes::keys(QWidget *parent)
{
    QMessageBox *keys = box(parent, "KeysBox", tr("Keys"));
    keys->setText(keysText());
    keys->setStandardButtons(QMessageBox::Close);
    return keys;
}

QMessageBox *HelpBoxes::aboutQt(QWidget *parent)
{
    QMessageBox *about = box(parent, "AboutQt", tr("About Qt"));
    about->setIconPixmap(QPixmap(QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png")));
    about->setText(tr("<h3>About Qt</h3><p>Travin 3 is built with Qt %1 and runs with Qt %2.</p>")
                       .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
    about->setInformativeText(
        tr("<p>Qt is a C++ toolkit for cross-platform application development, available under "
           "commercial and open source licences. See <a href=\"https://www.qt.io/\">qt.io</a>.</p>"));
    return about;
}

QUrl HelpBoxes::helpUrl()
{
    // Installed beside the program; run from the build tree, the source tree's copy.
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/" TRAVIN_DOC_FROM_BIN "/README.md");
    return QUrl::fromLocalFile(QFileInfo::exists(installed) ? QDir::cleanPath(installed)
                                                            : QStringLiteral(TRAVIN_SOURCE_README));
}

} // namespace travin
