#pragma once

#include <QHash>
#include <QString>

class QWidget;

namespace travin {

// Gives every control of a window that would reach a screen reader without a name the
// caption a sighted user reads for it: the caption given here by object name, else its
// help tag, else its object name as words. Controls already named by their own text,
// a label that is their buddy or the title of their group box keep that name; a label
// that shows nothing is left alone, so that what it shows later is what it reads.
// Call once, after the window's controls exist.
void nameControls(QWidget *window, const QHash<QString, QString> &captions = {});

// "MenuBar1" gives "Menu Bar", "ChC_Display" gives "Ch C Display".
QString wordsOf(const QString &objectName);

} // namespace travin
