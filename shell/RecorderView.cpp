#include "RecorderView.h"

#include "Announcer.h"
#include "SessionRecorder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace travin {

namespace {

// What a recorder's text says, without the count that follows its colon.
QString kind(const QString &text)
{
    return text.section(u':', 0, 0);
}

} // namespace

RecorderView::RecorderView(const SessionRecorder &recorder, QLabel *status, QPushButton *record,
                           QPushButton *stop, QPushButton *pause, Announcer &announcer, QObject *parent)
    : QObject(parent)
    , m_recorder(recorder)
    , m_status(status)
    , m_record(record)
    , m_stop(stop)
    , m_pause(pause)
    , m_announcer(announcer)
{
}

bool RecorderView::hasFocus() const
{
    return m_record->hasFocus() || m_stop->hasFocus() || m_pause->hasFocus();
}

void RecorderView::show()
{
    const QString recorderText = m_recorder.statusText();
    // A count of unsaved lines moving on is told once, when lines first wait.
    if (kind(recorderText) != kind(m_status->text()))
        m_announcer.announce(recorderText.isEmpty()
                                 ? QCoreApplication::translate("travin::MainWindow", "Recording stopped")
                                 : recorderText);
    m_status->setText(recorderText);
    m_status->setToolTip(m_recorder.statusToolTip());
    const bool hadFocus = hasFocus();
    m_stop->setEnabled(m_recorder.stopEnabled());
    m_pause->setEnabled(m_recorder.pauseEnabled());
    m_record->setEnabled(m_recorder.recordEnabled());
    // Record pressed from the keyboard leaves the focus on Stop, and Stop on Record,
    // rather than on whatever follows them.
    if (hadFocus && !hasFocus()) {
        if (m_record->isEnabled())
            m_record->setFocus(Qt::TabFocusReason);
        else if (m_stop->isEnabled())
            m_stop->setFocus(Qt::TabFocusReason);
    }
}

} // namespace travin
