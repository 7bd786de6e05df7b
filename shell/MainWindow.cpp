#include "MainWindow.h"

#include "AboutWindow.h"
#include "AccessibleNames.h"
#include "ActivityWindow.h"
#include "Battery.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "Commands.h"
#include "Dialogs.h"
#include "Journal.h"
#include "LevelSlider.h"
#include "MenuBar1.h"
#include "ModeTable.h"
#include "Pictures.h"
#include "PopupMenu.h"
#include "SessionFile.h"
#include "Settings.h"
#include "SessionPlayer.h"
#include "StatusReply.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace travin {

namespace {

MainWindow *s_instance = nullptr;

constexpr int kWaitForWriteMs = 1000; // a port that does not drain by then has failed

// Positions are given from the window's content area; children of a group box are
// placed relative to it.
void place(QWidget *widget, int left, int top, int width, int height)
{
    QWidget *parent = widget->parentWidget();
    const QPoint origin = qobject_cast<QGroupBox *>(parent) ? parent->pos() : QPoint();
    widget->setGeometry(left - origin.x(), top - origin.y(), width, height);
}

QFont levelFont()
{
    QFont font(QStringLiteral("Impact"));
    if (!QFontDatabase::families().contains(QStringLiteral("Impact"))) {
        // A bold condensed face stands in where Impact is not installed.
        font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                          QStringLiteral("Arial Narrow"), QStringLiteral("DejaVu Sans")});
        font.setBold(true);
        font.setStretch(QFont::Condensed);
    }
    // The window is laid out in points taken 1:1 as device-independent pixels; so is the text.
    font.setPixelSize(25);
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
    , m_seams(seams)
{
    if (!s_instance)
        s_instance = this;
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Travin 3"));

    MenuBar = new MenuBar1(this);
    setMenuBar(MenuBar);
    connect(MenuBar->FileSessionPlayer, &QAction::triggered, this, [this] { FileSessionPlayer(); });
    connect(MenuBar->FileQuit, &QAction::triggered, this, &MainWindow::quitProgram);
    connect(MenuBar->HelpABout, &QAction::triggered, this, [this] { HelpABout(); });
    connect(MenuBar->ViewActivity, &QAction::triggered, this, [this] { ViewActivity(); });
    const auto menus = MenuBar->findChildren<QMenu *>();
    for (QMenu *menu : menus)
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::EnableMenuItems);

    if (m_seams.journal)
        connect(m_seams.journal, &Journal::stopped, this, &MainWindow::journalStopped);
    createControls();
    connect(&m_recorder, &SessionRecorder::changed, this, &MainWindow::showRecorder);
    open();

    // For screen readers: the C and D sliders read the caption of their parameter as it
    // changes with the mode; the rest take the captions a sighted user reads.
    CLabel->setBuddy(chC_Slider);
    DLabel->setBuddy(chD_Slider);
    nameControls(this, {{QStringLiteral("CHC_Groupbox"), QStringLiteral("Parameter C")},
                        {QStringLiteral("ChC_Display"), QStringLiteral("Parameter C")},
                        {QStringLiteral("ChD_groupbox"), QStringLiteral("Parameter D")},
                        {QStringLiteral("ChD_Display"), QStringLiteral("Parameter D")},
                        {QStringLiteral("Battery"), QStringLiteral("Battery")}});
}

MainWindow::~MainWindow()
{
    if (s_instance == this)
        s_instance = nullptr;
}

MainWindow *MainWindow::instance()
{
    return s_instance;
}

