#include "SessionPlayer.h"

#include "AccessibleNames.h"

#include "Dialogs.h"
#include "FitLabel.h"
#include "FocusRing.h"
#include "Grid.h"
#include "Pictures.h"
#include "PlainText.h"
#include "ProfileGraph.h"
#include "SessionCore.h"
#include "SessionFile.h"
#include "SessionProfile.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace travin {

namespace {

const QString kNoValue = QStringLiteral("-");
const QString kNoCommand = QStringLiteral("--");

// Under the design's rows: the times, then the graph.
constexpr int kTimesRow = 134;
constexpr int kTimesHeight = 18;
constexpr int kShownTimeStepMs = 200;

QString untilText(qint64 ms)
{
    if (ms < 60'000)
        return SessionPlayer::tr("in %1 s").arg(QLocale().toString(double(ms) / 1000.0, 'f', 1));
    return SessionPlayer::tr("in %1").arg(showTime((ms + 999) / 1000));
}

} // namespace

SessionPlayer::SessionPlayer(SessionCore &core, Dialogs &dialogs, Settings *settings, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_core(core)
    , m_replay(&core.replay())
    , m_dialogs(dialogs)
    , m_settings(settings)
    , fileReader(m_replay->loader().reader)
    , clockNs(m_replay->clockNs)
    , SessionArray(m_replay->lines())
{
    setObjectName(QStringLiteral("SessionPlayer"));
    setWindowTitle(tr("Travin Session Player"));
    setAttribute(Qt::WA_DeleteOnClose);
    createControls();
    UpdateSessionPlayer();
    if (m_settings)
        m_settings->rememberGeometry(this, QStringLiteral("SessionPlayer"));
    auto *closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    showFocusRing(this);
}

void SessionPlayer::createControls()
{
    const Grid grid(font());
    auto button = [this, &grid](const char *name, const QString &text, int left, const QIcon &picture,
                                const QString &tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setIcon(picture);
        b->setIconSize(grid.size(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setToolTip(tip);
        grid.place(b, left, 12, 60, 68);
        b->setEnabled(false);
        return b;
    };
    // File lines end up in these labels: never let one be taken for rich text.
    auto label = [this, &grid](const char *name, const QString &text, int l, int t, int w, int h) {
        auto *lbl = new QLabel(text, this);
        lbl->setObjectName(QLatin1String(name));
        lbl->setTextFormat(Qt::PlainText);
        grid.place(lbl, l, t, w, h);
        return lbl;
    };
    // The values change with the file; a long command or a large count reads smaller
    // or cut with "…" rather than clipped unseen.
    auto value = [this, &grid](const char *name, const QString &text, int l, int t, int w, int h) {
        QLabel *lbl = new FitLabel(text, this);
        lbl->setObjectName(QLatin1String(name));
        lbl->setTextFormat(Qt::PlainText);
        grid.place(lbl, l, t, w, h);
        return lbl;
    };
    auto small = [](QLabel *lbl) {
        QFont font = lbl->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        lbl->setFont(font);
    };

    Pictures &pictures = Pictures::instance();
    LoadButton = button("LoadButton", tr("Load"), 11, pictures.buttoneject(),
                        tr("Loads Travin Session File"));
    LoadButton->setEnabled(true);
    // The arrow beside Load offers the sessions loaded lately.
    RecentMenu = new QMenu(LoadButton);
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    RecentMenu->setToolTipsVisible(true);
    LoadButton->setMenu(RecentMenu);
    LoadButton->setPopupMode(QToolButton::MenuButtonPopup);
    RestartButton = button("RestartButton", tr("Restart"), 83, pictures.buttonbegin(),
                           tr("Returns Play to start of Session File"));
    StopButton = button("StopButton", tr("Stop"), 155, pictures.buttonstop(),
                        tr("Stop playing Session File"));
    PlayButton = button("PlayButton", tr("Play"), 224, pictures.buttonplay(), tr("Play"));
    PauseButton = button("PauseButton", tr("Pause"), 296, pictures.buttonpause(),
                         tr("Pause "));
    ForwardButton = button("ForwardButton", tr("Fwd"), 368, pictures.stepforward(),
                           tr("Steps Forward"));

    Label5 = label("Label5", tr("Duration"), 188, 94, 46, 20);
    Label4 = label("Label4", tr("Position"), 255, 94, 46, 20);
    Label2 = label("Label2", tr("Current"), 325, 94, 46, 20);
    Label3 = label("Label3", tr("Next"), 388, 94, 46, 20);
    for (QLabel *caption : {Label5, Label4, Label2, Label3})
        small(caption);
    FilenameLabel = value("FilenameLabel", tr("no session loaded"), 11, 112, 204, 20);
    // On the line of the other values, so the row reads as one.
    PositionLabelTime = value("PositionLabelTime", kNoValue, 187, 112, 62, 20);
    PositionLabel = value("PositionLabel", kNoValue, 255, 112, 51, 20);
    CurrentLabel = value("CurrentLabel", kNoCommand, 325, 112, 54, 20);
    QFont bold = CurrentLabel->font();
    bold.setBold(true);
    CurrentLabel->setFont(bold);
    NextLabel = value("NextLabel", kNoCommand, 391, 112, 37, 20);

    nameValue(FilenameLabel, tr("Session file"));
    nameValue(PositionLabelTime, Label5->text());
    nameValue(PositionLabel, Label4->text());
    nameValue(CurrentLabel, Label2->text());
    nameValue(NextLabel, Label3->text());

    ElapsedLabel = value("ElapsedLabel", QString(), 11, kTimesRow, 170, kTimesHeight);
    RemainingLabel = value("RemainingLabel", QString(), 187, kTimesRow, 198, kTimesHeight);
    NextInLabel = value("NextInLabel", QString(), 388, kTimesRow, 47, kTimesHeight);
    for (QLabel *time : {ElapsedLabel, RemainingLabel, NextInLabel})
        small(time);

    // Under the design's controls, which keep their places: the window grows by the graph.
    const int graphTop = kTimesRow + kTimesHeight + 4;
    Graph = new ProfileGraph(this);
    Graph->setGeometry(0, grid(graphTop), grid(443), grid(ProfileGraph::kHeight));
    setFixedSize(grid.size(443, graphTop + ProfileGraph::kHeight));

    SessionTimer = m_replay->timer();
    m_clockShown = new QTimer(this);
    m_clockShown->setInterval(kShownTimeStepMs);

    connect(LoadButton, &QToolButton::clicked, this, &SessionPlayer::LoadButton_Action);
    connect(RestartButton, &QToolButton::clicked, this, &SessionPlayer::RestartButton_Action);
    connect(StopButton, &QToolButton::clicked, this, &SessionPlayer::StopButton_Action);
    connect(PlayButton, &QToolButton::clicked, this, &SessionPlayer::PlayButton_Action);
    connect(PauseButton, &QToolButton::clicked, this, &SessionPlayer::PauseButton_Action);
    connect(ForwardButton, &QToolButton::clicked, this, &SessionPlayer::ForwardButton_Action);
    connect(RecentMenu, &QMenu::aboutToShow, this, &SessionPlayer::showRecentMenu);
    connect(m_replay, &SessionReplay::changed, this, &SessionPlayer::UpdateSessionPlayer);
    connect(&m_replay->loader(), &SessionLoader::loaded, this, &SessionPlayer::fileRead);
    // Between lines only the times move.
    connect(m_clockShown, &QTimer::timeout, this, &SessionPlayer::updateTimes);
}

void SessionPlayer::closeEvent(QCloseEvent *event)
{
    // Closing the window puts the session away: one under way ends with K, and the next
    // window starts with none.
    m_core.closeSession();
    QWidget::closeEvent(event);
}

void SessionPlayer::LoadSession()
{
    FileDialogRequest request =
        sessionFileRequest(tr("Load Travin Session File"), tr("Load Travin Session"));
    if (m_settings)
        request.folder = m_settings->loadFolder();
    m_dialogs.openFileName(this, request, [this](const QString &path) { loadFile(path); });
}

void SessionPlayer::loadFile(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (m_settings)
        m_settings->setLoadFolder(path);
    m_core.log(QStringLiteral("Loading ") + info.fileName());
    // Read on a worker; the answer comes to fileRead(). A session under way ends first.
    const QString dropped = m_replay->open(path);
    if (!dropped.isEmpty())
        m_core.log(QStringLiteral("Dropped %1 - still being read when another file was chosen")
                       .arg(QFileInfo(dropped).fileName()));
}

void SessionPlayer::fileRead(const QString &path, const SessionRead &file)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A file refused unread leaves the player as it was: nothing of it is known.
    if (file.refusal != SessionRead::Refusal::None) {
        const QString why = refusalText(file, name);
        m_core.log(QStringLiteral("Not loaded: ") + why);
        m_dialogs.alert(this, why);
        return;
    }
    if (file.missing && recentFiles().contains(info.absoluteFilePath())) {
        if (m_settings)
            m_settings->removeRecentSession(info.absoluteFilePath());
        m_dialogs.alert(this, tr("The session file %1 no longer exists; it has been removed "
                                        "from the recent sessions.")
                                         .arg(QDir::toNativeSeparators(path)));
        return;
    }

    m_core.log(QStringLiteral("Session Loaded %1 lines stored").arg(file.lines.size()));
    setWindowTitle(name);
    // A file read only in part is not played, so it shows no profile either. The profile
    // first: loading shows the replay's position on it.
    Graph->setProfile(file.ok && file.profile ? *file.profile : SessionProfile());
    const bool playable = m_replay->load(file);
    if (!file.ok)
        m_dialogs.alert(this, tr("Error accessing file %1.").arg(name));
    if (!isValidSession(file.lines)) {
        m_dialogs.alert(this, tr("Invalid Session File"));
        m_core.log(QStringLiteral("Invalid Session File"));
    }
    if (playable)
        remember(info.absoluteFilePath());
}

QStringList SessionPlayer::recentFiles() const
{
    return m_settings ? m_settings->recentSessions() : QStringList();
}

void SessionPlayer::remember(const QString &path)
{
    if (m_settings)
        m_settings->addRecentSession(path);
}

void SessionPlayer::showRecentMenu()
{
    RecentMenu->clear();
    const QStringList recent = recentFiles();
    if (recent.isEmpty()) {
        RecentMenu->addAction(tr("No recent sessions"))->setEnabled(false);
        return;
    }
    for (const QString &path : recent) {
        QString text = QFileInfo(path).fileName();
        // A file name is shown as it is, never as a menu mnemonic.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = RecentMenu->addAction(text);
        action->setToolTip(plainToolTip(QDir::toNativeSeparators(path)));
        connect(action, &QAction::triggered, this, [this, path] { openRecent(path); });
    }
}

void SessionPlayer::openRecent(const QString &path)
{
    // Whether it is still there is found out on the worker: even that may wait on a disk.
    loadFile(path);
}

void SessionPlayer::UpdateSessionPlayer()
{
    const SessionReplay &r = *m_replay;
    FilenameLabel->setText(r.statusText());
    RestartButton->setEnabled(r.canRestart());
    StopButton->setEnabled(r.canStop());
    PlayButton->setEnabled(r.canPlay());
    PauseButton->setEnabled(r.canPause());
    ForwardButton->setEnabled(r.canForward());
    PlayButton->setToolTip(r.linkOpen() ? tr("Play") : tr("Play - connect to the Q7 first"));

    const qsizetype size = r.lines().size();
    if (r.state() == State::NoSession) {
        PositionLabelTime->setText(kNoValue);
        PositionLabel->setText(kNoValue);
        CurrentLabel->setText(kNoCommand);
        NextLabel->setText(kNoCommand);
        NextInLabel->clear();
        ElapsedLabel->clear();
        RemainingLabel->clear();
    } else {
        PositionLabelTime->setText(showTime(r.totalSeconds()));
        PositionLabel->setText(QStringLiteral("%1/%2").arg(r.dueLine()).arg(size));
        CurrentLabel->setText(r.receivedLine() < 0 ? tr("Start")
                                                   : DisplayCommand(r.lines().at(r.receivedLine())));
        const bool more = r.dueLine() < size;
        NextLabel->setText(more ? DisplayCommand(r.lines().at(r.dueLine())) : tr("End"));
        updateTimes();
    }
    Graph->setPlayPosition(r.dueLine());
    if (r.state() != State::Running)
        m_clockShown->stop();
    else if (!m_clockShown->isActive())
        m_clockShown->start();
}

void SessionPlayer::updateTimes()
{
    const SessionReplay &r = *m_replay;
    if (r.state() == State::NoSession)
        return;
    NextInLabel->setText(r.dueLine() < r.lines().size() ? untilText(r.untilDueMs()) : QString());
    // Elapsed and remaining add up to the duration shown, which is rounded to the nearest
    // second: the part left is rounded the same way, so a session not yet begun has all of
    // it left and one played to its end none (cut, 14.6 s played of 15 would read 14 and 1).
    const qint64 total = r.totalSeconds();
    const qint64 leftMs = r.dueLine() < r.lines().size() ? r.remainingMs() : 0;
    const qint64 remaining = qBound<qint64>(0, leftMs / 1000 + (leftMs % 1000 >= 500 ? 1 : 0), total);
    ElapsedLabel->setText(tr("Elapsed %1").arg(showTime(total - remaining)));
    RemainingLabel->setText(tr("Remaining %1").arg(showTime(remaining)));
}

void SessionPlayer::SessionTimer_Action()
{
    m_replay->tick();
}

void SessionPlayer::LoadButton_Action()
{
    LoadSession();
}

void SessionPlayer::PlayButton_Action()
{
    m_replay->play();
}

void SessionPlayer::PauseButton_Action()
{
    m_replay->pause();
}

void SessionPlayer::StopButton_Action()
{
    m_replay->stop();
}

void SessionPlayer::ForwardButton_Action()
{
    m_replay->forward();
}

void SessionPlayer::RestartButton_Action()
{
    m_replay->restart();
}

} // namespace travin
