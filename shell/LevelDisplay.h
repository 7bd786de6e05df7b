#pragma once

#include <QLineEdit>

namespace travin {

// A level display of the panel: a read-only field that shows a value as the unit
// reports it. While the unit is not connected it is greyed, and its help tag says that
// it shows the last reading, so that an old value does not read as live.
class LevelDisplay : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // What it shows ("Channel A"), for its help tag while not live, and that help tag
    // while live (none: no help tag).
    void setSubject(const QString &what, const QString &liveTip);
    // Most replies repeat what a display already shows, and laying its text out again
    // costs more than all the rest of a reply: the field is left alone when setText would
    // change nothing (same text, nothing selected, the cursor at the end).
    void showText(const QString &text);
    void showLive(bool live);

private:
    QString m_what;
    QString m_liveTip;
};

} // namespace travin
