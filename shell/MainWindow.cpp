#include "MainWindow.h"

#include "AboutWindow.h"
#include "AccessibleNames.h"
#include "Announcer.h"
#include "ActTracker.h"
#include "ActivityWindow.h"
#include "Battery.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "Commands.h"
#include "Dialogs.h"
#include "FitLabel.h"
#include "FocusRing.h"
#include "Grid.h"
#include "HelpBoxes.h"
#include "LevelSlider.h"
#include "MenuBar1.h"
#include "ModeTable.h"
#include "Pictures.h"
#include "Placement.h"
#include "PlainText.h"
#include "PopupMenu.h"
#include "SessionFile.h"
#include "Settings.h"
#include "SessionPlayer.h"
#include "HexShow.h"
#include "StatusReply.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace travin {

namespace {

const QString kLiveStyle =
    QStringLiteral("QLineEdit { color: white; background: black; border: 1px solid gray; }");
// A value the unit may no longer be at: greyed, so it does not read as live.
const QString kLastKnownStyle =
    QStringLiteral("QLineEdit { color: rgb(128, 128, 128); background: black; border: 1px solid gray; }");

// Positions are given from the window's content area; children of a group box are
// placed relative to it.
void place(const Grid &grid, QWidget *widget, int left, int top, int width, int height)
{
    QWidget *parent = widget->parentWidget();
    const QPoint origin = qobject_cast<QGroupBox *>(parent) ? parent->pos() : QPoint();
    widget->setGeometry(grid.rect(left, top, width, height).translated(-origin));
}

QFont levelFont(int pixels)
{
    QFont font(QStringLiteral("Impact"));
    if (!QFontDatabase::families().contains(QStringLiteral("Impact"))) {
        // A bold condensed face stands in where Impact is not installed.
        font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                          QStringLiteral("Arial Narrow"), QStringLiteral("DejaVu Sans")});
        font.setBold(true);
        font.setStretch(QFont::Condensed);
    }
    // The window is laid out in points taken 1:1 as device-independent pixels; so is the
    // text, on the same grid as the rest.
    font.setPixelSize(pixels);
    return font;
}

QFont smallFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

// Makes the label's font as large as it is, or smaller, so that each text reads whole
// in the label's fixed width, whatever font the desktop gives.
void fitFont(QLabel *label, const QStringList &texts)
{
    QFont font = label->font();
    const int room = label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
    const auto widest = [&texts](const QFont &f) {
        const QFontMetrics metrics(f);
        int width = 0;
        for (const QString &text : texts)
            width = std::max({width, metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1});
        return width;
    };
    while (widest(font) > room) {
        if (font.pointSizeF() > 6)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        else if (font.pixelSize() > 8)
            font.setPixelSize(font.pixelSize() - 1);
        else
            break;
    }
    label->setFont(font);
}

// Most replies repeat what a display already shows, and laying its text out again costs
// more than all the rest of a reply. A display is left alone only when setText would
// change nothing: same text, nothing selected, the cursor at the end.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() == text && !field->hasSelectedText() && field->cursorPosition() == text.size())
        return;
    field->setText(text);
}

bool isMenuShortcut(const QMenuBar &bar, const QKeyEvent &key)
{
    const QKeySequence pressed(key.keyCombination());
    const auto actions = bar.findChildren<QAction *>();
    for (const QAction *action : actions) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
            return true;
    }
    return false;
}

} // namespace

MainWindow::MainWindow(const Seams &seams, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
    , m_core(*seams.ports, *seams.clock, seams.journal)
    , m_seams(seams)
    , m_grid(font())
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(tr("Travin 3"));
    installAccessibleInterfaces();

    MenuBar = new MenuBar1(this);
    setMenuBar(MenuBar);
    connect(MenuBar->FileSessionPlayer, &QAction::triggered, this, [this] { FileSessionPlayer(); });
    connect(MenuBar->FileQuit, &QAction::triggered, this, &MainWindow::quitProgram);
    connect(MenuBar->HelpABout, &QAction::triggered, this, [this] { HelpABout(); });
    connect(MenuBar->ViewActivity, &QAction::triggered, this, [this] { ViewActivity(); });
    connect(MenuBar->HelpContents, &QAction::triggered, this, [this] { HelpContents(); });
    connect(MenuBar->HelpAboutQt, &QAction::triggered, this, [this] { HelpAboutQt(); });
    connect(MenuBar->HelpKeys, &QAction::triggered, this, [this] { HelpKeys(); });
    // F10 opens the first menu, as on other desktops; the arrows go on from there.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("MenuShortcut"));
    connect(menuKey, &QShortcut::activated, this, [this] {
        MenuBar->setActiveAction(MenuBar->actions().value(0));
    });
    const auto menus = MenuBar->findChildren<QMenu *>();
    for (QMenu *menu : menus)
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::EnableMenuItems);

    createControls();
    // Every press, key and wheel notch in the program is an act of the user's, and Escape
    // anywhere is OFF: the tracker sees them all before any window does.
    m_actTracker = std::make_unique<ActTracker>(m_core, *BevelButton1, [this] { BevelButton1_Action(); }, MenuBar);
    m_core.setActSource(m_actTracker.get());
    // The Activity window shows the log from its first line on.
    connect(&m_core, &SessionCore::logging, this, &MainWindow::Activity);
    connect(&m_core, &SessionCore::sessionFileAlert, this, &MainWindow::alertSessionFile);
    connect(&m_recorder, &SessionRecorder::changed, this, &MainWindow::showRecorder);
    open();

    // For screen readers: the C and D sliders read the caption of their parameter as it
    // changes with the mode; the rest take the captions a sighted user reads.
    CLabel->setBuddy(chC_Slider);
    DLabel->setBuddy(chD_Slider);
    // On Linux Qt names a combo box by the item it shows; its caption reaches a screen
    // reader as the label it is the buddy of (or the title of its group box).
    Label1->setBuddy(map);
    auto *portCaption = new QLabel(tr("Serial port"), serialportlist->parentWidget());
    portCaption->setObjectName(QStringLiteral("SerialPortCaption"));
    portCaption->hide();
    portCaption->setBuddy(serialportlist);
    ChA_Display->setAccessibleName(tr("Channel A level"));
    ChB_Display->setAccessibleName(tr("Channel B level"));
    nameControls(this, {{QStringLiteral("Battery"), tr("Battery")}});
}

