#include "ProfileGraph.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QToolTip>

#include <cmath>
#include <limits>

namespace travin {

namespace {

// Layout in logical pixels; the plot is 100 pixels high, one per percent.
constexpr int kLeft = 40;
constexpr int kRightMargin = 14;
constexpr int kPlotTop = 20;
constexpr int kPlotHeight = 100;
constexpr int kLaneHeight = 5;
constexpr int kModeLane = kPlotTop + kPlotHeight + 3;
constexpr int kPowerLane = kModeLane + kLaneHeight + 2;
constexpr int kSkipLane = kPowerLane + kLaneHeight + 2;
constexpr int kTimeLabels = kSkipLane + kLaneHeight + 2;
constexpr qint64 kShortestSpanMs = 1000;

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Base).lightness() < 128;
}

QColor blend(const QColor &a, const QColor &b, qreal share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

QColor powerColor(const QPalette &palette)
{
    return isDark(palette) ? QColor(0x4d, 0xd0, 0xc0) : QColor(0x00, 0x79, 0x6b);
}

QColor skipColor(const QPalette &palette)
{
    return isDark(palette) ? QColor(0xff, 0x6b, 0x6b) : QColor(0xd0, 0x10, 0x10);
}

QFont smallFont(const QFont &base)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 0.85);
    else if (base.pixelSize() > 0)
        font.setPixelSize(qMax(6, int(base.pixelSize() * 0.85)));
    return font;
}

QPen cosmeticPen(const QColor &color, qreal width)
{
    QPen pen(color, width);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// A step line through the levels of one channel. Changes that fall into one pixel
// column become one vertical run from the lowest to the highest level there, ending
// at the column's last level, so a long session costs no more than the graph is wide.
template <typename XAt, typename YAt>
QPolygonF stepLine(const QList<ProfileLine> &lines, int ProfileLine::*level, XAt xAt, YAt yAt)
{
    QPolygonF out;
    if (lines.isEmpty())
        return out;
    out.reserve(4 * 512);
    const auto add = [&out](QPointF p) {
        if (out.isEmpty() || out.constLast() != p)
            out.append(p);
    };
    qint64 column = std::numeric_limits<qint64>::min();
    int entry = 0;
    int lowest = 0;
    int highest = 0;
    int last = lines.first().*level;
    const auto flush = [&] {
        if (column == std::numeric_limits<qint64>::min())
            return;
        const double x = double(column);
        add({x, yAt(entry)});
        add({x, yAt(lowest)});
        add({x, yAt(highest)});
        add({x, yAt(last)});
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int value = lines.at(i).*level;
        if (i > 0 && value == last)
            continue;
        const qint64 x = qint64(std::lround(xAt(lines.at(i).dueMs)));
        if (x != column) {
            flush();
            column = x;
            entry = i == 0 ? value : last;
            lowest = qMin(entry, value);
            highest = qMax(entry, value);
        } else {
            lowest = qMin(lowest, value);
            highest = qMax(highest, value);
        }
        last = value;
    }
    flush();
    add({double(std::lround(xAt(lines.constLast().dueMs))), yAt(last)});
    return out;
}

// The step line as filled bars two pixels thick: its runs are all level or upright,
// and bars cost far less to fill than a long self-crossing line costs to stroke.
QList<QRectF> bars(const QPolygonF &line)
{
    QList<QRectF> out;
    out.reserve(line.size());
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1);
        const QPointF b = line.at(i);
        out.append(QRectF(QPointF(qMin(a.x(), b.x()) - 1, qMin(a.y(), b.y()) - 1),
                          QPointF(qMax(a.x(), b.x()) + 1, qMax(a.y(), b.y()) + 1)));
    }
    if (line.size() == 1)
        out.append(QRectF(line.first() - QPointF(1, 1), QSizeF(2, 2)));
    return out;
}

// One tick per pixel column at most, a pixel wide at any screen density.
void addTick(QList<QRectF> &ticks, double x, int top, int height)
{
    if (!ticks.isEmpty() && ticks.constLast().x() == x)
        return;
    ticks.append(QRectF(x, top, 1, height));
}

// A step for the time axis that leaves room for each label.
qint64 timeStep(qint64 spanMs, double width, double labelWidth)
{
    static const qint64 steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    const double fit = qMax(1.0, width / (labelWidth + 12));
    for (qint64 s : steps) {
        if (double(spanMs) / double(s * 1000) <= fit)
            return s * 1000;
    }
    qint64 step = 7200 * 1000;
    while (double(spanMs) / double(step) > fit && step < std::numeric_limits<qint64>::max() / 4)
        step *= 2;
    return step;
}

