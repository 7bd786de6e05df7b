#pragma once

#include <QByteArray>
#include <QDesktopServices>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSerialPort>
#include <QUrl>

#include <functional>

#include <memory>

#include "AboutWindow.h"
#include "ActivityLog.h"
#include "ActivityWindow.h"
#include "LevelSlider.h"
#include "CommandChannel.h"
#include "LinkController.h"
#include "MainWindowForm.h"
#include "Grid.h"
#include "HelpBoxes.h"
#include "HexShow.h"
#include "PortFacility.h"
#include "PortWatcher.h"
#include "SessionCore.h"
#include "SessionPlayer.h"
#include "SessionRecorder.h"
#include "StatusReply.h"

class QLineEdit;
class QMessageBox;
class QSlider;

namespace travin {

class ActTracker;
class Announcer;
class Clock;
class Dialogs;
class Journal;
class MenuBar1;
class PortListView;
class RecorderView;
class StatusLine;
class Settings;

// What the panel needs from outside; the owner keeps them alive for the window's life.
struct Seams
{
    PortFacility *ports;
    Clock *clock;
    Dialogs *dialogs;
    Settings *settings = nullptr; // none: nothing is remembered between runs
    Journal *journal = nullptr;   // none: the log is kept only on screen
};

// The control panel. The window is `main` in the product's own vocabulary (its objectName);
// C++ reserves ::main, so the class is MainWindow and the accessor is travin::main().
// Its controls are the form's, under the design's names.
class MainWindow : public QMainWindow, public MainWindowForm
{
    Q_OBJECT

public:
    explicit MainWindow(const Seams &seams, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Operations used across the program.
    static QString Clean(const QString &text) { return travin::Clean(text); }
    // Hides QObject::disconnect inside this class: callers mean the link, not signals.
    void disconnect() { m_core.letGo(); }
    static QString HexShow(const QString &text) { return travin::HexShow(text); }
    void kill() { m_core.off(); }
    // The Activity Log and the journal stay in English in every language: they are a record
    // that support, the tests and the journal's readers compare word for word.
    void log(const QString &message) { m_core.log(message); }
    void ParseDisplay();
    void parse_battery(int reading);
    // Sends on behalf of the act being handled now, through the link's gate; true when
    // the command reached the unit.
    bool Send(const QString &command) { return m_core.send(command); }
    void Update_mode(int mode);
    void write(const QString &command) { m_core.write(command); }
    // Tells a screen reader a short text at once (what OFF did, the link, the recorder,
    // the watchdog's act): every path that has news for the user says it here.
    void announce(const QString &text);

    ActivityWindow *Activity();           // created hidden on first use
    ActivityWindow *existingActivity() const { return m_activity; }
    // The session below the windows: the link, the recorder, the replay and the log.
    SessionCore &core() { return m_core; }
    // The lines the Activity window shows; emptied when the window closes.
    ActivityLog &activityLog() { return m_core.activityLog(); }
    SessionPlayer *sessionPlayer() const { return m_sessionPlayer; }
    AboutWindow *aboutWindow() const { return m_about; }
    Dialogs &dialogs() const { return *m_seams.dialogs; }
    const Clock &clock() const { return *m_seams.clock; }
    const QList<PortInfo> &ports() const { return m_core.link().ports(); }
    LinkController &link() { return m_core.link(); }
    CommandChannel &channel() { return m_core.link().channel(); }
    PortWatcher &portWatcher() { return m_core.link().portWatcher(); }
    Settings *settings() const { return m_seams.settings; }
    // Keeps the window's place and size between runs under key (when there are settings).
    void rememberGeometry(QWidget *window, const QString &key);
    // Picks the port in the list by the name the list shows, or by its path (a link to
    // it too); false, with a line in the log, when no listed port is that one.
    bool pickPort(const QString &nameOrPath);
    // Picks the port of the last run (Settings), by its identity; not as firmly as a
    // pick by hand.
    void pickRememberedPort();

    // Lets go of the link as the unit should be left: K on the wire, then the port
    // closed. Nothing to do while closed. Every way out of the program passes here.
    void letGo() { m_core.letGo(); }
    // File > Quit, and a termination signal: let go of the link, then quit.
    void quitProgram();

private:
    SessionCore m_core; // before the views of its state below
    LinkController &m_link = m_core.link();
    SessionRecorder &m_recorder = m_core.recorder();

public:
    // Window state, read by tests and the other windows; written only by this window
    // (the recorder's four by the recorder).
    // `buffer`: the reply line while ParseDisplay reads it; otherwise the bytes received
    // after the last line feed (the channel keeps them; this is the window's view).
    QByteArray buffer;
    QString ChannelALabel = tr("Channel A");
    QString ChannelBLabel = tr("Channel B");
    const qint64 &LastEntry = m_recorder.lastEntry(); // microseconds since 1970: exact hundredths
    const bool &LocalConnection = m_link.localConnection();
    const bool &nosend = m_link.nosend(); // set only inside withoutSending()
    const bool &PauseFlag = m_recorder.pauseFlag();
    const bool &RecordFlag = m_recorder.recordFlag();
    const QString &SessionFolderItem = m_recorder.sessionFolderItem();
    bool SessionPlayerMenuFlag = false;
    const SessionRecorder &recorder() const { return m_recorder; }

    // Handlers, named after their control and event.
    void OpenSerial_Action();
    void serial1_Error(QSerialPort::SerialPortError error) { m_link.portFailed(error); }
    void serial1_DataAvailable(const QByteArray &piece);
    // One whole reply line out of the received bytes.
    void serial1_LineAvailable(const QByteArray &line);
    // Bytes as if the port had just delivered them.
    void receive(const QByteArray &piece) { m_link.channel().receive(piece); }
    void AutoPoll_Action() { m_link.poll(); }
    void TimeOutCounter_Action() { m_link.timeOut(); }
    void ChA_Slider_ValueChanged();
    void ChB_Slider_ValueChanged();
    void chC_Slider_ValueChanged();
    void chD_Slider_ValueChanged();
    void power_Change();
    void map_Change();
    void mode_Change();
    void BevelButton1_Action();
    void RecordButton_Action();
    void StopButton_Action() { m_core.stopRecording(); }
    void PauseButton_Action() { m_core.togglePause(); }
    void EnableMenuItems();
    bool FileSessionPlayer();
    // Shows the Session Player with the session at path loaded (from the command line,
    // or handed over by a second start of the program).
    void openSession(const QString &path);
    // Another start of the program asked for this panel: to the front, with the first of
    // its session files (if any) in the Session Player.
    void showHanded(const QStringList &sessionFiles);
    bool FileQuit();
    bool HelpABout();
    bool HelpContents();
    HelpGuide *helpGuide() const { return m_guide; }
    bool HelpAboutQt();
    bool HelpKeys();
    bool ViewActivity();

    // Addresses open with the desktop's viewer; a test may watch instead.
    void setUrlOpener(std::function<bool(const QUrl &)> open) { m_openUrl = std::move(open); }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void activityClosed();
    void open();
    void sliderChanged(QSlider *slider, char letter);
    void setSessionPlayerMenuFlag(bool on);
    void showLink();
    // The level displays say whether they show the unit's latest reply or an older one.
    void showLevelsLive(bool live);
    void settleControls();
    // Shows a window of the panel's own, or brings it forward, raised and active.
    void bringForward(QWidget *window);
    void tellLevel(const QLineEdit *display, const QSlider *slider, int level);
    // The answer of Record's dialog (empty: cancelled).
    void recordTo(const QString &path);
    void alert(const QString &text);
    void stopAlert(const QString &text);
    void alertNoPorts();
    // Opens the full guide; says so in a box and the log when it cannot.
    void openReadme();
    void rememberPort(const QString &identity, const QString &name);

    Seams m_seams;
    Grid m_grid; // the design's arrangement at the desktop's font
    QPointer<ActivityWindow> m_activity;
    QPointer<AboutWindow> m_about;
    QPointer<QMessageBox> m_aboutQt;
    QPointer<QMessageBox> m_keys;
    QPointer<HelpGuide> m_guide;
    Announcer *m_announcer = nullptr;
    PortListView *m_portList = nullptr;
    RecorderView *m_recorderView = nullptr;
    StatusLine *m_statusLine = nullptr;
    QPointer<SessionPlayer> m_sessionPlayer;
    bool m_levelsLive = false; // shown live from the end of createControls()
    std::unique_ptr<ActTracker> m_actTracker;
    std::function<bool(const QUrl &)> m_openUrl = QDesktopServices::openUrl;
};

// The one main window; creates it with the machine's ports, clock and dialogs on first use,
// remembering with settings and keeping the log in journal where they are given.
MainWindow &main(Settings *settings = nullptr, Journal *journal = nullptr);
// Ends the window made by main() (at the end of the run).
void releaseMain();

} // namespace travin
