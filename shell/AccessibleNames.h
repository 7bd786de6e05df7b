#pragma once

#include <QHash>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace travin {

// Gives every control of a window that would reach a screen reader without a name the
// caption a sighted user reads for it: the caption given here by object name, else its
// help tag, else its object name as words. Controls already named by their own text,
// a label that is their buddy or the title of their group box keep that name; a label
// that shows nothing is left alone, so that what it shows later is what it reads.
// Call once, after the window's controls exist.
void nameControls(QWidget *window, const QHash<QString, QString> &captions = {});

// The label reads as its caption followed by the value it shows ("Duration 1:05"), as
// it changes; a caption beside it on screen is not read with it otherwise.
void nameValue(QLabel *value, const QString &caption);

// The label is the window's status bar for a screen reader ("read status bar" finds it),
// read as the text it shows.
void readAsStatus(QLabel *status);

// The control's description says what display shows beside it, as the display changes:
// pattern holds %1 for the display's text ("Unit reports %1"); unknown when the display
// shows nothing the unit said.
void describeByDisplay(QWidget *control, QLineEdit *display, const QString &pattern, const QString &unknown);

// The caption a sighted user reads for a control: its accessible name if given, else the
// label it is the buddy of, else the title of its group box; empty when none.
QString captionOf(const QWidget *control);

// The program's own accessible interfaces: its plain windows read as windows (not as
// fillers), the labels given to nameValue and readAsStatus, and its pop-up menus named
// by their captions with the picked row as their value and text (on Linux Qt names a
// combo box by its row, and a screen reader then finds no caption and no value).
// Installed once; call before any window.
void installAccessibleInterfaces();

// "MenuBar1" gives "Menu Bar", "ChC_Display" gives "Ch C Display".
QString wordsOf(const QString &objectName);

} // namespace travin
