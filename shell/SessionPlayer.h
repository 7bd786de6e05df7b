#pragma once

#include "SessionFile.h"
#include "SessionReplay.h"
#include "Settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace travin {

class Dialogs;
class ProfileGraph;
class SessionCore;

// The Session Player window: the tape-deck buttons, what the unit has and what comes
// next, and the session's profile. The replay is the session core's, and lives on
// without the window; the handlers only call into it and show what it says. Closing the
// window puts the session away.
class SessionPlayer : public QWidget
{
    Q_OBJECT

    // First, so the references below can be bound to the replay.
    SessionCore &m_core;
    SessionReplay *m_replay;
    Dialogs &m_dialogs;
    Settings *m_settings; // none: nothing is remembered between runs

public:
    using State = SessionReplay::State;
    static constexpr int kRecentFiles = Settings::kRecentSessions;

    SessionPlayer(SessionCore &core, Dialogs &dialogs, Settings *settings, QWidget *parent = nullptr);

    SessionReplay &replay() { return *m_replay; }
    State state() const { return m_replay->state(); }
    // When the due line goes out, in nanoseconds of the replay's monotonic clock.
    qint64 dueAtNs() const { return m_replay->dueAtNs(); }

    // How a chosen file is read, on a worker thread; a test may read through a failing
    // device instead, or wait as a stalled disk does.
    SessionLoader::Reader &fileReader;
    // The replay's monotonic clock, in nanoseconds; a test may move it.
    std::function<qint64()> &clockNs;

    // The loaded file's kept lines and each one's number in the file.
    const QStringList &SessionArray;

    QToolButton *LoadButton = nullptr;
    QToolButton *RestartButton = nullptr;
    QToolButton *StopButton = nullptr;
    QToolButton *PlayButton = nullptr;
    QToolButton *PauseButton = nullptr;
    QToolButton *ForwardButton = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *FilenameLabel = nullptr;     // the player's status; the file name is the title
    QLabel *PositionLabelTime = nullptr; // the session's duration
    QLabel *PositionLabel = nullptr;     // lines done of all lines
    QLabel *CurrentLabel = nullptr;      // the last command the unit received
    QLabel *NextLabel = nullptr;         // the command that goes out next
    QLabel *NextInLabel = nullptr;       // how long until it goes out
    QLabel *ElapsedLabel = nullptr;
    QLabel *RemainingLabel = nullptr;
    QTimer *SessionTimer = nullptr;      // the replay's
    QMenu *RecentMenu = nullptr;         // on the Load button's arrow
    ProfileGraph *Graph = nullptr;       // the loaded session's level profile, under the controls

    void LoadSession();
    // Reads the session at path (empty: the user cancelled) off the window's thread and,
    // once read, makes it ready to play. A session under way ends first, with K.
    void loadFile(const QString &path);
    // A file has been read: shows it and hands it to the replay, or says why it was not.
    void fileRead(const QString &path, const SessionRead &file);
    void UpdateSessionPlayer();
    // The countdown, elapsed and remaining time, which move between lines too.
    void updateTimes();

    // Up to kRecentFiles paths, the latest first.
    QStringList recentFiles() const;

    void LoadButton_Action();
    void RestartButton_Action();
    void StopButton_Action();
    void PlayButton_Action();
    void PauseButton_Action();
    void ForwardButton_Action();
    void SessionTimer_Action();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void showRecentMenu();
    void openRecent(const QString &path);
    void remember(const QString &path);

    QTimer *m_clockShown = nullptr; // moves the times on while a session runs
};

} // namespace travin
