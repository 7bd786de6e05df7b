#pragma once

#include "Act.h"
#include "SessionFile.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class QToolButton;

namespace travin {

class MainWindow;
class ProfileGraph;

// Replays a session file to the unit through the main window's Send, with the
// recorded spacing between the commands. Each line is due its wait after the line
// before it was due (the first tick at Play), measured on a monotonic clock, so a
// late tick never delays the lines after it.
//
// States: NoSession (nothing playable loaded), Ready, Running, Paused, Stopped, Ended.
// halt() ends Running and Paused in Stopped without sending anything: the link has
// closed, or OFF has just sent the only K.
class SessionPlayer : public QWidget
{
    Q_OBJECT

public:
    enum class State { NoSession, Ready, Running, Paused, Stopped, Ended };

    explicit SessionPlayer(MainWindow &main, QWidget *parent = nullptr);

    State state() const { return m_state; }
    // Stops the replay where it stands; sends nothing.
    void halt();
    // When the due line goes out, in nanoseconds of the player's monotonic clock.
    qint64 dueAtNs() const { return m_dueAtNs; }

    // How a chosen file is read; a test may read through a failing device instead.
    std::function<SessionRead(const QString &path)> fileReader = readSessionFile;
    // The monotonic clock the schedule is kept on, in nanoseconds; a test may move it.
    std::function<qint64()> clockNs = [this] { return m_clock.nsecsElapsed(); };

    // The loaded file's kept lines and where playback stands in them.
    QStringList SessionArray;
    QList<int> SessionLineNumbers; // each kept line's number in the file
    int SessionCounter = 0; // index of the due line; -1 is before the first line
    int SessionSize = 0;    // index of the last kept line
    QString NextCommand;    // sent at the next tick; empty sends nothing
    qint64 totaltime = 0;   // whole seconds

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
    QLabel *FilenameLabel = nullptr; // the player's status; the file name is the title
    QLabel *PositionLabelTime = nullptr; // the session's duration
    QLabel *PositionLabel = nullptr;
    QLabel *CurrentLabel = nullptr;
    QLabel *NextLabel = nullptr;
    QTimer *SessionTimer = nullptr;
    ProfileGraph *Graph = nullptr; // the loaded session's level profile, under the controls

    void LoadSession();
    // Reads the session at path (empty: the user cancelled) and makes it ready to play.
    void loadFile(const QString &path);
    void read(int index);
    void UpdateSessionPlayer();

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
    void setTransportEnabled(bool enabled);
    // True when the due line reached the unit or needed no sending.
    bool sendDue();
    void arm(qint64 dueNs);
    void stopped();

    MainWindow &m_main;
    State m_state = State::NoSession;
    quint64 m_playEpoch = 0; // the epoch in force at the latest Play
    QElapsedTimer m_clock;
    qint64 m_dueAtNs = 0;   // when the due line goes out
    qint64 m_dueWaitMs = 0; // its wait, run again in full by Play after Pause or Stop
};

} // namespace travin
