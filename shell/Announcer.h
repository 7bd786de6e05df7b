#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QComboBox;

namespace travin {

// Tells assistive technology a short text once, when it happens: what OFF did, what
// became of the link, the recorder's state. Sighted users read the same text where it is
// shown; a screen reader hears it without moving there.
//
// Each text is presented as an invisible object of the notification role, shown: Orca
// speaks a notification when it is shown (Qt's bridge passes neither Alert events nor
// announcements on to AT-SPI). A screen reader reads the object's name some time after
// the event, and a new utterance cuts off the one being spoken; so texts are never
// presented over one another. The texts of one moment (one turn of the event loop) go
// out together, in order, as one notification; what comes while that is being said
// waits, in order, and goes out together once it has been said. Each presentation is an object of its own, kept
// until several newer ones have gone out, so its name is still there when it is read.
// A text already waiting is not queued twice.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &text);
    // Takes the text back if it is still waiting.
    void withdraw(const QString &text);
    // A box shows the text: a screen reader reads a box when it gets the keyboard, so the
    // text is not said here too; unless the box has not got the keyboard a moment later
    // (a desktop that keeps new windows from taking it), when it is said after all.
    void leaveToBox(const QString &text);
    static constexpr int kBoxReadMs = 600;
    // Says at once, cutting off whatever is being said, as a key's echo does: the row the
    // user has just stepped to in a closed pop-up menu, which a screen reader leaves
    // unsaid (it hears only that the menu's selection changed, and finds no selection).
    void echo(const QString &text);
    // Echoes each row the user picks in the menu while its list is closed.
    void echoPicks(QComboBox *menu);
    // The latest text presented.
    QString text() const { return m_text; }
    // The latest presentation is still being said: a new text waits.
    bool speaking() const { return m_speaking.isActive(); }
    // Texts waiting to be presented, oldest first.
    const QStringList &waiting() const { return m_waiting; }
    // How long a text is given to be spoken before the next goes out.
    static int speakingMs(const QString &text);

signals:
    void presented(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    void present();
    void show(const QString &text);

    QString m_text;
    QStringList m_waiting;
    QTimer m_gathering; // the texts of this moment are still coming
    QTimer m_speaking; // runs while the latest presentation is being spoken
    QList<QPointer<QWidget>> m_notes; // the latest presentations, oldest first
};

} // namespace travin