void MainWindow::createControls()
{
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("contentArea"));
    area->setFixedSize(426, 548);
    setCentralWidget(area);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const QFont displayFont = levelFont();
    auto groupBox = [area](const char *name, const QString &title, int l, int t, int w, int h) {
        auto *box = new QGroupBox(title, area);
        box->setObjectName(QLatin1String(name));
        place(box, l, t, w, h);
        return box;
    };
    auto comboBox = [](QWidget *parent, const char *name, int l, int t, int w, int h) {
        auto *combo = new PopupMenu(parent);
        combo->setObjectName(QLatin1String(name));
        place(combo, l, t, w, h);
        return combo;
    };
    // The same rules of motion for all four; only a level slider also refuses End.
    auto slider = [](LevelSlider::Kind kind, QWidget *parent, const char *name, int l, int t, int min, int max,
                     int value) {
        auto *s = new LevelSlider(kind, parent);
        s->setObjectName(QLatin1String(name));
        place(s, l, t, 272, 23);
        s->setRange(min, max);
        s->setValue(value);
        s->setSingleStep(1);
        s->setPageStep(5);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(5);
        s->setEnabled(false);
        return s;
    };
    auto display = [&displayFont](QWidget *parent, const char *name, int l, int t, int w, int h,
                                  const QString &text, const QString &cue) {
        auto *field = new QLineEdit(text, parent);
        field->setObjectName(QLatin1String(name));
        place(field, l, t, w, h);
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(displayFont);
        field->setPlaceholderText(cue);
        field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: black; border: 1px solid gray; }"));
        return field;
    };
    auto label = [](QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h) {
        auto *lbl = new QLabel(text, parent);
        lbl->setObjectName(QLatin1String(name));
        place(lbl, l, t, w, h);
        return lbl;
    };
    auto button = [](QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        place(b, l, t, w, h);
        return b;
    };

    PowerGroup = groupBox("PowerGroup", QStringLiteral("Power"), 18, 375, 129, 67);
    power = comboBox(PowerGroup, "power", 24, 405, 71, 20);
    power->setEnabled(false);
    map = comboBox(PowerGroup, "map", 98, 405, 41, 20);
    map->setEnabled(false);

    ChannelBGroup = groupBox("ChannelBGroup", QStringLiteral("Channel B Level"), 16, 75, 390, 69);
    ChB_Slider = slider(LevelSlider::Kind::Level, ChannelBGroup, "ChB_Slider", 36, 105, 0, 100, 0);
    ChB_Display = display(ChannelBGroup, "ChB_Display", 325, 97, 74, 41, QStringLiteral("99%"), QStringLiteral("OFF"));

    GroupBox4 = groupBox("GroupBox4", QStringLiteral("Program Mode"), 159, 375, 249, 67);
    mode = comboBox(GroupBox4, "mode", 169, 405, 229, 20);
    mode->setEnabled(false);

    ChannelAGroup = groupBox("ChannelAGroup", QStringLiteral("Channel A Level"), 16, 5, 392, 69);
    ChA_Slider = slider(LevelSlider::Kind::Level, ChannelAGroup, "ChA_Slider", 36, 40, 0, 100, 0);
    ChA_Display = display(ChannelAGroup, "ChA_Display", 325, 28, 74, 41, QStringLiteral("99%"), QStringLiteral("OFF"));
    ChA_Display->setToolTip(QStringLiteral("Current Level of Channel A"));
    ChA_Display->setFocusPolicy(Qt::ClickFocus); // not in the tab order

    GroupBox2 = groupBox("GroupBox2", QStringLiteral("Q7 Connection"), 18, 444, 388, 65);
    GroupBox2->setToolTip(QStringLiteral("This is the connection to your Q7"));
    serialportlist = comboBox(GroupBox2, "serialportlist", 28, 475, 227, 20);
    OpenSerial = button(GroupBox2, "OpenSerial", QStringLiteral("Connect"), 267, 476, 128, 20);
    OpenSerial->setToolTip(QStringLiteral(
        "Click this button to connect via the selected connection to your Q7. Is you Q7 in Travin Mode????"));

    // The port and both timers belong to the channel; the window keeps the design's names.
    m_channel = new CommandChannel(this);
    m_channel->setObjectName(QStringLiteral("channel"));
    serial1 = m_channel->port();
    serial1->setObjectName(QStringLiteral("serial1"));

    BevelButton1 = button(area, "BevelButton1", QStringLiteral("OFF"), 20, 150, 205, 62);
    BevelButton1->setIcon(Pictures::instance().cancel());
    BevelButton1->setIconSize(QSize(32, 32));
    BevelButton1->setFocusPolicy(Qt::NoFocus);
    BevelButton1->setToolTip(QStringLiteral("Turn both Q7 outputs off"));
    BevelButton1->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(255, 128, 128); color: black; border: 1px solid rgb(160, 64, 64);"
        " border-radius: 6px; font-weight: bold; font-size: 18px; }"
        "QPushButton:pressed { background-color: rgb(230, 100, 100); }"));

    auto *separator = new QFrame(area);
    separator->setObjectName(QStringLiteral("Separator1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    place(separator, -1, 513, 430, 9);
    Separator1 = separator;

    status = label(area, "status", QStringLiteral("Local Status"), 207, 521, 196, 19);
    // Right-aligned, so the unit's version, shown over the left part of the strip, never
    // covers the connection state.
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VersionStatus = label(area, "VersionStatus", QStringLiteral("Version ???"), 235, 521, 83, 19);
    VersionStatus->hide();

    AutoPoll = m_channel->pollTimer();
    AutoPoll->setObjectName(QStringLiteral("AutoPoll"));

    CHC_Groupbox = groupBox("CHC_Groupbox", QString(), 17, 224, 390, 69);
    ChC_Display = display(CHC_Groupbox, "ChC_Display", 321, 239, 74, 40, QStringLiteral("50"), QString());
    ChC_Display->setFocusPolicy(Qt::ClickFocus);
    CLabel = label(CHC_Groupbox, "CLabel", QStringLiteral("CLabel"), 119, 234, 100, 20);
    chC_Slider = slider(LevelSlider::Kind::Parameter, CHC_Groupbox, "chC_Slider", 31, 263, 2, 98, 50);
    Chigh = label(CHC_Groupbox, "Chigh", QStringLiteral("cHigh"), 264, 233, 39, 20);
    clow = label(CHC_Groupbox, "clow", QStringLiteral("Clow"), 30, 233, 39, 20);

    ChD_groupbox = groupBox("ChD_groupbox", QString(), 16, 305, 390, 69);
    DLabel = label(ChD_groupbox, "DLabel", QStringLiteral("DLabel"), 118, 315, 100, 20);
    ChD_Display = display(ChD_groupbox, "ChD_Display", 321, 318, 74, 40, QStringLiteral("50"), QStringLiteral("OFF"));
    chD_Slider = slider(LevelSlider::Kind::Parameter, ChD_groupbox, "chD_Slider", 30, 339, 2, 98, 50);
    Dhigh = label(ChD_groupbox, "Dhigh", QStringLiteral("DHigh"), 263, 314, 39, 20);
    Dlow = label(ChD_groupbox, "Dlow", QStringLiteral("DLow"), 30, 314, 39, 20);
    for (QLabel *end : {Chigh, clow, Dhigh, Dlow})
        end->setFont(smallFont(end->font()));
    Chigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Dhigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Label1 = label(area, "Label1", QStringLiteral("Map"), 100, 373, 59, 20);
    Label1->setEnabled(false);

    TimeOutCounter = m_channel->timeOutTimer();
    TimeOutCounter->setObjectName(QStringLiteral("TimeOutCounter"));

    RecordButton = button(area, "RecordButton", QStringLiteral("Record"), 237, 156, 80, 20);
    RecordButton->setEnabled(false);
    RecordButton->setToolTip(QStringLiteral("Record the Session"));
    StopButton = button(area, "StopButton", QStringLiteral("Stop"), 237, 188, 80, 20);
    StopButton->setEnabled(false);
    PauseButton = button(area, "PauseButton", QStringLiteral("Pause"), 329, 156, 77, 54);
    PauseButton->setEnabled(false);

    RecordStatus = label(area, "RecordStatus", QString(), 124, 521, 83, 19);
    QFont bold = RecordStatus->font();
    bold.setBold(true);
    RecordStatus->setFont(bold);
    fitFont(RecordStatus, SessionRecorder::statusTexts());
    RecordStatus->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));

    Battery = label(area, "Battery", QString(), 20, 522, 42, 22);
    Battery->setAttribute(Qt::WA_TranslucentBackground);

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
    connect(m_channel, &CommandChannel::failed, this, &MainWindow::serial1_Error);
    connect(m_channel, &CommandChannel::pieceArrived, this, &MainWindow::serial1_DataAvailable);
    connect(m_channel, &CommandChannel::lineArrived, this, &MainWindow::serial1_LineAvailable);
    connect(m_channel, &CommandChannel::overflowDropped, this, [this](qsizetype bytes) {
        buffer.clear();
        log(QStringLiteral("Receive buffer dropped - %1 bytes without a line feed").arg(bytes));
    });
    connect(AutoPoll, &QTimer::timeout, this, &MainWindow::AutoPoll_Action);
    connect(m_channel, &CommandChannel::timedOut, this, &MainWindow::TimeOutCounter_Action);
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

    addOffShortcut(this);
}

