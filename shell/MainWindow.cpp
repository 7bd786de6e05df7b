#include "MainWindow.h"

#include "AboutWindow.h"
#include "AccessibleNames.h"
#include "Announcer.h"
#include "ActTracker.h"
#include "ActivityWindow.h"
#include "BatteryCanvas.h"
#include "BuildInfo.h"
#include "ButtonKeys.h"
#include "Clock.h"
#include "Commands.h"
#include "Dialogs.h"
#include "Grid.h"
#include "HelpBoxes.h"
#include "Journal.h"
#include "LevelSlider.h"
#include "MenuBar1.h"
#include "ModeTable.h"
#include "ClearOfOff.h"
#include "PortListView.h"
#include "RecorderView.h"
#include "SessionFile.h"
#include "Settings.h"
#include "SessionPlayer.h"
#include "StatusLine.h"
#include "StatusReply.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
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

#include <memory>

namespace travin {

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
    pressButtonsWithReturn();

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
    connect(&m_core, &SessionCore::sessionFileAlert, this, &MainWindow::alert);
    connect(&m_recorder, &SessionRecorder::changed, m_recorderView, &RecorderView::show);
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
    QObject::disconnect(&m_recorder, nullptr, m_recorderView, nullptr);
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
    // No window of the panel's own opens over OFF: one rule for every window, as it is shown.
    new ClearOfOff(BevelButton1);
    m_announcer = new Announcer(centralWidget());
    m_statusLine = new StatusLine(m_link, status, VersionStatus, *m_announcer, this);
    m_portList = new PortListView(m_link, serialportlist, OpenSerial, status, this);
    m_recorderView = new RecorderView(m_recorder, RecordStatus, RecordButton, StopButton, PauseButton,
                                      *m_announcer, this);
    // A screen reader hears the row picked in a closed menu, and with a level what the unit reports.
    for (QComboBox *menu : {power, map, mode, serialportlist})
        m_announcer->echoPicks(menu);
    for (auto [slider, display] : {std::pair{ChA_Slider, ChA_Display}, std::pair{ChB_Slider, ChB_Display}})
        describeByDisplay(slider, display, tr("The unit reports %1"), tr("The unit has not reported a level"));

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
    connect(&m_link, &LinkController::statusChanged, m_statusLine, &StatusLine::show);
    connect(&m_link, &LinkController::portsListed, m_portList, &PortListView::show);
    connect(&m_link, &LinkController::pieceArrived, this, &MainWindow::serial1_DataAvailable);
    connect(&m_link, &LinkController::lineArrived, this, &MainWindow::serial1_LineAvailable);
    connect(&m_link, &LinkController::bufferDropped, this, [this] { buffer.clear(); });
    connect(&m_link, &LinkController::offStarted, this, &MainWindow::settleControls);
    connect(&m_link, &LinkController::openFailed, this, &MainWindow::stopAlert);
    connect(&m_link, &LinkController::noPorts, this, &MainWindow::alertNoPorts);
    connect(&m_link, &LinkController::linkLost, this, &MainWindow::alert);
    connect(&m_link, &LinkController::stallReported, this, &MainWindow::alert);
    connect(&m_link, &LinkController::portShared, this, &MainWindow::alert);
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
        MenuBar->passShortcutsFrom(field);
    // Return presses the button that has the focus, as Space does, and once however long
    // it is held.
    for (QPushButton *b : {OpenSerial, RecordButton, StopButton, PauseButton})
        b->installEventFilter(this);
    showLevelsLive(true);
}

