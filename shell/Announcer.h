#pragma once

#include <QString>
#include <QWidget>

namespace travin {

// Tells assistive technology a short text once, when it happens: what OFF did, what
// became of the link, the recorder's state. Sighted users read the same text where it is
// shown; a screen reader hears it without moving there. It is an invisible object of the
// notification role, shown anew for each text: Orca speaks a notification when it is
// shown, and Qt's bridge passes neither Alert events nor announcements on to AT-SPI.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &text);
    // The latest text told.
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    QString m_text;
};

} // namespace travin