void MainWindow::addOffShortcut(QWidget *window)
{
    // Escape cuts the outputs from the keyboard, like the OFF button, wherever the focus is
    // in the window (no control there claims Escape for itself), also while the mouse holds
    // a slider. A held Escape key is one OFF, not one per key repeat.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("OffShortcut"));
    escape->setAutoRepeat(false);
    connect(escape, &QShortcut::activated, this, &MainWindow::BevelButton1_Action);
}

void MainWindow::open()
{
    QGuiApplication::setQuitOnLastWindowClosed(true);

    nosend = true;
    ChA_Slider->setValue(0);
    ChA_Display->setText(QStringLiteral("???"));
    ChannelAGroup->setTitle(ChannelALabel);

    nosend = true;
    ChB_Slider->setValue(0);
    ChB_Display->setText(QStringLiteral("???"));
    ChannelBGroup->setTitle(ChannelBLabel);

    nosend = true;
    chC_Slider->setValue(50);
    ChC_Display->setText(QStringLiteral("???"));

    nosend = true;
    chD_Slider->setValue(50);
    ChD_Display->setText(QStringLiteral("???"));

    mode->addItems(modeNames());
    power->addItems({QStringLiteral("Low"), QStringLiteral("High")});
    power->setCurrentIndex(0);

    nosend = true;
    mode->setCurrentIndex(0);
    Update_mode(0);

    log(QStringLiteral("***************************"));

    serialportlist->clear();
    m_portWatcher = new PortWatcher(*m_seams.ports, this);
    m_portWatcher->rescan();
    const QList<PortInfo> &ports = m_portWatcher->ports();
    if (!ports.isEmpty()) {
        for (int i = 0; i < ports.size(); ++i) {
            serialportlist->addItem(ports[i].name);
            serialportlist->setItemData(i, ports[i].toolTip, Qt::ToolTipRole);
            log(ports[i].name + QStringLiteral(" found"));
        }
        serialportlist->setCurrentIndex(0);
        status->setText(QStringLiteral("Q7 not connected"));
    } else {
        dialogs().stopAlert(this, QStringLiteral("No Serial Port Detected."));
        log(QStringLiteral("No serial ports found."));
        status->setText(QStringLiteral("No Serial Port Detected"));
        serialportlist->setEnabled(false);
        OpenSerial->setEnabled(false);
    }
    // From here on the list follows the machine while the link is closed.
    connect(m_portWatcher, &PortWatcher::changed, this, &MainWindow::portsChanged);
    m_portWatcher->setWatching(true);

    const BuildInfo &build = buildInfo();
    log(QStringLiteral("Travin 3 Version %1.%2.%3").arg(build.major).arg(build.minor).arg(build.build));
    const QLocale locale;
    log(QStringLiteral("Built on %1 %2").arg(locale.toString(build.builtAt.date(), QLocale::ShortFormat),
                                              locale.toString(build.builtAt.time(), QLocale::ShortFormat)));

    for (QLineEdit *field : {ChA_Display, ChB_Display, ChC_Display, ChD_Display}) {
        QFont font = field->font();
        font.setPixelSize(25);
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
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit *>(watched)
        && isMenuShortcut(*MenuBar, *static_cast<QKeyEvent *>(event))) {
        event->ignore(); // not taken here: the menu's shortcut runs
        return true;
    }
    if (event->type() == QEvent::FocusIn
        && (watched == ChA_Display || watched == chC_Slider || watched == chD_Slider)) {
        // ChA_Display_GotFocus, chC_Slider_GotFocus, chD_Slider_GotFocus: no control keeps
        // the focus; the window takes it back once the focus change has finished.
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
        m_activity = new ActivityWindow(m_log, this, m_seams.dialogs);
        rememberGeometry(m_activity, QStringLiteral("ActivityLog"));
        connect(m_activity, &ActivityWindow::closing, this, [this] {
            MenuBar->ViewActivity->setChecked(false);
            // The closed window is deleted later; from now on lines go to the next one.
            m_activity = nullptr;
            m_log.clear();
        });
    }
    return m_activity;
}

