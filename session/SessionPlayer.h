#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

namespace travin {

class MainWindow;
class ProfileGraph;

// Replays a session file to the unit through the main window's Send, with the
// recorded spacing between the commands.
class SessionPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit SessionPlayer(MainWindow &main, QWidget *parent = nullptr);

    // The loaded file's kept lines and where playback stands in them.
    QStringList SessionArray;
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
    void sendDue();

    MainWindow &m_main;
};

} // namespace travin