MainWindow::~MainWindow()
{
    m_core.setActSource(nullptr);
    m_actTracker.reset();
    // The core ends after the window's body: nothing it says then is for this window.
    QObject::disconnect(&m_core, nullptr, this, nullptr);
    QObject::disconnect(&m_recorder, nullptr, this, nullptr);
}

void MainWindow::createControls()
{
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("contentArea"));
    area->setFixedSize(m_grid.size(426, 548));
    setCentralWidget(area);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const Grid &grid = m_grid;
    const QFont displayFont = levelFont(grid(25));
    auto groupBox = [area, &grid](const char *name, const QString &title, int l, int t, int w, int h) {
        auto *box = new QGroupBox(title, area);
        box->setObjectName(QLatin1String(name));
        place(grid, box, l, t, w, h);
        return box;
    };
    auto comboBox = [&grid](QWidget *parent, const char *name, int l, int t, int w, int h) {
        auto *combo = new PopupMenu(parent);
        combo->setObjectName(QLatin1String(name));
        place(grid, combo, l, t, w, h);
        return combo;
    };
    // The same rules of motion for all four; only a level slider also refuses End.
    auto slider = [&grid](LevelSlider::Kind kind, QWidget *parent, const char *name, int l, int t, int min,
                          int max, int value) {
        auto *s = new LevelSlider(kind, parent);
        s->setObjectName(QLatin1String(name));
        place(grid, s, l, t, 272, 23);
        s->setRange(min, max);
        s->setValue(value);
        s->setSingleStep(1);
        s->setPageStep(5);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(5);
        s->setEnabled(false);
        return s;
    };
    auto display = [&displayFont, &grid](QWidget *parent, const char *name, int l, int t, int w, int h,
                                         const QString &text, const QString &cue) {
        auto *field = new QLineEdit(text, parent);
        field->setObjectName(QLatin1String(name));
        place(grid, field, l, t, w, h);
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(displayFont);
        field->setPlaceholderText(cue);
        return field;
    };
    auto label = [&grid](QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h) {
        auto *lbl = new QLabel(text, parent);
        lbl->setObjectName(QLatin1String(name));
        place(grid, lbl, l, t, w, h);
        return lbl;
    };
    auto button = [&grid](QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        place(grid, b, l, t, w, h);
        return b;
    };

    PowerGroup = groupBox("PowerGroup", tr("Power"), 18, 375, 129, 67);
    power = comboBox(PowerGroup, "power", 24, 405, 71, 20);
    power->setEnabled(false);
    // In the content area, not the group box, so that it reads as "Map", not "Power".
    map = comboBox(area, "map", 98, 405, 41, 20);
    map->setEnabled(false);

    ChannelBGroup = groupBox("ChannelBGroup", tr("Channel B Level"), 16, 75, 390, 69);
    ChB_Slider = slider(LevelSlider::Kind::Level, ChannelBGroup, "ChB_Slider", 36, 105, 0, 100, 0);
    ChB_Display = display(ChannelBGroup, "ChB_Display", 325, 97, 74, 41, QStringLiteral("99%"), levelText(0));

    GroupBox4 = groupBox("GroupBox4", tr("Program Mode"), 159, 375, 249, 67);
    mode = comboBox(GroupBox4, "mode", 169, 405, 229, 20);
    mode->setEnabled(false);

    ChannelAGroup = groupBox("ChannelAGroup", tr("Channel A Level"), 16, 5, 392, 69);
    ChannelAGroup->stackUnder(ChannelBGroup); // read before B, as it is seen
    ChA_Slider = slider(LevelSlider::Kind::Level, ChannelAGroup, "ChA_Slider", 36, 40, 0, 100, 0);
    ChA_Display = display(ChannelAGroup, "ChA_Display", 325, 28, 74, 41, QStringLiteral("99%"), levelText(0));

    GroupBox2 = groupBox("GroupBox2", tr("Q7 Connection"), 18, 444, 388, 65);
    GroupBox2->setToolTip(tr("This is the connection to your Q7"));
    serialportlist = comboBox(area, "serialportlist", 28, 475, 227, 20);
    OpenSerial = button(GroupBox2, "OpenSerial", tr("Connect"), 267, 476, 128, 20);
    OpenSerial->setToolTip(
        tr("Click this button to connect via the selected connection to your Q7. Is you Q7 in Travin Mode????"));

    // The port and both timers belong to the link; the window keeps the design's names.
    serial1 = m_link.channel().port();
    serial1->setObjectName(QStringLiteral("serial1"));

    BevelButton1 = button(area, "BevelButton1", tr("OFF"), 20, 150, 205, 62);
    BevelButton1->setIcon(Pictures::instance().cancel());
    BevelButton1->setIconSize(grid.size(32, 32));
    BevelButton1->setFocusPolicy(Qt::NoFocus);
    // No window of the panel's own opens over it.
    m_seams.dialogs->keepUncovered(BevelButton1);
    BevelButton1->setToolTip(tr("Turn both Q7 outputs off (Escape, in any window of the program)"));
    BevelButton1->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(255, 128, 128); color: black; border: 1px solid rgb(160, 64, 64);"
        " border-radius: %1px; font-weight: bold; font-size: %2px; }"
        "QPushButton:pressed { background-color: rgb(230, 100, 100); }").arg(grid(6)).arg(grid(18)));

    auto *separator = new QFrame(area);
    separator->setObjectName(QStringLiteral("Separator1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    place(grid, separator, -1, 513, 430, 9);
    Separator1 = separator;

    // Says what became of the link in as many words as it takes, in a smaller font if need be.
    status = new FitLabel(tr("Local Status"), area);
    status->setObjectName(QStringLiteral("status"));
    place(grid, status, 207, 521, 196, 19);
    // Right-aligned, so the unit's version, shown over the left part of the strip, never
    // covers the connection state.
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VersionStatus = label(area, "VersionStatus", tr("Version ???"), 235, 521, 83, 19);
    // The version is the unit's own text.
    VersionStatus->setTextFormat(Qt::PlainText);
    VersionStatus->hide();

    AutoPoll = m_link.channel().pollTimer();
    AutoPoll->setObjectName(QStringLiteral("AutoPoll"));

    CHC_Groupbox = groupBox("CHC_Groupbox", QString(), 17, 224, 390, 69);
    ChC_Display = display(CHC_Groupbox, "ChC_Display", 321, 239, 74, 40, QStringLiteral("50"), QString());
    CLabel = label(CHC_Groupbox, "CLabel", QStringLiteral("CLabel"), 119, 234, 100, 20);
    chC_Slider = slider(LevelSlider::Kind::Parameter, CHC_Groupbox, "chC_Slider", 31, 263, 2, 98, 50);
    // The end labels stand at the ends of the slider, with the free room beside them for
    // a wide font: clow reads from the left end, Chigh up to the right one.
    Chigh = label(CHC_Groupbox, "Chigh", QStringLiteral("cHigh"), 243, 233, 60, 20);
    clow = label(CHC_Groupbox, "clow", QStringLiteral("Clow"), 30, 233, 60, 20);

    ChD_groupbox = groupBox("ChD_groupbox", QString(), 16, 305, 390, 69);
    DLabel = label(ChD_groupbox, "DLabel", QStringLiteral("DLabel"), 118, 315, 100, 20);
    ChD_Display = display(ChD_groupbox, "ChD_Display", 321, 318, 74, 40, QStringLiteral("50"), levelText(0));
    chD_Slider = slider(LevelSlider::Kind::Parameter, ChD_groupbox, "chD_Slider", 30, 339, 2, 98, 50);
    Dhigh = label(ChD_groupbox, "Dhigh", QStringLiteral("DHigh"), 242, 314, 60, 20);
    Dlow = label(ChD_groupbox, "Dlow", QStringLiteral("DLow"), 30, 314, 60, 20);
    for (QLabel *end : {Chigh, clow, Dhigh, Dlow})
        end->setFont(smallFont(end->font()));
    Chigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Dhigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Label1 = label(area, "Label1", tr("Map"), 100, 373, 59, 20);
    Label1->setEnabled(false);

    TimeOutCounter = m_link.channel().timeOutTimer();
    TimeOutCounter->setObjectName(QStringLiteral("TimeOutCounter"));

    RecordButton = button(area, "RecordButton", tr("Record"), 237, 156, 80, 20);
    RecordButton->setEnabled(false);
    RecordButton->setToolTip(tr("Record the Session"));
    StopButton = button(area, "StopButton", tr("Stop"), 237, 188, 80, 20);
    StopButton->setEnabled(false);
    PauseButton = button(area, "PauseButton", tr("Pause"), 329, 156, 77, 54);
    PauseButton->setEnabled(false);

    RecordStatus = label(area, "RecordStatus", QString(), 124, 521, 83, 19);
    QFont bold = RecordStatus->font();
    bold.setBold(true);
    RecordStatus->setFont(bold);
    fitFont(RecordStatus, SessionRecorder::statusTexts());
    RecordStatus->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));

    Battery = label(area, "Battery", QString(), 20, 522, 42, 22);
    Battery->setAttribute(Qt::WA_TranslucentBackground);
    m_announcer = new Announcer(area);

    // Tab walks the panel as it reads, top to bottom and left to right; Record and Stop,
    // one above the other, come before the tall Pause beside them. The level displays
    // only show (a click may still select their text), and OFF takes no focus: Escape is
    // OFF from the keyboard.
    for (QLineEdit *field : {ChA_Display, ChB_Display, ChC_Display, ChD_Display})
        field->setFocusPolicy(Qt::ClickFocus);
    QWidget *const tabChain[] = {ChA_Slider, ChB_Slider, RecordButton, StopButton, PauseButton, chC_Slider,
                                 chD_Slider, power, map, mode, serialportlist, OpenSerial};
    for (size_t i = 1; i < std::size(tabChain); ++i)
        setTabOrder(tabChain[i - 1], tabChain[i]);
    showFocusRing(this);

    // Handlers are attached as the controls are made, so changes made from code raise them.
    connect(power, &QComboBox::currentIndexChanged, this, &MainWindow::power_Change);
    connect(map, &QComboBox::currentIndexChanged, this, &MainWindow::map_Change);
    connect(mode, &QComboBox::currentIndexChanged, this, &MainWindow::mode_Change);
    connect(ChA_Slider, &QSlider::valueChanged, this, &MainWindow::ChA_Slider_ValueChanged);
    connect(ChB_Slider, &QSlider::valueChanged, this, &MainWindow::ChB_Slider_ValueChanged);
    connect(chC_Slider, &QSlider::valueChanged, this, &MainWindow::chC_Slider_ValueChanged);
    connect(chD_Slider, &QSlider::valueChanged, this, &MainWindow::chD_Slider_ValueChanged);
    // OFF acts when the button goes down, not when it comes up: nothing can undo or delay it.
    connect(BevelButton1, &QPushButton::pressed, this, &MainWindow::BevelButton1_Action);
    connect(OpenSerial, &QPushButton::clicked, this, &MainWindow::OpenSerial_Action);
    // The link decides; the window shows and asks.
    connect(&m_link, &LinkController::stateChanged, this, &MainWindow::showLink);
    connect(&m_link, &LinkController::statusChanged, this, &MainWindow::showStatus);
    connect(&m_link, &LinkController::portsListed, this, &MainWindow::showPorts);
    connect(&m_link, &LinkController::pieceArrived, this, &MainWindow::serial1_DataAvailable);
    connect(&m_link, &LinkController::lineArrived, this, &MainWindow::serial1_LineAvailable);
    connect(&m_link, &LinkController::bufferDropped, this, [this] { buffer.clear(); });
    connect(&m_link, &LinkController::offStarted, this, &MainWindow::settleControls);
    connect(&m_link, &LinkController::openFailed, this,
            [this](const QString &message) { dialogs().stopAlert(this, message); });
    connect(&m_link, &LinkController::noPorts, this,
            [this] { dialogs().stopAlert(this, tr("No Serial Port Detected.")); });
    connect(&m_link, &LinkController::linkLost, this, [this](const QString &message) { dialogs().alert(this, message); });
    connect(&m_link, &LinkController::stallReported, this,
            [this](const QString &message) { dialogs().alert(this, message); });
    connect(serialportlist, &QComboBox::currentIndexChanged, this, [this](int row) { m_link.pickRow(row); });
    connect(&m_link, &LinkController::portChosen, this, &MainWindow::rememberPort);
    connect(RecordButton, &QPushButton::clicked, this, &MainWindow::RecordButton_Action);
    connect(StopButton, &QPushButton::clicked, this, &MainWindow::StopButton_Action);
    connect(PauseButton, &QPushButton::clicked, this, &MainWindow::PauseButton_Action);
    for (QWidget *w : {static_cast<QWidget *>(ChA_Display), static_cast<QWidget *>(chC_Slider),
                       static_cast<QWidget *>(chD_Slider)})
        w->installEventFilter(this);
    // The read-only level displays are line edits, which claim Ctrl+A and other keys for
    // themselves; the menus' shortcuts must work whatever has the focus.
    for (QLineEdit *field : {ChA_Display, ChB_Display, ChC_Display, ChD_Display})
        field->installEventFilter(this);
    // Return presses the button that has the focus, as Space does, and once however long
    // it is held.
    for (QPushButton *b : {OpenSerial, RecordButton, StopButton, PauseButton}) {
        b->setAutoDefault(true);
        b->installEventFilter(this);
    }
    showLevelsLive(true);
}