void MainWindow::log(const QString &message)
{
    const QByteArray &stamp = m_stamper.stampAndBlank(m_seams.clock->epochMicros());
    const QString shown = HexShow(message);
    Activity();
    if (m_seams.journal)
        m_seams.journal->append(stamp, shown);
    m_log.append(stamp, shown);
}

void MainWindow::OpenSerial_Action()
{
    if (OpenSerial->text().compare(QStringLiteral("Connect"), Qt::CaseInsensitive) != 0) {
        if (LocalConnection)
            disconnect();
        return;
    }
    const int row = serialportlist->currentIndex();
    const QString rowText = serialportlist->currentText();
    const QList<PortInfo> &ports = m_portWatcher->ports();
    bool opened = false;
    QString reason;
    QString path;
    if (row >= 0 && row < ports.size()) {
        path = ports[row].path;
        buffer.clear();
        opened = m_channel->open(path);
        if (!opened) {
            const QString device = QFileInfo(path).canonicalFilePath();
            reason = openFailureReason(m_channel->openErrorString(),
                                       m_channel->openError() == QSerialPort::PermissionError
                                           && accessDenied(path),
                                       device.isEmpty() ? path : device, deviceGroup(path));
        }
    }
    if (!opened) {
        LocalConnection = false;
        const QString message = QStringLiteral("Error ") + rowText + QStringLiteral(" could not be opened");
        dialogs().stopAlert(this, message);
        log(message);
        if (!reason.isEmpty())
            log(reason);
        return;
    }
    log(QStringLiteral("Serial Port Opened (%1:%2)").arg(rowText).arg(row));
    rememberPort(path);
    status->setText(QStringLiteral("Q7 Connected"));
    LocalConnection = true;
    OpenSerial->setText(QStringLiteral("Disconnect"));
    serialportlist->setEnabled(false);
    m_portWatcher->setWatching(false);
    for (QWidget *w : std::initializer_list<QWidget *>{power, mode, ChA_Slider, ChB_Slider, chC_Slider,
                                                       chD_Slider})
        w->setEnabled(true);
    m_recorder.linkOpened();
    // A session started while the link was closed went nowhere; it does not carry on
    // on the new link until the user presses Play.
    if (m_sessionPlayer)
        m_sessionPlayer->halt();
    setSessionPlayerMenuFlag(true);
    m_channel->startPolling();
    nosend = false;
    Send(kOffCommand);
}

