#include "LevelDisplay.h"

#include <QCoreApplication>

namespace travin {

namespace {

const QString kLiveStyle =
    QStringLiteral("QLineEdit { color: white; background: black; border: 1px solid gray; }");
// A value the unit may no longer be at: greyed, so it does not read as live.
const QString kLastKnownStyle =
    QStringLiteral("QLineEdit { color: rgb(128, 128, 128); background: black; border: 1px solid gray; }");

} // namespace

void LevelDisplay::setSubject(const QString &what, const QString &liveTip)
{
    m_what = what;
    m_liveTip = liveTip;
}

void LevelDisplay::showText(const QString &text)
{
    if (this->text() == text && !hasSelectedText() && cursorPosition() == text.size())
        return;
    setText(text);
}

void LevelDisplay::showLive(bool live)
{
    setStyleSheet(live ? kLiveStyle : kLastKnownStyle);
    // The texts stay in the main window's translation context: these are its displays.
    setToolTip(live ? m_liveTip
                    : QCoreApplication::translate("travin::MainWindow",
                                                  "Last reading of %1, not live: the Q7 is not connected")
                          .arg(m_what));
    // Said instead of the display's cue for an empty field, which reads "OFF".
    setAccessibleDescription(toolTip().isEmpty()
                                 ? QCoreApplication::translate("travin::MainWindow", "As the Q7 reports it")
                                 : toolTip());
}

} // namespace travin
