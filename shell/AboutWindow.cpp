#include "AboutWindow.h"

#include "AccessibleNames.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "FocusRing.h"
#include "Grid.h"

#include <QDesktopServices>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

namespace travin {

namespace {

QLabel *makeLabel(const Grid &grid, QWidget *parent, const char *name, int top)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    grid.place(label, 11, top, 445, 26);
    label->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    label->setFont(font);
    return label;
}

} // namespace

AboutWindow::AboutWindow(const Clock &clock, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(tr("About Travin 3"));
    setAttribute(Qt::WA_DeleteOnClose);
    const Grid grid(font());
    setFixedSize(grid.size(476, 168));

    PushButton1 = new QPushButton(tr("Close"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    grid.place(PushButton1, 383, 128, 80, 27);
    PushButton1->setDefault(true);
    VisitWebsiteButton = new QPushButton(tr("Visit Website"), this);
    VisitWebsiteButton->setObjectName(QStringLiteral("VisitWebsiteButton"));
    grid.place(VisitWebsiteButton, 11, 128, 141, 27);
    QFont underlined = VisitWebsiteButton->font();
    underlined.setUnderline(true);
    VisitWebsiteButton->setFont(underlined);
    AboutLabelVersion = makeLabel(grid, this, "AboutLabelVersion", 11);
    AboutLabelCopyright = makeLabel(grid, this, "AboutLabelCopyright", 34);
    AboutLabelBuild = makeLabel(grid, this, "AboutLabelBuild", 56);

    const BuildInfo &build = buildInfo();
    const QLocale locale;
    AboutLabelVersion->setText(tr("Travin 2018 Version %1.%2.%3")
                                   .arg(build.major).arg(build.minor).arg(build.build));
    AboutLabelCopyright->setText(tr("Copyright \u00A9 2018-%1 The Travin Developers")
                                     .arg(clock.now().date().year()));
    AboutLabelBuild->setText(tr("Built on %1 %2( Build %3)")
                                 .arg(locale.toString(build.builtAt.date(), QLocale::ShortFormat),
                                      locale.toString(build.builtAt.time(), QLocale::ShortFormat))
                                 .arg(build.build));

    connect(PushButton1, &QPushButton::clicked, this, &QWidget::close);
    auto *closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    showFocusRing(this);
    connect(VisitWebsiteButton, &QPushButton::clicked, this, &AboutWindow::VisitWebsiteButton_Action);
    nameControls(this);
}

void AboutWindow::VisitWebsiteButton_Action()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kProductWebPage)));
}

} // namespace travin
