#include "MainWindow.h"

#include "AboutWindow.h"
#include "AccessibleNames.h"
#include "Announcer.h"
#include "ActTracker.h"
#include "ActivityWindow.h"
#include "BatteryCanvas.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "Commands.h"
#include "Dialogs.h"
#include "Grid.h"
#include "HelpBoxes.h"
#include "LevelSlider.h"
#include "MenuBar1.h"
#include "ModeTable.h"
#include "Placement.h"
#include "PlainText.h"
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
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace travin {

namespace {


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

    setup(this);
    connect(MenuBar->FileSessionPlayer, &QAction::triggered, this, &MainWindow::FileSessionPlayer);
    connect(MenuBar->FileQuit, &QAction::triggered, this, &MainWindow::quitProgram);
    connect(MenuBar->HelpABout, &QAction::triggered, this, &MainWindow::HelpABout);
    connect(MenuBar->ViewActivity, &QAction::triggered, this, &MainWindow::ViewActivity);
    connect(MenuBar->HelpContents, &QAction::triggered, this, &MainWindow::HelpContents);
    connect(MenuBar->HelpAboutQt, &QAction::triggered, this, &MainWindow::HelpAboutQt);
    connect(MenuBar->HelpKeys, &QAction::triggered, this, &MainWindow::HelpKeys);
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("MenuShortcut"));
    connect(menuKey, &QShortcut::activated, MenuBar, &MenuBar1::openFirstMenu);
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
    // For screen readers, the rest take the captions a sighted user reads.
    nameControls(this);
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
    // The port and both timers belong to the link; the window keeps the design's names.
    serial1 = m_link.channel().port();
    serial1->setObjectName(QStringLiteral("serial1"));
    AutoPoll = m_link.channel().pollTimer();
    AutoPoll->setObjectName(QStringLiteral("AutoPoll"));
    TimeOutCounter = m_link.channel().timeOutTimer();
    TimeOutCounter->setObjectName(QStringLiteral("TimeOutCounter"));
    // No window of the panel's own opens over OFF.
    m_seams.dialogs->keepUncovered(BevelButton1);
    m_announcer = new Announcer(centralWidget());

    // Handlers are attached before the window opens, so the changes it makes from code raise them.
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
    connect(serialportlist, &QComboBox::currentIndexChanged, &m_link, &LinkController::pickRow);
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
    for (QPushButton *b : {OpenSerial, RecordButton, StopButton, PauseButton})
        b->installEventFilter(this);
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
        connect(m_activity, &ActivityWindow::closing, this, &MainWindow::activityClosed);
    }
    return m_activity;
}

void MainWindow::activityClosed()
{
    MenuBar->ViewActivity->setChecked(false);
    // The closed window is deleted later; from now on lines go to the next one.
    m_activity = nullptr;
    activityLog().clear();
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
    for (LevelDisplay *display : {ChA_Display, ChB_Display, ChC_Display, ChD_Display})
        display->showLive(live);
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
        LevelDisplay *display;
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
        row.display->showText(row.text);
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
    Battery->showReading(reading);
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
