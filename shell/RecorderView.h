#pragma once

#include <QObject>

class QLabel;
class QPushButton;

namespace travin {

class Announcer;
class SessionRecorder;

// The recorder's line and its three buttons, as the recorder's state says.
class RecorderView : public QObject
{
    Q_OBJECT

public:
    RecorderView(const SessionRecorder &recorder, QLabel *status, QPushButton *record, QPushButton *stop,
                 QPushButton *pause, Announcer &announcer, QObject *parent);

    void show();

private:
    bool hasFocus() const;

    const SessionRecorder &m_recorder;
    QLabel *m_status;
    QPushButton *m_record;
    QPushButton *m_stop;
    QPushButton *m_pause;
    Announcer &m_announcer;
};

} // namespace travin