void MainWindow::open()
{
    QGuiApplication::setQuitOnLastWindowClosed(true);

    m_core.setNosend(true);
    ChA_Slider->setValue(0);
    ChA_Display->setText(QStringLiteral("???"));
    ChannelAGroup->setTitle(ChannelALabel);

    m_core.setNosend(true);
    ChB_Slider->setValue(0);
    ChB_Display->setText(QStringLiteral("???"));
    ChannelBGroup->setTitle(ChannelBLabel);

    m_core.setNosend(true);
    chC_Slider->setValue(50);
    ChC_Display->setText(QStringLiteral("???"));

    m_core.setNosend(true);
    chD_Slider->setValue(50);
    ChD_Display->setText(QStringLiteral("???"));

    mode->addItems(modeNames());
    power->addItems({tr("Low"), tr("High")});
    power->setCurrentIndex(0);

    m_core.setNosend(true);
    mode->setCurrentIndex(0);
    Update_mode(0);

    log(QStringLiteral("***************************"));

    m_link.listPorts();

    const BuildInfo &build = buildInfo();
    log(QStringLiteral("Travin 3 Version %1.%2.%3").arg(build.major).arg(build.minor).arg(build.build));
    const QLocale locale;
    log(QStringLiteral("Built on %1 %2").arg(locale.toString(build.builtAt.date(), QLocale::ShortFormat),
                                              locale.toString(build.builtAt.time(), QLocale::ShortFormat)));

    for (QLineEdit *field : {ChA_Display, ChB_Display, ChC_Display, ChD_Display}) {
        QFont font = field->font();
        font.setPixelSize(m_grid(25));
        field->setFont(font);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    letGo();
    event->accept();
    QCoreApplication::exit(0);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QPushButton *>(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            return true;
    }
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit *>(watched)
        && isMenuShortcut(*MenuBar, *static_cast<QKeyEvent *>(event))) {
        event->ignore(); // not taken here: the menu's shortcut runs
        return true;
    }
    if (event->type() == QEvent::FocusIn
        && (watched == ChA_Display || watched == chC_Slider || watched == chD_Slider)
        && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason) {
        // ChA_Display_GotFocus, chC_Slider_GotFocus, chD_Slider_GotFocus: a click does
        // not leave the keyboard here, where an arrow key would then move a value the user
        // is not looking at; the window takes the focus back once the change has finished.
        // Tab brings the focus on purpose, framed, and it stays.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
    return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::Clean(const QString &text)
{
    return travin::Clean(text);
}

QString MainWindow::HexShow(const QString &text)
{
    return travin::HexShow(text);
}

ActivityWindow *MainWindow::Activity()
{
    if (!m_activity) {
        m_activity = new ActivityWindow(activityLog(), this, m_seams.dialogs);
        rememberGeometry(m_activity, QStringLiteral("ActivityLog"));
        moveClearOnShow(m_activity, BevelButton1);
        connect(m_activity, &ActivityWindow::closing, this, [this] {
            MenuBar->ViewActivity->setChecked(false);
            // The closed window is deleted later; from now on lines go to the next one.
            m_activity = nullptr;
            activityLog().clear();
        });
    }
    return m_activity;
}

// The Activity Log and the journal stay in English in every language: they are a record
// that support, the tests and the journal's readers compare word for word.
void MainWindow::log(const QString &message)
{
    m_core.log(message);
}

void MainWindow::OpenSerial_Action()
{
    // The button reads Disconnect exactly while the link is open.
    if (LocalConnection) {
        disconnect();
        return;
    }
    m_link.open(serialportlist->currentIndex());
}

void MainWindow::fitStatusBesideVersion()
{
    // The version lies over the left part of the status line: a long status (the
    // watchdog's, a lost link's) is fitted into the rest rather than drawn under it.
    int covered = 0;
    if (VersionStatus->isVisible()) {
        const int versionEnd = VersionStatus->x() + VersionStatus->contentsRect().left()
                               + VersionStatus->fontMetrics().horizontalAdvance(VersionStatus->text());
        covered = versionEnd + VersionStatus->fontMetrics().averageCharWidth() - status->x();
    }
    status->setContentsMargins(qMax(0, covered), 0, 0, 0);
}

void MainWindow::showLink()
{
    const bool open = m_link.state() == LinkController::State::Open;
    if (!open) {
        Battery->hide();
        VersionStatus->hide();
        fitStatusBesideVersion();
        // Until the next reply the displays show where the unit was, not where it is.
        showLevelsLive(false);
    }
    buffer.clear();
    for (QWidget *w : std::initializer_list<QWidget *>{power, mode, ChA_Slider, ChB_Slider, chC_Slider,
                                                       chD_Slider})
        w->setEnabled(open);
    if (open)
        setSessionPlayerMenuFlag(true);
    OpenSerial->setText(open ? tr("Disconnect") : tr("Connect"));
    OpenSerial->setToolTip(open ? tr("Click this button to disconnect from your Q7")
                                : tr("Click this button to connect via the selected connection to your Q7. "
                                     "Is you Q7 in Travin Mode????"));
    showPorts();
}

void MainWindow::showPorts()
{
    const QList<PortInfo> &now = m_link.ports();
    const bool open = m_link.state() == LinkController::State::Open;
    // While connected the list stays as it was at the connect.
    if (!open) {
        const QSignalBlocker quiet(serialportlist);
        serialportlist->clear();
        for (int i = 0; i < now.size(); ++i) {
            serialportlist->addItem(now[i].name);
            serialportlist->setItemData(i, plainToolTip(now[i].toolTip), Qt::ToolTipRole);
        }
        // The picked port stays picked while it is gone; nothing else takes its place.
        const QString missing = m_link.missingPort();
        if (!missing.isEmpty()) {
            serialportlist->addItem(tr("%1 (missing)").arg(missing));
            serialportlist->setItemData(int(now.size()),
                                        plainToolTip(tr("Not connected now. It is picked again when it "
                                                        "returns; Connect opens no other port.")),
                                        Qt::ToolTipRole);
        }
        serialportlist->setCurrentIndex(m_link.pickedRow());
    }
    serialportlist->setEnabled(!open && serialportlist->count() > 0);
    OpenSerial->setEnabled(open || serialportlist->count() > 0);
    status->setText(m_link.statusText());
}

void MainWindow::showLevelsLive(bool live)
{
    if (live == m_levelsLive)
        return;
    m_levelsLive = live;
    struct Display
    {
        QLineEdit *field;
        QString what;
        QString liveTip;
    };
    const Display displays[] = {
        {ChA_Display, tr("Channel A"), tr("Current Level of Channel A")},
        {ChB_Display, tr("Channel B"), QString()},
        {ChC_Display, tr("parameter C"), QString()},
        {ChD_Display, tr("parameter D"), QString()},
    };
    for (const Display &d : displays) {
        d.field->setStyleSheet(live ? kLiveStyle : kLastKnownStyle);
        d.field->setToolTip(live ? d.liveTip
                                 : tr("Last reading of %1, not live: the Q7 is not connected").arg(d.what));
        // Said instead of the display's cue for an empty field, which reads "OFF".
        d.field->setAccessibleDescription(d.field->toolTip().isEmpty() ? tr("As the Q7 reports it")
                                                                        : d.field->toolTip());
    }
}

void MainWindow::disconnect()
{
    m_core.letGo();
}

void MainWindow::letGo()
{
    m_core.letGo();
}

void MainWindow::quitProgram()
{
    if (!FileQuit())
        QCoreApplication::quit();
}

void MainWindow::rememberGeometry(QWidget *window, const QString &key)
{
    if (settings())
        settings()->rememberGeometry(window, key);
}

void MainWindow::rememberPort(const QString &identity, const QString &name)
{
    if (settings())
        settings()->setLastPort(identity, name);
}

bool MainWindow::pickPort(const QString &nameOrPath)
{
    if (nameOrPath.isEmpty())
        return false;
    if (!m_link.ask(nameOrPath)) {
        log(nameOrPath + QStringLiteral(" not found"));
        return false;
    }
    return true;
}

void MainWindow::pickRememberedPort()
{
    if (settings())
        m_link.remember(settings()->lastPort(), settings()->lastPortName());
}

void MainWindow::serial1_Error(QSerialPort::SerialPortError error)
{
    m_link.portFailed(error);
}

bool MainWindow::Send(const QString &command)
{
    return m_core.send(command);
}

void MainWindow::serial1_DataAvailable(const QByteArray &)
{
    buffer = m_link.channel().pending();
}

void MainWindow::serial1_LineAvailable(const QByteArray &line)
{
    buffer = line;
    ParseDisplay();
    buffer = m_link.channel().pending();
}

void MainWindow::receive(const QByteArray &piece)
{
    m_link.channel().receive(piece);
}

void MainWindow::AutoPoll_Action()
{
    m_link.poll();
}

void MainWindow::TimeOutCounter_Action()
{
    m_link.timeOut();
}

void MainWindow::ParseDisplay()
{
    const std::optional<StatusReply> reply = parseStatusReply(buffer);
    if (!reply) {
        log(QStringLiteral("Parse Error"));
        m_core.setNosend(false);
        return;
    }
    // A level the unit changed by itself (not the one the user asked for) is told once,
    // when its display changes; polls that repeat it say nothing.
    const auto tellLevel = [this](QLineEdit *display, const QSlider *slider, int level, const QString &name) {
        const QString shown = levelText(level);
        if (display->text() != shown && slider->value() != level)
            announce(name + QLatin1Char(' ') + shown);
    };
    tellLevel(ChA_Display, ChA_Slider, reply->levelA, ChA_Display->accessibleName());
    tellLevel(ChB_Display, ChB_Slider, reply->levelB, ChB_Display->accessibleName());
    // A slider the user holds keeps its thumb under the hand; only its display follows.
    const struct
    {
        QLineEdit *display;
        LevelSlider *slider;
        int value;
        QString text;
    } shown[] = {
        {ChA_Display, ChA_Slider, reply->levelA, levelText(reply->levelA)},
        {ChB_Display, ChB_Slider, reply->levelB, levelText(reply->levelB)},
        {ChC_Display, chC_Slider, reply->c, QString::number(reply->c)},
        {ChD_Display, chD_Slider, reply->d, QString::number(reply->d)},
    };
    for (const auto &row : shown) {
        showText(row.display, row.text);
        m_core.withoutSending([&row] { row.slider->setUnitValue(row.value); });
    }
    // A mode the list does not hold leaves the mode as it is.
    if (modeRow(reply->mode))
        m_core.withoutSending([this, &reply] { mode->setCurrentIndex(reply->mode); });
    m_core.withoutSending([this, &reply] { power->setCurrentIndex(reply->high ? 1 : 0); });

    VersionStatus->setVisible(true);
    VersionStatus->setText(QLatin1Char('V') + reply->version);
    fitStatusBesideVersion();

    parse_battery(reply->battery);
    showLevelsLive(true);
    log(QStringLiteral("Display Parsed"));
    m_core.setNosend(false);
}

void MainWindow::parse_battery(int reading)
{
    Battery->setVisible(true);
    const char *band = batteryPictureName(reading);
    const qreal ratio = devicePixelRatioF();
    // Most readings fall in the band already shown; drawing its picture again would
    // change nothing and costs more than the rest of the reply.
    if (m_batteryShown && qstrcmp(band, m_batteryShown) == 0 && ratio == m_batteryRatio)
        return;
    const QString name = QString::fromLatin1(band);
    const QIcon picture = Pictures::instance().picture(name);
    Battery->setPixmap(picture.isNull() ? QPixmap() : picture.pixmap(Battery->size(), ratio));
    Battery->setProperty("picture", name);
    Battery->setAccessibleDescription(Pictures::description(name));
    m_batteryShown = band;
    m_batteryRatio = ratio;
}

void MainWindow::sliderChanged(QSlider *slider, char letter)
{
    m_core.controlChanged(valueCommand(letter, slider->value()));
}

void MainWindow::ChA_Slider_ValueChanged() { sliderChanged(ChA_Slider, 'A'); }
void MainWindow::ChB_Slider_ValueChanged() { sliderChanged(ChB_Slider, 'B'); }
void MainWindow::chC_Slider_ValueChanged() { sliderChanged(chC_Slider, 'C'); }
void MainWindow::chD_Slider_ValueChanged() { sliderChanged(chD_Slider, 'D'); }

void MainWindow::power_Change()
{
    m_core.controlChanged(powerCommand(power->currentIndex()));
}

void MainWindow::map_Change()
{
}

void MainWindow::mode_Change()
{
    const int row = mode->currentIndex();
    Update_mode(row);
    m_core.controlChanged(valueCommand('M', row));
}

void MainWindow::BevelButton1_Action()
{
    m_offing = true;
    kill();
    m_offing = false;
    m_core.setNosend(false);
    m_toldStatus = m_link.statusText();
    announce(LocalConnection ? tr("OFF sent to the Q7") : m_toldStatus);
}

void MainWindow::announce(const QString &text)
{
    if (m_announcer)
        m_announcer->announce(text);
}

void MainWindow::showStatus()
{
    const QString text = m_link.statusText();
    status->setText(text);
    if (text == m_toldStatus || m_offing)
        return;
    m_toldStatus = text;
    announce(text);
}

void MainWindow::kill()
{
    m_core.off();
}

void MainWindow::settleControls()
{
    // Whatever the user was doing with a control ends here, so nothing from it follows K.
    for (LevelSlider *slider : {ChA_Slider, ChB_Slider, chC_Slider, chD_Slider})
        slider->letGo();
    m_core.setNosend(true);
    ChA_Slider->setValue(0);
    m_core.setNosend(true);
    ChB_Slider->setValue(0);
}

void MainWindow::Update_mode(int index)
{
    const ModeRow *row = modeRow(index);
    if (!row)
        return;
    CLabel->setText(modeCaption(row->cCaption));
    // The groups and displays of C and D read as what they set in this mode.
    CHC_Groupbox->setAccessibleName(CLabel->text());
    ChC_Display->setAccessibleName(CLabel->text());
    clow->setText(modeCaption(row->cLow));
    Chigh->setText(modeCaption(row->cHigh));
    DLabel->setText(modeCaption(row->dCaption));
    ChD_groupbox->setAccessibleName(DLabel->text());
    ChD_Display->setAccessibleName(DLabel->text());
    Dlow->setText(modeCaption(row->dLow));
    Dhigh->setText(modeCaption(row->dHigh));
    chD_Slider->setVisible(row->dShown);
    ChD_Display->setVisible(row->dShown);
    ChD_groupbox->setVisible(row->dShown);
}

void MainWindow::write(const QString &command)
{
    m_core.write(command);
}

void MainWindow::alertSessionFile(const QString &text)
{
    dialogs().alert(this, text);
}

void MainWindow::showRecorder()
{
    const QString recorderText = m_recorder.statusText();
    // A count of unsaved lines moving on is told once, when lines first wait.
    const auto kind = [](const QString &text) { return text.section(u':', 0, 0); };
    if (kind(recorderText) != kind(RecordStatus->text()))
        announce(recorderText.isEmpty() ? tr("Recording stopped") : recorderText);
    RecordStatus->setText(recorderText);
    RecordStatus->setToolTip(m_recorder.statusToolTip());
    const auto onRecorder = [this] { return RecordButton->hasFocus() || StopButton->hasFocus() || PauseButton->hasFocus(); };
    const bool hadFocus = onRecorder();
    StopButton->setEnabled(m_recorder.stopEnabled());
    PauseButton->setEnabled(m_recorder.pauseEnabled());
    RecordButton->setEnabled(m_recorder.recordEnabled());
    // Record pressed from the keyboard leaves the focus on Stop, and Stop on Record,
    // rather than on whatever follows them.
    if (hadFocus && !onRecorder()) {
        if (RecordButton->isEnabled())
            RecordButton->setFocus(Qt::TabFocusReason);
        else if (StopButton->isEnabled())
            StopButton->setFocus(Qt::TabFocusReason);
    }
}

void MainWindow::RecordButton_Action()
{
    if (!m_recorder.recordEnabled())
        return;
    FileDialogRequest request =
        sessionFileRequest(tr("Save Travin Session File"), tr("Save Travin Session"));
    request.suggestedName = suggestedSessionName(m_seams.clock->now());
    if (settings())
        request.folder = settings()->recordFolder();
    // The dialog has asked before replacing an existing file; a cancel changes nothing.
    dialogs().saveFileName(this, request, [this](const QString &path) {
        if (settings() && !path.isEmpty())
            settings()->setRecordFolder(path);
        // The link may have closed while the dialog was open: the core judges.
        m_core.startRecording(path);
    });
}

void MainWindow::PauseButton_Action()
{
    m_core.togglePause();
}

void MainWindow::StopButton_Action()
{
    m_core.stopRecording();
}

void MainWindow::setSessionPlayerMenuFlag(bool on)
{
    // Kept as the record of a first connection; it no longer gates the Session Player,
    // which loads and shows a session at any time (only its Play needs the link).
    SessionPlayerMenuFlag = on;
}

void MainWindow::EnableMenuItems()
{
    MenuBar->HelpABout->setEnabled(true);
    MenuBar->ViewActivity->setEnabled(true);
    MenuBar->FileQuit->setEnabled(true);
    MenuBar->FileSessionPlayer->setEnabled(true);
}

bool MainWindow::FileSessionPlayer()
{
    if (!m_sessionPlayer) {
        m_sessionPlayer = new SessionPlayer(m_core, *m_seams.dialogs, settings(), this);
        moveClearOnShow(m_sessionPlayer, BevelButton1);
    }
    showClear(m_sessionPlayer, BevelButton1);
    return true;
}

void MainWindow::openSession(const QString &path)
{
    FileSessionPlayer();
    m_sessionPlayer->loadFile(path);
}

void MainWindow::showHanded(const QStringList &sessionFiles)
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    if (!sessionFiles.isEmpty())
        openSession(sessionFiles.constFirst());
}

bool MainWindow::FileQuit()
{
    letGo();
    return false;
}

bool MainWindow::HelpABout()
{
    if (!m_about) {
        m_about = new AboutWindow(*m_seams.clock, this);
        moveClearOnShow(m_about, BevelButton1);
    }
    showClear(m_about, BevelButton1);
    return true;
}

bool MainWindow::HelpKeys()
{
    if (!m_keys)
        m_keys = HelpBoxes::keys(this);
    m_keys->show();
    m_keys->raise();
    m_keys->activateWindow();
    return true;
}

bool MainWindow::HelpAboutQt()
{
    if (!m_aboutQt) {
        m_aboutQt = HelpBoxes::aboutQt(this);
        moveClearOnShow(m_aboutQt, BevelButton1);
    }
    showClear(m_aboutQt, BevelButton1);
    return true;
}

bool MainWindow::HelpContents()
{
    openUrl(HelpBoxes::helpUrl());
    return true;
}

bool MainWindow::ViewActivity()
{
    ActivityWindow *window = Activity();
    showClear(window, BevelButton1);
    MenuBar->ViewActivity->setChecked(true);
    return true;
}

} // namespace travin