void MainWindow::open()
{
    QGuiApplication::setQuitOnLastWindowClosed(true);

    m_core.withoutSending([this] { ChA_Slider->setValue(0); });
    ChA_Display->setText(QStringLiteral("???"));
    ChannelAGroup->setTitle(ChannelALabel);

    m_core.withoutSending([this] { ChB_Slider->setValue(0); });
    ChB_Display->setText(QStringLiteral("???"));
    ChannelBGroup->setTitle(ChannelBLabel);

    m_core.withoutSending([this] { chC_Slider->setValue(50); });
    ChC_Display->setText(QStringLiteral("???"));

    m_core.withoutSending([this] { chD_Slider->setValue(50); });
    ChD_Display->setText(QStringLiteral("???"));

    mode->addItems(modeNames());
    power->addItems({tr("Low"), tr("High")});
    m_core.withoutSending([this] { power->setCurrentIndex(0); });

    m_core.withoutSending([this] { mode->setCurrentIndex(0); });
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

ActivityWindow *MainWindow::Activity()
{
    if (!m_activity) {
        m_activity = new ActivityWindow(activityLog(), this, m_seams.dialogs);
        rememberGeometry(m_activity, QStringLiteral("ActivityLog"));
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

void MainWindow::OpenSerial_Action()
{
    // The button reads Disconnect exactly while the link is open.
    if (LocalConnection) {
        disconnect();
        return;
    }
    m_link.open(serialportlist->currentIndex());
}

void MainWindow::showLink()
{
    const bool open = m_link.state() == LinkController::State::Open;
    if (!open) {
        Battery->hide();
        m_statusLine->hideVersion();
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
    m_portList->show();
}

void MainWindow::showLevelsLive(bool live)
{
    if (live == m_levelsLive)
        return;
    m_levelsLive = live;
    for (LevelDisplay *display : {ChA_Display, ChB_Display, ChC_Display, ChD_Display})
        display->showLive(live);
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

void MainWindow::ParseDisplay()
{
    const std::optional<StatusReply> reply = parseStatusReply(buffer);
    if (!reply) {
        log(QStringLiteral("Parse Error"));
        return;
    }
    tellLevel(ChA_Display, ChA_Slider, reply->levelA);
    tellLevel(ChB_Display, ChB_Slider, reply->levelB);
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

    m_statusLine->showVersion(reply->version);

    parse_battery(reply->battery);
    showLevelsLive(true);
    log(QStringLiteral("Display Parsed"));
}

void MainWindow::tellLevel(const QLineEdit *display, const QSlider *slider, int level)
{
    // A level the unit changed by itself (not the one the user asked for) is told once,
    // when its display changes; polls that repeat it say nothing.
    const QString shown = levelText(level);
    if (display->text() != shown && slider->value() != level)
        announce(display->accessibleName() + QLatin1Char(' ') + shown);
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
    m_statusLine->holdTelling(true);
    kill();
    m_statusLine->holdTelling(false);
    const QString told = m_statusLine->markTold();
    announce(LocalConnection ? tr("OFF sent to the Q7") : told);
}

void MainWindow::announce(const QString &text)
{
    if (m_announcer)
        m_announcer->announce(text);
}

void MainWindow::settleControls()
{
    // Whatever the user was doing with a control ends here, so nothing from it follows K.
    for (LevelSlider *slider : {ChA_Slider, ChB_Slider, chC_Slider, chD_Slider})
        slider->letGo();
    m_core.withoutSending([this] {
        ChA_Slider->setValue(0);
        ChB_Slider->setValue(0);
    });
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

void MainWindow::alert(const QString &text)
{
    // The box says it: a screen reader reads the box, and not the same news twice.
    if (m_announcer)
        m_announcer->leaveToBox(text);
    dialogs().alert(this, text);
}

void MainWindow::stopAlert(const QString &text)
{
    if (m_announcer)
        m_announcer->leaveToBox(text);
    dialogs().stopAlert(this, text);
}

void MainWindow::alertNoPorts()
{
    stopAlert(tr("No Serial Port Detected."));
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
    dialogs().saveFileName(this, request, [this](const QString &path) { recordTo(path); });
}

void MainWindow::recordTo(const QString &path)
{
    if (settings() && !path.isEmpty())
        settings()->setRecordFolder(path);
    // The link may have closed while the dialog was open: the core judges.
    m_core.startRecording(path);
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
    if (!m_sessionPlayer)
        m_sessionPlayer = new SessionPlayer(m_core, *m_seams.dialogs, settings(), this);
    bringForward(m_sessionPlayer);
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

void MainWindow::bringForward(QWidget *window)
{
    // Shown or brought forward, it is placed off OFF by ClearOfOff.
    window->show();
    window->raise();
    window->activateWindow();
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
    bringForward(m_about);
    return true;
}

bool MainWindow::HelpKeys()
{
    if (!m_keys)
        m_keys = HelpBoxes::keys(this);
    bringForward(m_keys);
    return true;
}

bool MainWindow::HelpAboutQt()
{
    if (!m_aboutQt)
        m_aboutQt = HelpBoxes::aboutQt(this);
    bringForward(m_aboutQt);
    return true;
}

bool MainWindow::HelpContents()
{
    // The program's own guide: it opens whatever else there is on the machine.
    if (!m_guide) {
        const QString journal = m_seams.journal ? m_seams.journal->filePath() : QString();
        m_guide = new HelpGuide(HelpBoxes::helpUrl().toLocalFile(), journal, this);
        connect(m_guide, &HelpGuide::readmeRequested, this, &MainWindow::openReadme);
    }
    bringForward(m_guide);
    return true;
}

void MainWindow::openReadme()
{
    const QUrl readme = HelpBoxes::helpUrl();
    if (m_openUrl(readme))
        return;
    const QString where = QDir::toNativeSeparators(readme.toLocalFile());
    log(QStringLiteral("Could not open %1").arg(where));
    alert(tr("Could not open %1.").arg(where));
}

bool MainWindow::ViewActivity()
{
    bringForward(Activity());
    MenuBar->ViewActivity->setChecked(true);
    return true;
}

} // namespace travin
