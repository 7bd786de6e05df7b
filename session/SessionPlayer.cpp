#include "SessionPlayer.h"

#include "Commands.h"
#include "Dialogs.h"
#include "FitLabel.h"
#include "MainWindow.h"
#include "PanelCommand.h"
#include "Pictures.h"
#include "ProfileGraph.h"
#include "SessionFile.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <limits>

namespace travin {

namespace {

const QString kNoValue = QStringLiteral("-");
const QString kNoCommand = QStringLiteral("--");

constexpr qint64 kNsPerMs = 1'000'000;
// Waits beyond this (about 31 years) are taken as this, so due times stay in range.
constexpr qint64 kLongestWaitMs = 1'000'000'000'000;
// A tick this early (a wait longer than one timer run) only re-arms.
constexpr qint64 kEarlyNs = 2 * kNsPerMs;

qint64 dueWaitMs(const QString &line)
{
    return qMin(waitMillis(line), kLongestWaitMs);
}

// ms after the time t (ns), saturating.
qint64 later(qint64 t, qint64 ms)
{
    qint64 due = 0;
    if (qAddOverflow(t, ms * kNsPerMs, &due))
        return std::numeric_limits<qint64>::max();
    return due;
}

} // namespace

SessionPlayer::SessionPlayer(MainWindow &main, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_main(main)
{
    setObjectName(QStringLiteral("SessionPlayer"));
    setWindowTitle(QStringLiteral("Travin Session Player"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(443, 142);
    m_clock.start();
    createControls();
}

void SessionPlayer::createControls()
{
    auto button = [this](const char *name, const QString &text, int left, const QIcon &picture,
                         const QString &tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setIcon(picture);
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setToolTip(tip);
        b->setGeometry(left, 12, 60, 68);
        b->setEnabled(false);
        return b;
    };
    // File lines end up in these labels: never let one be taken for rich text.
    auto label = [this](const char *name, const QString &text, int l, int t, int w, int h) {
        auto *lbl = new QLabel(text, this);
        lbl->setObjectName(QLatin1String(name));
        lbl->setTextFormat(Qt::PlainText);
        lbl->setGeometry(l, t, w, h);
        return lbl;
    };
    // The values change with the file; a long command or a large count reads smaller
    // or cut with "…" rather than clipped unseen.
    auto value = [this](const char *name, const QString &text, int l, int t, int w, int h) {
        QLabel *lbl = new FitLabel(text, this);
        lbl->setObjectName(QLatin1String(name));
        lbl->setTextFormat(Qt::PlainText);
        lbl->setGeometry(l, t, w, h);
        return lbl;
    };
    auto small = [](QLabel *lbl) {
        QFont font = lbl->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        lbl->setFont(font);
    };

    Pictures &pictures = Pictures::instance();
    LoadButton = button("LoadButton", QStringLiteral("Load"), 11, pictures.buttoneject(),
                        QStringLiteral("Loads Travin Session File"));
    LoadButton->setEnabled(true);
    RestartButton = button("RestartButton", QStringLiteral("Restart"), 83, pictures.buttonbegin(),
                           QStringLiteral("Returns Play to start of Session File"));
    StopButton = button("StopButton", QStringLiteral("Stop"), 155, pictures.buttonstop(),
                        QStringLiteral("Stop playing Session File"));
    PlayButton = button("PlayButton", QStringLiteral("Play"), 224, pictures.buttonplay(), QStringLiteral("Play"));
    PauseButton = button("PauseButton", QStringLiteral("Pause"), 296, pictures.buttonpause(),
                         QStringLiteral("Pause "));
    ForwardButton = button("ForwardButton", QStringLiteral("Fwd"), 368, pictures.stepforward(),
                           QStringLiteral("Steps Forward"));

    Label5 = label("Label5", QStringLiteral("Duration"), 188, 94, 46, 20);
    Label4 = label("Label4", QStringLiteral("Position"), 255, 94, 46, 20);
    Label2 = label("Label2", QStringLiteral("Current"), 325, 94, 46, 20);
    Label3 = label("Label3", QStringLiteral("Next"), 388, 94, 46, 20);
    for (QLabel *caption : {Label5, Label4, Label2, Label3})
        small(caption);
    FilenameLabel = label("FilenameLabel", QStringLiteral("no session loaded"), 11, 112, 204, 20);
    // On the line of the other values, so the row reads as one.
    PositionLabelTime = value("PositionLabelTime", kNoValue, 187, 112, 62, 20);
    PositionLabel = value("PositionLabel", kNoValue, 255, 112, 51, 20);
    CurrentLabel = value("CurrentLabel", kNoCommand, 325, 112, 54, 20);
    QFont bold = CurrentLabel->font();
    bold.setBold(true);
    CurrentLabel->setFont(bold);
    NextLabel = value("NextLabel", kNoCommand, 391, 112, 37, 20);

    // Under the design's controls, which keep their places: the window grows by the graph.
    Graph = new ProfileGraph(this);
    Graph->setGeometry(0, height(), width(), ProfileGraph::kHeight);
    setFixedSize(width(), height() + ProfileGraph::kHeight);

    SessionTimer = new QTimer(this);
    SessionTimer->setObjectName(QStringLiteral("SessionTimer"));
    SessionTimer->setSingleShot(true);
    SessionTimer->setTimerType(Qt::PreciseTimer);
    SessionTimer->setInterval(1000);

    connect(LoadButton, &QToolButton::clicked, this, &SessionPlayer::LoadButton_Action);
    connect(RestartButton, &QToolButton::clicked, this, &SessionPlayer::RestartButton_Action);
    connect(StopButton, &QToolButton::clicked, this, &SessionPlayer::StopButton_Action);
    connect(PlayButton, &QToolButton::clicked, this, &SessionPlayer::PlayButton_Action);
    connect(PauseButton, &QToolButton::clicked, this, &SessionPlayer::PauseButton_Action);
    connect(ForwardButton, &QToolButton::clicked, this, &SessionPlayer::ForwardButton_Action);
    connect(SessionTimer, &QTimer::timeout, this, &SessionPlayer::SessionTimer_Action);
}

void SessionPlayer::closeEvent(QCloseEvent *event)
{
    // Closing the window while a session is under way is its Stop; the window is
    // deleted later, and no tick may run in between.
    SessionTimer->stop();
    if (m_state == State::Running || m_state == State::Paused) {
        m_state = State::Stopped;
        m_main.Send(kOffCommand);
    }
    QWidget::closeEvent(event);
}

void SessionPlayer::halt()
{
    SessionTimer->stop();
    if (m_state == State::Running || m_state == State::Paused)
        stopped();
}

void SessionPlayer::stopped()
{
    m_state = State::Stopped;
    FilenameLabel->setText(QStringLiteral("Stopped"));
    PlayButton->setEnabled(true);
    PauseButton->setEnabled(false);
    ForwardButton->setEnabled(false);
}

void SessionPlayer::arm(qint64 dueNs)
{
    m_dueAtNs = dueNs;
    const qint64 remainingNs = dueNs - clockNs();
    const qint64 remainingMs =
        remainingNs <= 0 ? 0 : remainingNs / kNsPerMs + (remainingNs % kNsPerMs >= kNsPerMs / 2 ? 1 : 0);
    SessionTimer->start(int(qMin<qint64>(remainingMs, std::numeric_limits<int>::max())));
}

void SessionPlayer::setTransportEnabled(bool enabled)
{
    for (QToolButton *b : {RestartButton, StopButton, PlayButton, PauseButton, ForwardButton})
        b->setEnabled(enabled);
}

void SessionPlayer::LoadSession()
{
    m_main.dialogs().openFileName(
        this, sessionFileRequest(QStringLiteral("Load Travin Session File"), QStringLiteral("Load Travin Session")),
        [this](const QString &path) { loadFile(path); });
}

void SessionPlayer::loadFile(const QString &path)
{
    if (path.isEmpty())
        return;
    // The lines are about to change under the position, and a message box may open
    // before they are complete: nothing plays until the new file has been judged.
    SessionTimer->stop();

    const QString name = QFileInfo(path).fileName();
    m_main.log(QStringLiteral("Loading ") + name);
    SessionArray.clear();
    SessionLineNumbers.clear();
    SessionSize = 0;
    const SessionRead file = fileReader(path);
    SessionArray = file.lines;
    SessionLineNumbers = file.lineNumbers;
    if (!file.ok)
        m_main.dialogs().alert(this, QStringLiteral("Error accessing file ") + name + QLatin1Char('.'));
    SessionSize = int(SessionArray.size()) - 1;
    // A file read only in part is not played, so it shows no profile either.
    Graph->setProfile(file.ok ? makeSessionProfile(SessionArray, SessionLineNumbers) : SessionProfile());
    m_main.log(QStringLiteral("Session Loaded %1 lines stored").arg(SessionSize + 1));
    setWindowTitle(name);
    FilenameLabel->setText(QStringLiteral("Ready"));
    SessionCounter = -1;

    const bool valid = isValidSession(SessionArray);
    // A file read only in part may end in a cut command: none of it is played.
    if (!valid || !file.ok) {
        // Nothing from the earlier file stays on show or goes on playing, and nothing
        // can be played from this one.
        m_state = State::NoSession;
        NextCommand.clear();
        totaltime = 0;
        setTransportEnabled(false);
        PositionLabelTime->setText(kNoValue);
        PositionLabel->setText(kNoValue);
        CurrentLabel->setText(kNoCommand);
        NextLabel->setText(kNoCommand);
        if (!valid) {
            m_main.dialogs().alert(this, QStringLiteral("Invalid Session File"));
            m_main.log(QStringLiteral("Invalid Session File"));
        }
        return;
    }

    m_state = State::Ready;
    totaltime = CountSession(SessionArray);
    // Before line 0 nothing is due: the first tick only arms line 0's own wait.
    NextCommand.clear();
    m_dueWaitMs = 0;
    SessionTimer->setInterval(0);
    UpdateSessionPlayer();
    RestartButton->setEnabled(true);
    PlayButton->setEnabled(true);
    ForwardButton->setEnabled(true);
}

void SessionPlayer::read(int index)
{
    NextCommand = commandAt(SessionArray, index);
}

void SessionPlayer::UpdateSessionPlayer()
{
    PositionLabel->setText(QStringLiteral("%1/%2").arg(SessionCounter + 1).arg(SessionSize + 1));
    PositionLabelTime->setText(showTime(totaltime));
    CurrentLabel->setText(SessionCounter < 0 ? QStringLiteral("Start")
                                             : DisplayCommand(SessionArray.value(SessionCounter)));
    NextLabel->setText(SessionCounter < SessionSize ? DisplayCommand(SessionArray.value(SessionCounter + 1))
                                                    : QStringLiteral("End"));
    Graph->setPlayPosition(SessionCounter);
}

void SessionPlayer::sendDue()
{
    if (SessionCounter < 0)
        return; // the tick at Play: nothing is due before line 0
    // A session makes the unit do only what the panel's own controls can.
    if (!isPanelCommand(NextCommand)) {
        m_main.log(QStringLiteral("Skipped line %1: not a command the unit accepts")
                       .arg(SessionLineNumbers.value(SessionCounter, SessionCounter + 1)));
        return;
    }
    m_main.Send(NextCommand, Act::sessionLine(m_playEpoch));
}

void SessionPlayer::SessionTimer_Action()
{
    if (m_state != State::Running)
        return;
    if (m_dueAtNs - clockNs() > kEarlyNs) {
        arm(m_dueAtNs); // the rest of a wait longer than one timer run
        return;
    }
    QPointer<SessionPlayer> self(this);
    sendDue();
    if (!self)
        return; // closed while a failing link reported its error
    if (m_state != State::Running)
        return; // the link closed while sending: halted at this line, which Play sends again
    ++SessionCounter;
    if (SessionCounter >= 0 && SessionCounter < SessionArray.size()) {
        read(SessionCounter);
        m_dueWaitMs = dueWaitMs(SessionArray.at(SessionCounter));
        arm(later(m_dueAtNs, m_dueWaitMs));
        UpdateSessionPlayer();
        return;
    }
    SessionTimer->stop();
    m_state = State::Ended;
    FilenameLabel->setText(QStringLiteral("End"));
    for (QToolButton *b : {StopButton, PauseButton, PlayButton, ForwardButton})
        b->setEnabled(false);
    Graph->setPlayPosition(SessionCounter);
}

void SessionPlayer::LoadButton_Action()
{
    LoadSession();
}

void SessionPlayer::PlayButton_Action()
{
    // The replay is one act of the user's: an OFF or letting go after Play ends it.
    m_playEpoch = m_main.epoch();
    m_state = State::Running;
    FilenameLabel->setText(QStringLiteral("Running"));
    arm(later(clockNs(), m_dueWaitMs));
    PauseButton->setEnabled(true);
    StopButton->setEnabled(true);
    ForwardButton->setEnabled(true);
    PlayButton->setEnabled(false);
}

void SessionPlayer::PauseButton_Action()
{
    m_state = State::Paused;
    FilenameLabel->setText(QStringLiteral("Pause"));
    SessionTimer->stop();
    PlayButton->setEnabled(true);
    ForwardButton->setEnabled(false);
}

void SessionPlayer::StopButton_Action()
{
    SessionTimer->stop();
    FilenameLabel->setText(QStringLiteral("Stopped"));
    m_state = State::Stopped;
    QPointer<SessionPlayer> self(this);
    m_main.Send(kOffCommand);
    if (!self)
        return;
    stopped();
}

void SessionPlayer::ForwardButton_Action()
{
    if (!SessionTimer->isActive())
        return;
    m_dueWaitMs = 10;
    arm(later(clockNs(), m_dueWaitMs));
}

void SessionPlayer::RestartButton_Action()
{
    SessionTimer->stop();
    m_main.log(QStringLiteral("RESTART"));
    SessionCounter = -1;
    NextCommand.clear();
    m_state = State::Ready;
    m_dueWaitMs = 0;
    SessionTimer->setInterval(0);
    PauseButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    StopButton->setEnabled(false);
    PlayButton->setEnabled(true);
    UpdateSessionPlayer();
}

} // namespace travin