void MainWindow::disconnect()
{
    ++m_epoch; // nothing asked for on this link goes out on the next
    // A session never plays on a closed link, nor resumes by itself on the next one.
    if (m_sessionPlayer)
        m_sessionPlayer->halt();
    // Letting go leaves the unit off: K, written out before the port closes. A port that
    // has failed is only closed.
    if (m_channel->isOpen()) {
        m_lettingGo = true;
        Send(kOffCommand);
        m_lettingGo = false;
    }
    AutoPoll->stop();
    Battery->hide();
    VersionStatus->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{power, mode, ChA_Slider, ChB_Slider, chC_Slider,
                                                       chD_Slider})
        w->setEnabled(false);
    m_recorder.linkClosed();
    // Also stops a pending time-out, which must not report a lost unit later, and
    // empties the receive buffer, so no old fragment glues onto the next reply.
    m_channel->close();
    buffer.clear();
    LocalConnection = false;
    log(QStringLiteral("Disconnect - Serial Port Closed"));
    OpenSerial->setText(QStringLiteral("Connect"));
    serialportlist->setEnabled(true);
    status->setText(QStringLiteral("Q7 not connected"));
    // The port may have gone with the link (an adapter pulled): show the machine as it is.
    m_portWatcher->setWatching(true);
    m_portWatcher->rescan();
}

