#pragma once

#include "BatteryCanvas.h"
#include "LevelDisplay.h"

#include <QCoreApplication>

class QComboBox;
class QGroupBox;
class QLabel;
class QMainWindow;
class QPushButton;
class QSerialPort;
class QTimer;
class QWidget;

namespace travin {

class LevelSlider;
class MenuBar1;

// The panel's controls under the design's names, as a form drawn in Qt Designer holds
// them: setup() builds them from one table of the design, and the window that inherits
// the form reaches each as its own (window.ChA_Slider). Their handlers are the window's.
struct MainWindowForm
{
    // Builds the menu bar and every control in its design place on the desktop's grid,
    // with its texts, help tags, accessible names, buddies and the tab order.
    void setup(QMainWindow *window);

    // Controls, in creation order.
    QGroupBox *PowerGroup = nullptr;
    QComboBox *power = nullptr;
    QComboBox *map = nullptr;
    QGroupBox *ChannelBGroup = nullptr;
    LevelSlider *ChB_Slider = nullptr;
    LevelDisplay *ChB_Display = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QComboBox *mode = nullptr;
    QGroupBox *ChannelAGroup = nullptr;
    LevelSlider *ChA_Slider = nullptr;
    LevelDisplay *ChA_Display = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QComboBox *serialportlist = nullptr;
    QPushButton *OpenSerial = nullptr;
    QSerialPort *serial1 = nullptr; // the link's port, handed over by the window
    QPushButton *BevelButton1 = nullptr;
    QWidget *Separator1 = nullptr;
    QLabel *status = nullptr;
    QLabel *VersionStatus = nullptr;
    QTimer *AutoPoll = nullptr; // the link's poll timer, handed over by the window
    QGroupBox *CHC_Groupbox = nullptr;
    LevelDisplay *ChC_Display = nullptr;
    QLabel *CLabel = nullptr;
    LevelSlider *chC_Slider = nullptr;
    QLabel *Chigh = nullptr;
    QLabel *clow = nullptr;
    QGroupBox *ChD_groupbox = nullptr;
    QLabel *DLabel = nullptr;
    LevelDisplay *ChD_Display = nullptr;
    LevelSlider *chD_Slider = nullptr;
    QLabel *Dhigh = nullptr;
    QLabel *Dlow = nullptr;
    QLabel *Label1 = nullptr;
    QTimer *TimeOutCounter = nullptr; // the link's reply time-out, handed over by the window
    QPushButton *RecordButton = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *PauseButton = nullptr;
    QLabel *RecordStatus = nullptr;
    BatteryCanvas *Battery = nullptr;
    MenuBar1 *MenuBar = nullptr;

    // The texts are the window's, translated in its context, as a Designer form's are.
    Q_DECLARE_TR_FUNCTIONS(travin::MainWindow)
};

} // namespace travin
