#pragma once

#include <QHash>
#include <QString>

class QLabel;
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

// The program's own accessible interfaces: its plain windows read as windows (not as
// fillers), and the labels given to nameValue. Installed once; call before any window.
void installAccessibleInterfaces();

// "MenuBar1" gives "Menu Bar", "ChC_Display" gives "Ch C Display".
QString wordsOf(const QString &objectName);

} // namespace travin