void MainWindow::letGo()
{
    if (LocalConnection)
        disconnect();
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

void MainWindow::journalStopped(const QString &reason)
{
    log(QStringLiteral("Journal stopped: ") + reason);
}

void MainWindow::rememberPort(const QString &path)
{
    if (settings())
        settings()->setLastPort(path);
}

bool MainWindow::pickPort(const QString &nameOrPath)
{
    if (nameOrPath.isEmpty())
        return false;
    const QList<PortInfo> &ports = m_portWatcher->ports();
    // By the name the list shows first, then by the path itself, then by the device a
    // path leads to: /dev/serial/by-id/... names the same port as /dev/ttyUSB0.
    const QString device = QFileInfo(nameOrPath).canonicalFilePath();
    int row = -1;
    for (int i = 0; i < ports.size() && row < 0; ++i) {
        if (ports[i].name == nameOrPath)
            row = i;
    }
    for (int i = 0; i < ports.size() && row < 0; ++i) {
        if (ports[i].path == nameOrPath)
            row = i;
    }
    for (int i = 0; i < ports.size() && row < 0 && !device.isEmpty(); ++i) {
        if (QFileInfo(ports[i].path).canonicalFilePath() == device)
            row = i;
    }
    if (row < 0) {
        log(nameOrPath + QStringLiteral(" not found"));
        return false;
    }
    serialportlist->setCurrentIndex(row);
    return true;
}

void MainWindow::portsChanged(const QList<PortInfo> &before)
{
    const QList<PortInfo> &now = m_portWatcher->ports();
    auto holds = [](const QList<PortInfo> &list, const QString &path) {
        return std::any_of(list.begin(), list.end(), [&](const PortInfo &p) { return p.path == path; });
    };
    for (const PortInfo &port : before) {
        if (!holds(now, port.path))
            log(port.name + QStringLiteral(" removed"));
    }
    for (const PortInfo &port : now) {
        if (!holds(before, port.path))
            log(port.name + QStringLiteral(" found"));
    }

    // The row the user picked stays picked, wherever it moves to.
    const QString picked = before.value(serialportlist->currentIndex()).path;
    int row = 0;
    serialportlist->clear();
    for (int i = 0; i < now.size(); ++i) {
        serialportlist->addItem(now[i].name);
        serialportlist->setItemData(i, now[i].toolTip, Qt::ToolTipRole);
        if (now[i].path == picked)
            row = i;
    }
    serialportlist->setCurrentIndex(now.isEmpty() ? -1 : row);
    serialportlist->setEnabled(!now.isEmpty());
    OpenSerial->setEnabled(!now.isEmpty());
    status->setText(now.isEmpty() ? QStringLiteral("No Serial Port Detected") : QStringLiteral("Q7 not connected"));
}

void MainWindow::serial1_Error(QSerialPort::SerialPortError error)
{
    // The channel has closed the port already (so the box cannot be flooded) and reports
    // each failure once.
    const QString message = QStringLiteral("Error from Serial Port") + QString::number(int(error));
    if (m_lettingGo) {
        // K could not be written while letting go; disconnect() is under way and ends the
        // link. No box here: this may be the program quitting.
        log(message);
        return;
    }
    dialogs().alert(this, message);
    // Unless the program quit while the box was open, having let go of the link itself.
    if (LocalConnection)
        disconnect();
}

Act MainWindow::currentAct() const
{
    return m_actSource ? m_actSource->current() : Act::user(m_epoch);
}

bool MainWindow::Send(const QString &command)
{
    return Send(command, currentAct());
}

bool MainWindow::Send(const QString &command, const Act &act)
{
    if (!LocalConnection || !m_channel->isOpen())
        return false;
    const bool harmless = command == kOffCommand || command == kPollCommand;
    if (act.source != Act::Source::Program && act.epoch < m_epoch && !harmless) {
        log(QStringLiteral("Refused %1 - asked for before OFF").arg(command));
        return false;
    }
    log(QStringLiteral("Tx:") + command);
    // Waits until the bytes have left the port; a port that does not drain has failed,
    // and serial1_Error has dealt with it by the time this returns.
    if (!m_channel->send(command.toLatin1(), kWaitForWriteMs))
        return false;
    if (RecordFlag && !PauseFlag)
        write(command);
    return true;
}

void MainWindow::serial1_DataAvailable(const QByteArray &piece)
{
    buffer = m_channel->pending();
    // Bytes are shown one character each, so nothing the unit sends is lost in the log.
    log(QStringLiteral("sRx:[") + QString::fromLatin1(piece) + QLatin1Char(']'));
}

void MainWindow::serial1_LineAvailable(const QByteArray &line)
{
    buffer = line;
    log(QLatin1Char('*') + QString::fromLatin1(line) + QLatin1Char('*'));
    ParseDisplay();
    buffer = m_channel->pending();
}

void MainWindow::receive(const QByteArray &piece)
{
    m_channel->receive(piece);
}

void MainWindow::AutoPoll_Action()
{
    Send(kPollCommand);
}

void MainWindow::TimeOutCounter_Action()
{
    log(QStringLiteral("Timeout - No Response from Q7"));
    disconnect();
    dialogs().alert(this, QStringLiteral("No Response from Q7 - Have you selected the correct serial port? "
                                         "Is your Q7 plugged in and switched on? Is Travin enabled?"));
}

void MainWindow::ParseDisplay()
{
    const std::optional<StatusReply> reply = parseStatusReply(buffer);
    if (!reply) {
        log(QStringLiteral("Parse Error"));
        nosend = false;
        return;
    }
    // A slider the user holds keeps its thumb under the hand; only its display follows.
    showText(ChA_Display, levelText(reply->levelA));
    nosend = true;
    ChA_Slider->setUnitValue(reply->levelA);
    nosend = false;

    showText(ChB_Display, levelText(reply->levelB));
    nosend = true;
    ChB_Slider->setUnitValue(reply->levelB);
    nosend = false;

    showText(ChC_Display, QString::number(reply->c));
    nosend = true;
    chC_Slider->setUnitValue(reply->c);
    nosend = false;

    showText(ChD_Display, QString::number(reply->d));
    nosend = true;
    chD_Slider->setUnitValue(reply->d);
    nosend = false;

    // A mode the list does not hold leaves the mode as it is.
    if (modeRow(reply->mode)) {
        nosend = true;
        mode->setCurrentIndex(reply->mode);
        nosend = false;
    }

    nosend = true;
    power->setCurrentIndex(reply->high ? 1 : 0);
    nosend = false;

    VersionStatus->setVisible(true);
    VersionStatus->setText(QLatin1Char('V') + reply->version);

    parse_battery(reply->battery);
    log(QStringLiteral("Display Parsed"));
    nosend = false;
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
    if (nosend) {
        nosend = false;
        return;
    }
    Send(valueCommand(letter, slider->value()));
    nosend = false;
}

void MainWindow::ChA_Slider_ValueChanged() { sliderChanged(ChA_Slider, 'A'); }
void MainWindow::ChB_Slider_ValueChanged() { sliderChanged(ChB_Slider, 'B'); }
void MainWindow::chC_Slider_ValueChanged() { sliderChanged(chC_Slider, 'C'); }
void MainWindow::chD_Slider_ValueChanged() { sliderChanged(chD_Slider, 'D'); }

void MainWindow::power_Change()
{
    const int row = power->currentIndex();
    if (nosend) {
        nosend = false;
        return;
    }
    Send(powerCommand(row));
    nosend = false;
}

void MainWindow::map_Change()
{
}

void MainWindow::mode_Change()
{
    const int row = mode->currentIndex();
    Update_mode(row);
    if (nosend) {
        nosend = false;
        return;
    }
    Send(valueCommand('M', row));
    nosend = false;
}

void MainWindow::BevelButton1_Action()
{
    kill();
    nosend = false;
}

void MainWindow::kill()
{
    ++m_epoch; // whatever was asked for before OFF is refused from here on
    if (m_sessionPlayer)
        m_sessionPlayer->halt(); // OFF ends the replay too; the K below is its only K
    // Whatever the user was doing with a control ends here, so nothing from it follows K.
    for (LevelSlider *slider : {ChA_Slider, ChB_Slider, chC_Slider, chD_Slider})
        slider->letGo();

    nosend = true;
    ChA_Slider->setValue(0);
    nosend = true;
    ChB_Slider->setValue(0);
    if (!LocalConnection)
        log(QStringLiteral("OFF - Nothing sent, Q7 not connected"));
    Send(kOffCommand);
    // Whoever called, the next move of the user is sent.
    nosend = false;
}

void MainWindow::Update_mode(int index)
{
    const ModeRow *row = modeRow(index);
    if (!row)
        return;
    CLabel->setText(QString::fromLatin1(row->cCaption));
    clow->setText(QString::fromLatin1(row->cLow));
    Chigh->setText(QString::fromLatin1(row->cHigh));
    DLabel->setText(QString::fromLatin1(row->dCaption));
    Dlow->setText(QString::fromLatin1(row->dLow));
    Dhigh->setText(QString::fromLatin1(row->dHigh));
    chD_Slider->setVisible(row->dShown);
    ChD_Display->setVisible(row->dShown);
    ChD_groupbox->setVisible(row->dShown);
}

void MainWindow::write(const QString &command)
{
    reportSessionFile(m_recorder.write(command, m_seams.clock->epochMicros()));
}

void MainWindow::reportSessionFile(const SessionRecorder::FileResult &file)
{
    if (!file.failed)
        return;
    const QString text = QStringLiteral("Session file %1 could not be written: %2")
                             .arg(QDir::toNativeSeparators(SessionFolderItem), file.error);
    log(text);
    if (file.firstFailure) {
        // Shown once Send has returned: a modal box inside Send would let timers send
        // and the link close in the middle of it.
        QTimer::singleShot(0, this, [this, text] {
            dialogs().alert(this, text + QStringLiteral(". The commands sent are not being saved."));
        });
    }
}

void MainWindow::showRecorder()
{
    RecordStatus->setText(m_recorder.statusText());
    RecordButton->setEnabled(m_recorder.recordEnabled());
    StopButton->setEnabled(m_recorder.stopEnabled());
    PauseButton->setEnabled(m_recorder.pauseEnabled());
}

void MainWindow::RecordButton_Action()
{
    if (!m_recorder.recordEnabled())
        return;
    FileDialogRequest request =
        sessionFileRequest(QStringLiteral("Save Travin Session File"), QStringLiteral("Save Travin Session"));
    request.suggestedName = suggestedSessionName(m_seams.clock->now());
    if (settings())
        request.folder = settings()->recordFolder();
    // The dialog has asked before replacing an existing file; a cancel changes nothing.
    dialogs().saveFileName(this, request, [this](const QString &path) {
        if (settings() && !path.isEmpty())
            settings()->setRecordFolder(path);
        // The link may have closed while the dialog was open: the recorder judges.
        if (!m_recorder.recordEnabled())
            return;
        SessionRecorder::FileResult file;
        if (!m_recorder.start(path, m_seams.clock->epochMicros(), file))
            return;
        reportSessionFile(file);
        Send(kOffCommand);
    });
}

void MainWindow::PauseButton_Action()
{
    m_recorder.togglePause();
}

void MainWindow::StopButton_Action()
{
    if (!m_recorder.stopEnabled())
        return;
    Send(kOffCommand);
    m_recorder.stop();
}

void MainWindow::setSessionPlayerMenuFlag(bool on)
{
    SessionPlayerMenuFlag = on;
    // Also outside a menu update, so the shortcut follows the flag at once.
    MenuBar->FileSessionPlayer->setEnabled(SessionPlayerMenuFlag);
}

void MainWindow::EnableMenuItems()
{
    MenuBar->HelpABout->setEnabled(true);
    MenuBar->ViewActivity->setEnabled(true);
    MenuBar->FileQuit->setEnabled(true);
    MenuBar->FileSessionPlayer->setEnabled(SessionPlayerMenuFlag);
}

bool MainWindow::FileSessionPlayer()
{
    if (!SessionPlayerMenuFlag)
        return true;
    if (!m_sessionPlayer) {
        m_sessionPlayer = new SessionPlayer(*this, this);
        // Where a replay is watched, Escape is OFF as well.
        addOffShortcut(m_sessionPlayer);
    }
    m_sessionPlayer->show();
    m_sessionPlayer->raise();
    m_sessionPlayer->activateWindow();
    return true;
}

bool MainWindow::FileQuit()
{
    letGo();
    return false;
}

bool MainWindow::HelpABout()
{
    if (!m_about)
        m_about = new AboutWindow(*m_seams.clock, this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
    return true;
}

bool MainWindow::ViewActivity()
{
    ActivityWindow *window = Activity();
    window->show();
    window->raise();
    window->activateWindow();
    MenuBar->ViewActivity->setChecked(true);
    return true;
}

namespace {

struct SystemSeams
{
    SystemPortFacility ports;
    SystemClock clock;
    WidgetDialogs dialogs;
};

std::unique_ptr<SystemSeams> s_systemSeams;
std::unique_ptr<MainWindow> s_main;

} // namespace

MainWindow &main(Settings *settings, Journal *journal)
{
    if (MainWindow *window = MainWindow::instance())
        return *window;
    s_systemSeams = std::make_unique<SystemSeams>();
    s_main = std::make_unique<MainWindow>(Seams{&s_systemSeams->ports, &s_systemSeams->clock,
                                                &s_systemSeams->dialogs, settings, journal});
    return *s_main;
}

void releaseMain()
{
    s_main.reset();
    s_systemSeams.reset();
}

} // namespace travin
