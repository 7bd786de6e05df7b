#pragma once

#include "Grid.h"
#include "SessionProfile.h"

#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

namespace travin {

// The level profile of the loaded session under the Session Player's controls: the
// levels of channel A and B over time, the mode, power and skipped lines as ticks,
// and a playhead where the player stands. It only shows; it sends nothing and cannot
// move the player.
class ProfileGraph : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 160;
    enum Channel { ChannelA, ChannelB };

    explicit ProfileGraph(QWidget *parent = nullptr);

    void setProfile(SessionProfile profile);
    const SessionProfile &profile() const { return m_profile; }

    // Where the player stands: the index of its due line, -1 before the first. The
    // playhead marks when the line before it was due, the last one sent, since Play
    // after Pause or Stop runs the due line's wait again in full.
    void setPlayPosition(int dueLine);
    // -1 when there is no playhead (no session).
    qint64 playheadMs() const;

    // Where the levels are drawn, in the widget's own coordinates.
    QRect plotRect() const;
    double xAt(qint64 ms) const;
    double yAt(int level) const;
    // What hovering over column x shows; empty where there is nothing.
    QString toolTipAt(int x) const;

    // A tick of the time axis and its label; a label that would not fit is left empty.
    struct TimeMark
    {
        qint64 ms = 0;
        double x = 0;
        QString label;
        QRectF labelRect;
    };
    QList<TimeMark> timeMarks() const;

    static QColor channelColor(Channel channel, const QPalette &palette);
    // Everything but the playhead, as kept between paints.
    void drawProfile(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void layoutProfile();
    void updateDescription();
    int playheadX() const;
    QRect playheadRect(int x) const;
    void showToolTipAt(const QPoint &pos, const QPoint &globalPos);

    SessionProfile m_profile;
    bool m_loaded = false; // a file was loaded, valid or not
    int m_dueLine = -1;
    qint64 m_spanMs = 1000;
    // Precomputed for the current size, one vertical run per pixel column at most.
    QList<QRectF> m_lineA;
    QList<QRectF> m_lineB;
    QList<QRectF> m_modeTicks;
    QList<QRectF> m_powerTicks;
    QList<QRectF> m_skipTicks;
    QPixmap m_cache;
    bool m_cacheValid = false;
    int m_tipColumn = -1;
    Grid m_grid{1.0}; // its design lengths at the current font
};

} // namespace travin