QString printable(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QChar(0xFFFD);
    }
    return out;
}

} // namespace

ProfileGraph::ProfileGraph(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProfileGraph"));
    setAccessibleName(tr("Session level profile"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_grid = Grid(font());
    resize(m_grid.size(443, kHeight));
    updateDescription();
}

void ProfileGraph::setProfile(SessionProfile profile)
{
    m_profile = std::move(profile);
    m_loaded = true;
    m_dueLine = -1;
    m_spanMs = qMax(m_profile.durationMs, kShortestSpanMs);
    m_tipColumn = -1;
    layoutProfile();
    updateDescription();
    update();
}

void ProfileGraph::setPlayPosition(int dueLine)
{
    if (dueLine == m_dueLine)
        return;
    const int before = playheadX();
    m_dueLine = dueLine;
    const int after = playheadX();
    if (before == after)
        return;
    if (before >= 0)
        update(playheadRect(before));
    if (after >= 0)
        update(playheadRect(after));
}

qint64 ProfileGraph::playheadMs() const
{
    if (!m_profile.valid || m_profile.lines.isEmpty())
        return -1;
    const int sent = m_dueLine - 1;
    if (sent < 0)
        return 0;
    if (sent >= m_profile.lines.size())
        return m_profile.durationMs;
    return m_profile.lines.at(sent).dueMs;
}

QRect ProfileGraph::plotRect() const
{
    const Grid &g = m_grid;
    return QRect(g(kLeft), g(kPlotTop), qMax(1, width() - g(kLeft) - g(kRightMargin)), g(kPlotHeight));
}

double ProfileGraph::xAt(qint64 ms) const
{
    const QRect plot = plotRect();
    return plot.left() + double(ms) * plot.width() / double(m_spanMs);
}

double ProfileGraph::yAt(int level) const
{
    const QRect plot = plotRect();
    return plot.top() + plot.height() - level * plot.height() / 100.0;
}

QColor ProfileGraph::channelColor(Channel channel, const QPalette &palette)
{
    if (isDark(palette))
        return channel == ChannelA ? QColor(0x6c, 0xb8, 0xff) : QColor(0xff, 0xb3, 0x4d);
    return channel == ChannelA ? QColor(0x15, 0x5f, 0xc0) : QColor(0xe0, 0x5a, 0x00);
}

void ProfileGraph::layoutProfile()
{
    m_cacheValid = false;
    m_lineA.clear();
    m_lineB.clear();
    m_modeTicks.clear();
    m_powerTicks.clear();
    m_skipTicks.clear();
    if (!m_profile.valid)
        return;
    const auto x = [this](qint64 ms) { return xAt(ms); };
    const auto y = [this](int level) { return yAt(level); };
    m_lineA = bars(stepLine(m_profile.lines, &ProfileLine::levelA, x, y));
    m_lineB = bars(stepLine(m_profile.lines, &ProfileLine::levelB, x, y));
    for (const ProfileEvent &event : std::as_const(m_profile.events)) {
        const double column = std::lround(xAt(m_profile.lines.at(event.line).dueMs));
        switch (event.kind) {
        case ProfileEvent::Mode:
            addTick(m_modeTicks, column, m_grid(kModeLane), m_grid(kLaneHeight));
            break;
        case ProfileEvent::Power:
            addTick(m_powerTicks, column, m_grid(kPowerLane), m_grid(kLaneHeight));
            break;
        case ProfileEvent::Skipped:
            addTick(m_skipTicks, column, m_grid(kSkipLane), m_grid(kLaneHeight));
            break;
        default: // C and D show in the tooltip only: two more rows would crowd the graph
            break;
        }
    }
}

void ProfileGraph::updateDescription()
{
    if (!m_profile.valid) {
        setAccessibleDescription(m_loaded ? tr("Invalid Session File")
                                          : tr("No session loaded"));
        return;
    }
    setAccessibleDescription(
        tr("%1 lines, duration %2, channel A up to %3%, channel B up to %4%, %5 skipped lines")
            .arg(m_profile.lines.size())
            .arg(profileTime(m_profile.durationMs))
            .arg(m_profile.highestA)
            .arg(m_profile.highestB)
            .arg(m_profile.skippedCount));
}

void ProfileGraph::drawProfile(QPainter &painter) const
{
    const QPalette &pal = palette();
    const QRect plot = plotRect();
    const QColor text = pal.color(QPalette::WindowText);
    const QColor base = pal.color(QPalette::Base);
    const QColor grid = blend(base, pal.color(QPalette::Text), 0.18);
    const QColor frame = blend(base, pal.color(QPalette::Text), 0.45);

    painter.save();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    painter.fillRect(plot, base);
    painter.setFont(smallFont(font()));
    const QFontMetrics metrics = painter.fontMetrics();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Level grid and its labels.
    painter.setPen(cosmeticPen(grid, 1));
    for (int level : {25, 50, 75})
        painter.drawLine(QLineF(plot.left(), yAt(level) + 0.5, plot.right() + 1, yAt(level) + 0.5));
    painter.setPen(text);
    for (int level : {0, 50, 100}) {
        const QRectF label(0, yAt(level) - metrics.height() / 2.0, m_grid(kLeft) - 5, metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(level));
    }

    if (!m_profile.valid || m_profile.lines.isEmpty()) {
        painter.setPen(cosmeticPen(frame, 1));
        painter.drawRect(QRectF(plot).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(pal.color(QPalette::PlaceholderText));
        painter.setFont(font());
        painter.drawText(plot, Qt::AlignCenter,
                         m_loaded ? tr("Invalid Session File: nothing to show")
                                  : tr("No session loaded"));
        painter.restore();
        return;
    }

    // Time grid, labelled in minutes and seconds.
    const QList<TimeMark> marks = timeMarks();
    for (const TimeMark &mark : marks) {
        painter.setPen(cosmeticPen(grid, 1));
        if (mark.ms > 0)
            painter.drawLine(QLineF(mark.x, plot.top(), mark.x, plot.bottom() + 1));
        painter.setPen(cosmeticPen(frame, 1));
        const int lanesEnd = m_grid(kSkipLane + kLaneHeight);
        painter.drawLine(QLineF(mark.x, lanesEnd, mark.x, lanesEnd + 2));
        if (mark.label.isEmpty())
            continue;
        painter.setPen(text);
        painter.drawText(mark.labelRect, Qt::AlignCenter, mark.label);
    }
    painter.setPen(cosmeticPen(frame, 1));
    painter.drawRect(QRectF(plot).adjusted(0.5, 0.5, -0.5, -0.5));

    // Ticks under the plot, one lane each for mode, power and skipped lines.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(text);
    painter.drawRects(m_modeTicks);
    painter.setBrush(powerColor(pal));
    painter.drawRects(m_powerTicks);
    painter.setBrush(skipColor(pal));
    painter.drawRects(m_skipTicks);

    // B under A, so where both channels share a level the first channel stays in view.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    painter.setBrush(channelColor(ChannelB, pal));
    painter.drawRects(m_lineB);
    painter.setBrush(channelColor(ChannelA, pal));
    painter.drawRects(m_lineA);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipping(false);

    // Legend, top right.
    struct Key
    {
        QString name;
        QColor color;
        bool line;
    };
    const Key keys[] = {
        {QStringLiteral("A"), channelColor(ChannelA, pal), true},
        {QStringLiteral("B"), channelColor(ChannelB, pal), true},
        {tr("mode"), text, false},
        {tr("power"), powerColor(pal), false},
        {tr("skipped"), skipColor(pal), false},
    };
    double x = plot.right() + 1;
    const double middle = m_grid(kPlotTop) / 2.0;
    for (int i = int(std::size(keys)) - 1; i >= 0; --i) {
        const Key &key = keys[i];
        const double w = metrics.horizontalAdvance(key.name);
        x -= w;
        painter.setPen(text);
        painter.drawText(QRectF(x, middle - metrics.height() / 2.0, w + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, key.name);
        x -= 4;
        // Drawn as the graph draws them, so they match at any screen density.
        const double swatch = key.line ? 12 : 1;
        x = std::floor(x - swatch);
        painter.fillRect(key.line ? QRectF(x, std::round(middle) - 1, swatch, 2) : QRectF(x, middle - 3, 1, 6),
                         key.color);
        x -= 10;
    }
    painter.restore();
}

QList<ProfileGraph::TimeMark> ProfileGraph::timeMarks() const
{
    QList<TimeMark> marks;
    if (!m_profile.valid || m_profile.lines.isEmpty())
        return marks;
    const QFontMetricsF metrics(smallFont(font()));
    const QRect plot = plotRect();
    // The last label is the widest: minutes grow past two digits on long sessions.
    const double widest = qMax(metrics.horizontalAdvance(profileTime(m_spanMs)),
                               metrics.horizontalAdvance(QStringLiteral("00:00")));
    const qint64 step = timeStep(m_spanMs, plot.width(), widest);
    double taken = -std::numeric_limits<double>::max(); // right edge of the last label drawn
    for (qint64 t = 0; t <= m_spanMs; t += step) {
        TimeMark mark;
        mark.ms = t;
        mark.x = std::lround(xAt(t)) + 0.5;
        const QString label = profileTime(t);
        const double w = std::ceil(metrics.horizontalAdvance(label)) + 1;
        const double left = qBound(0.0, mark.x - w / 2, width() - w);
        const QRectF rect(left, m_grid(kTimeLabels), w, std::ceil(metrics.height()));
        // A label pushed in from the edge that would touch its neighbour is left out;
        // its tick stays.
        if (left >= taken + 4 && rect.right() <= width() && rect.bottom() <= height()) {
            mark.label = label;
            mark.labelRect = rect;
            taken = rect.right();
        }
        marks.append(mark);
        if (t > m_spanMs - step)
            break;
    }
    return marks;
}

int ProfileGraph::playheadX() const
{
    const qint64 ms = playheadMs();
    return ms < 0 ? -1 : int(std::lround(xAt(ms)));
}

QRect ProfileGraph::playheadRect(int x) const
{
    return QRect(x - 6, 0, 13, height());
}

void ProfileGraph::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!m_cacheValid || m_cache.size() != pixels || m_cache.devicePixelRatio() != ratio) {
        m_cache = QPixmap(pixels);
        m_cache.setDevicePixelRatio(ratio);
        QPainter cachePainter(&m_cache);
        drawProfile(cachePainter);
        m_cacheValid = true;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_cache);

    const int x = playheadX();
    if (x < 0)
        return;
    const QColor color = palette().color(QPalette::WindowText);
    const int top = m_grid(kPlotTop);
    painter.fillRect(QRect(x - 1, top, 2, m_grid(kSkipLane + kLaneHeight) - top), color);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath marker;
    marker.moveTo(x - 5, top - 6);
    marker.lineTo(x + 5, top - 6);
    marker.lineTo(x, top);
    marker.closeSubpath();
    painter.fillPath(marker, color);
}

void ProfileGraph::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutProfile();
}

void ProfileGraph::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        m_grid = Grid(font());
        layoutProfile();
        m_cacheValid = false;
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

QString ProfileGraph::toolTipAt(int x) const
{
    const QRect plot = plotRect();
    if (!m_profile.valid || m_profile.lines.isEmpty() || x < plot.left() - 2 || x > plot.right() + 2)
        return QString();
    // The times this pixel column stands for.
    const auto timeAt = [&](double px) {
        return qint64(std::floor((px - plot.left()) * double(m_spanMs) / plot.width()));
    };
    const qint64 from = timeAt(x - 0.5);
    const qint64 to = timeAt(x + 0.5);
    const int index = m_profile.lineAt(to - 1);
    QStringList rows;
    if (index < 0) {
        rows << tr("%1, before line %2").arg(profileTimeExact(qMax<qint64>(0, from)))
                    .arg(m_profile.lines.first().fileLine)
             << tr("nothing sent yet");
    } else {
        const ProfileLine &line = m_profile.lines.at(index);
        rows << tr("%1, line %2").arg(profileTimeExact(line.dueMs)).arg(line.fileLine)
             << printable(line.command);
        if (line.skipped)
            rows << tr("skipped: not a command the unit accepts");
        rows << QStringLiteral("A %1%  B %2%").arg(line.levelA).arg(line.levelB);
        const int here = m_profile.linesBetween(qMax<qint64>(0, from), to);
        const bool inColumn = line.dueMs >= from;
        const int more = here - (inColumn ? 1 : 0);
        if (more > 0)
            rows << tr("%1 more lines at this point").arg(more);
    }
    // Escaped and marked as rich text, so no line of a file is taken for markup.
    QStringList escaped;
    for (const QString &row : std::as_const(rows))
        escaped << row.toHtmlEscaped();
    return QStringLiteral("<p style='white-space:pre'>") + escaped.join(QStringLiteral("<br>"))
           + QStringLiteral("</p>");
}

void ProfileGraph::showToolTipAt(const QPoint &pos, const QPoint &globalPos)
{
    if (pos.x() == m_tipColumn && QToolTip::isVisible())
        return;
    const QString tip = toolTipAt(pos.x());
    if (tip.isEmpty()) {
        m_tipColumn = -1;
        QToolTip::hideText();
        return;
    }
    m_tipColumn = pos.x();
    QToolTip::showText(globalPos, tip, this);
}

bool ProfileGraph::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        showToolTipAt(help->pos(), help->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void ProfileGraph::mouseMoveEvent(QMouseEvent *event)
{
    // Once shown, the tip follows the pointer column by column.
    if (QToolTip::isVisible())
        showToolTipAt(event->position().toPoint(), event->globalPosition().toPoint());
    QWidget::mouseMoveEvent(event);
}

void ProfileGraph::leaveEvent(QEvent *event)
{
    m_tipColumn = -1;
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

} // namespace travin
