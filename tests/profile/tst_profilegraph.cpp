#include "ProfileGraph.h"
#include "SessionPlayer.h"
#include "LinkedPanel.h"
#include "TestSeams.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cmath>
#include <memory>

using travin::ProfileGraph;
using travin::SessionPlayer;

namespace {

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    return p;
}

// As the Fusion style is usually darkened.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    return p;
}

double luminance(const QColor &c)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

QColor pixel(const QImage &image, double x, double y)
{
    return image.pixelColor(int(std::lround(x)), int(y));
}

bool isRed(const QColor &c)
{
    return c.red() > 150 && c.red() > 2 * c.green() && c.red() > 2 * c.blue();
}

// Rows of the tick lanes under the plot, above the time labels.
bool columnHas(const QImage &image, const ProfileGraph &g, double x, const std::function<bool(QColor)> &match)
{
    const int top = g.plotRect().bottom() + 2;
    for (int y = top; y < top + 22; ++y) {
        if (match(pixel(image, x, y)))
            return true;
    }
    return false;
}

const QString Example = QStringLiteral("0 K\n10 A40\n10 B80\n10 A0\n10 M3\n5 Z\n5 K");

} // namespace

class TestProfileGraph : public QObject
{
    Q_OBJECT

private slots:
    void timeLabelsNeverOverlap_data();
    void timeLabelsNeverOverlap();
    void init();
    void cleanup();

    void drawsLevelsWhereTheyAre_data();
    void drawsLevelsWhereTheyAre();
    void drawsOddSessions_data();
    void drawsOddSessions();
    void playheadFollowsThePlayer();
    void designControlsKeepTheirPlaces_data();
    void designControlsKeepTheirPlaces();
    void describesItself();
    void hoverShowsLineAndCommand();

private:
    SessionPlayer &player();
    void load(const QByteArray &content);

    std::unique_ptr<travin::test::LinkedPanel> m_link; // Play needs a unit that answers
    std::unique_ptr<QTemporaryDir> m_dir;
    QPointer<SessionPlayer> m_player;
};

void TestProfileGraph::init()
{
    m_link = std::make_unique<travin::test::LinkedPanel>();
    QVERIFY2(m_link->simStarted, qPrintable(m_link->sim.errorString()));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProfileGraph::cleanup()
{
    delete m_player;
    m_link.reset();
    m_dir.reset();
}

SessionPlayer &TestProfileGraph::player()
{
    if (!m_player)
        m_player = new SessionPlayer(m_link->panel->core(), m_link->panel.dialogs, &m_link->settings, m_link->panel.window.get());
    return *m_player;
}

void TestProfileGraph::load(const QByteArray &content)
{
    const QString path = m_dir->filePath(QStringLiteral("profile.tsf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();
    m_link->panel.dialogs.answers << path;
    if (!player().isVisible()) {
        player().show();
        QVERIFY(QTest::qWaitForWindowExposed(&player()));
    }
    QTest::mouseClick(player().LoadButton, Qt::LeftButton);
    QVERIFY(travin::test::sessionRead(player()));
}

void TestProfileGraph::drawsLevelsWhereTheyAre_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << lightPalette();
    QTest::newRow("dark") << darkPalette();
}

void TestProfileGraph::drawsLevelsWhereTheyAre()
{
    QFETCH(QPalette, palette);
    ProfileGraph g;
    g.resize(443, ProfileGraph::kHeight);
    g.setProfile(travin::makeSessionProfile(Example.split(u'\n')));
    // Drawn once in the other palette first: a change of theme must not leave the old picture.
    g.setPalette(palette == darkPalette() ? lightPalette() : darkPalette());
    rendered(g);
    g.setPalette(palette);
    const QImage image = rendered(g);

    const QColor a = ProfileGraph::channelColor(ProfileGraph::ChannelA, palette);
    const QColor b = ProfileGraph::channelColor(ProfileGraph::ChannelB, palette);
    const QColor base = palette.color(QPalette::Base);
    QVERIFY(contrast(a, base) >= 3);
    QVERIFY(contrast(b, base) >= 3);
    QVERIFY(qAbs(a.hue() - b.hue()) > 90); // told apart by hue, not only by brightness

    // A is at 40% from 10 s to 30 s, B at 80% from 20 s on.
    QCOMPARE(pixel(image, g.xAt(15000), g.yAt(40)), a);
    QCOMPARE(pixel(image, g.xAt(25000), g.yAt(40)), a);
    QCOMPARE(pixel(image, g.xAt(25000), g.yAt(80)), b);
    QCOMPARE(pixel(image, g.xAt(35000), g.yAt(80)), b);
    QCOMPARE(pixel(image, g.xAt(15000), g.yAt(60)), base);
    QCOMPARE(pixel(image, g.xAt(35000), g.yAt(40)), base);
    // The rise to 40% at 10 s is one vertical line.
    QCOMPARE(pixel(image, g.xAt(10000), g.yAt(20)), a);

    // The mode change at 40 s and the skipped line at 45 s are ticks under the plot.
    const QColor text = palette.color(QPalette::WindowText);
    QVERIFY(columnHas(image, g, g.xAt(40000), [&](QColor c) { return c == text; }));
    QVERIFY(!columnHas(image, g, g.xAt(37000), [&](QColor c) { return c == text; }));
    QVERIFY(columnHas(image, g, g.xAt(45000), isRed));
    QVERIFY(!columnHas(image, g, g.xAt(42000), isRed));
}

void TestProfileGraph::drawsOddSessions_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("levelA"); // channel A after the last line
    QTest::newRow("one line") << QStringList{"0 K"} << 0;
    QTest::newRow("all at once") << QStringList{"0 K", "0 A30", "0 B60", "0 A70"} << 70;
    QTest::newRow("waits beyond any timer") << QStringList{"0 K", "99999999999999999999 A10", "5 A20"} << 20;
}

void TestProfileGraph::drawsOddSessions()
{
    QFETCH(QStringList, lines);
    QFETCH(int, levelA);
    ProfileGraph g;
    g.setPalette(lightPalette());
    g.resize(443, ProfileGraph::kHeight);
    g.setProfile(travin::makeSessionProfile(lines));
    const QImage image = rendered(g);
    const qint64 end = g.profile().durationMs;
    const QString tip = g.toolTipAt(int(g.xAt(end)));
    QVERIFY2(tip.contains(QStringLiteral("A %1%").arg(levelA)), qPrintable(tip));
    // A session that takes no time is a single upright line, under the playhead at 0.
    if (end > 0)
        QCOMPARE(pixel(image, g.xAt(end), g.yAt(levelA)), ProfileGraph::channelColor(ProfileGraph::ChannelA, g.palette()));
}

void TestProfileGraph::playheadFollowsThePlayer()
{
    QVERIFY(m_link->connectAndSettle());
    SessionPlayer &p = player();
    p.setPalette(lightPalette());
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    load("0 K\n0 A50\n30 B20\n30 A10\n");
    ProfileGraph &g = *p.Graph;
    const QColor head = g.palette().color(QPalette::WindowText);
    const double level = g.yAt(65); // no level line there
    QCOMPARE(g.playheadMs(), qint64(0));

    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(p.replay().dueLine(), 2); // K and A50 went at once; B20 waits 30 s
    QCOMPARE(g.playheadMs(), qint64(0));
    QVERIFY(pixel(rendered(g), g.xAt(30000), level) != head);

    QTest::mouseClick(p.ForwardButton, Qt::LeftButton);
    QTRY_COMPARE(p.replay().dueLine(), 3);
    QCOMPARE(g.playheadMs(), qint64(30000));
    QImage image = rendered(g);
    QCOMPARE(pixel(image, g.xAt(30000), level), head);
    QVERIFY(pixel(image, g.xAt(0) + 3, level) != head);

    // Pause, and Play after it, run the due line's wait again: the playhead stays.
    QTest::mouseClick(p.PauseButton, Qt::LeftButton);
    QCOMPARE(g.playheadMs(), qint64(30000));
    // The graph cannot seek.
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(int(g.xAt(50000)), int(level)));
    QCOMPARE(p.replay().dueLine(), 3);
    QVERIFY(!p.SessionTimer->isActive());
    QCOMPARE(g.playheadMs(), qint64(30000));

    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QCOMPARE(g.playheadMs(), qint64(30000));
    QTest::mouseClick(p.ForwardButton, Qt::LeftButton);
    QTRY_COMPARE(p.FilenameLabel->text(), QStringLiteral("End"));
    QCOMPARE(g.playheadMs(), qint64(60000));
    QCOMPARE(pixel(rendered(g), g.xAt(60000) - 0.6, level), head);

    QTest::mouseClick(p.RestartButton, Qt::LeftButton);
    QCOMPARE(g.playheadMs(), qint64(0));
    QTest::mouseClick(p.PlayButton, Qt::LeftButton);
    QTRY_COMPARE(p.replay().dueLine(), 2);
    QTest::mouseClick(p.StopButton, Qt::LeftButton);
    QCOMPARE(g.playheadMs(), qint64(0));
}

void TestProfileGraph::designControlsKeepTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("LoadButton") << "LoadButton" << QRect(11, 12, 60, 68);
    QTest::newRow("RestartButton") << "RestartButton" << QRect(83, 12, 60, 68);
    QTest::newRow("StopButton") << "StopButton" << QRect(155, 12, 60, 68);
    QTest::newRow("PlayButton") << "PlayButton" << QRect(224, 12, 60, 68);
    QTest::newRow("PauseButton") << "PauseButton" << QRect(296, 12, 60, 68);
    QTest::newRow("ForwardButton") << "ForwardButton" << QRect(368, 12, 60, 68);
    QTest::newRow("Label5") << "Label5" << QRect(188, 94, 46, 20);
    QTest::newRow("Label4") << "Label4" << QRect(255, 94, 46, 20);
    QTest::newRow("Label2") << "Label2" << QRect(325, 94, 46, 20);
    QTest::newRow("Label3") << "Label3" << QRect(388, 94, 46, 20);
    QTest::newRow("FilenameLabel") << "FilenameLabel" << QRect(11, 112, 204, 20);
    QTest::newRow("PositionLabelTime") << "PositionLabelTime" << QRect(187, 112, 62, 20);
    QTest::newRow("PositionLabel") << "PositionLabel" << QRect(255, 112, 51, 20);
    QTest::newRow("CurrentLabel") << "CurrentLabel" << QRect(325, 112, 54, 20);
    QTest::newRow("NextLabel") << "NextLabel" << QRect(391, 112, 37, 20);
    QTest::newRow("the times, under them") << "ElapsedLabel" << QRect(11, 134, 170, 18);
    QTest::newRow("the graph, under the times") << "ProfileGraph" << QRect(0, 156, 443, ProfileGraph::kHeight);
}

void TestProfileGraph::designControlsKeepTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    SessionPlayer &p = player();
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    auto *control = p.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(p.size(), QSize(443, 156 + ProfileGraph::kHeight));
    QCOMPARE(p.minimumSize(), p.maximumSize());
}

void TestProfileGraph::describesItself()
{
    ProfileGraph &g = *player().Graph;
    QCOMPARE(g.accessibleName(), QStringLiteral("Session level profile"));
    QCOMPARE(g.accessibleDescription(), QStringLiteral("No session loaded"));
    QCOMPARE(g.playheadMs(), qint64(-1));

    load("0.01 K\n2.37 A25\n1.53 B40\n7.34 H\n20.26 A0\n8.5 K\n1 A200\n");
    QCOMPARE(g.accessibleDescription(),
             QStringLiteral("7 lines, duration 0:41, channel A up to 25%, channel B up to 40%, 1 skipped lines"));

    load("0.01 A5\n");
    QCOMPARE(g.accessibleDescription(), QStringLiteral("Invalid Session File"));
    QCOMPARE(g.playheadMs(), qint64(-1));
    QCOMPARE(g.toolTipAt(int(g.xAt(0))), QString());
}

void TestProfileGraph::hoverShowsLineAndCommand()
{
    ProfileGraph g;
    g.resize(443, ProfileGraph::kHeight);
    const QStringList lines = {QStringLiteral("0 K"), QStringLiteral("10 A40 <b>loud</b>"),
                               QStringLiteral("10 Z"), QStringLiteral("10 K")};
    g.setProfile(travin::makeSessionProfile(lines, {3, 5, 8, 9}));

    const QString atA40 = g.toolTipAt(int(g.xAt(15000)));
    QVERIFY2(atA40.contains(QStringLiteral("0:10.00, line 5")), qPrintable(atA40));
    QVERIFY2(atA40.contains(QStringLiteral("A40 &lt;b&gt;loud&lt;/b&gt;")), qPrintable(atA40));
    QVERIFY2(atA40.contains(QStringLiteral("A 40%  B 0%")), qPrintable(atA40));
    const QString atZ = g.toolTipAt(int(g.xAt(20000)) + 1);
    QVERIFY2(atZ.contains(QStringLiteral("line 8")) && atZ.contains(QStringLiteral("skipped")), qPrintable(atZ));
    QCOMPARE(g.toolTipAt(g.plotRect().left() - 20), QString());

    // Resting the pointer shows it; moving on updates it.
    g.show();
    QApplication::setActiveWindow(&g);
    QVERIFY(QTest::qWaitForWindowActive(&g));
    const int y = int(g.yAt(50));
    QTest::mouseMove(&g, QPoint(int(g.xAt(15000)), y));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), atA40);
    QTest::mouseMove(&g, QPoint(int(g.xAt(20000)) + 1, y));
    QTRY_COMPARE(QToolTip::text(), atZ);
    QToolTip::hideText();
}

void TestProfileGraph::timeLabelsNeverOverlap_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("width");
    QTest::newRow("3,000,000 s") << QByteArray("0.01 K\n3000000 A5\n") << 443;
    QTest::newRow("3,000,000 s, narrow") << QByteArray("0.01 K\n3000000 A5\n") << 120;
    QTest::newRow("a minute and a bit") << QByteArray("0.01 K\n61 A5\n") << 443;
    QTest::newRow("an hour") << QByteArray("0 K\n3599.99 A5\n") << 443;
    QTest::newRow("a hundred hours") << QByteArray("0 K\n360000 A5\n") << 443;
    QTest::newRow("longest wait") << QByteArray("0 K\n99999999999999 A5\n") << 443;
}

// Whatever the span, the time labels stand apart, inside the graph.
void TestProfileGraph::timeLabelsNeverOverlap()
{
    QFETCH(QByteArray, content);
    QFETCH(int, width);
    ProfileGraph g;
    g.resize(width, ProfileGraph::kHeight);
    g.setProfile(travin::makeSessionProfile(QString::fromLatin1(content).split(u'\n', Qt::SkipEmptyParts)));
    QList<QRectF> labels;
    for (const ProfileGraph::TimeMark &mark : g.timeMarks()) {
        if (!mark.label.isEmpty())
            labels << mark.labelRect;
    }
    QVERIFY2(labels.size() >= (width > 200 ? 2 : 1), qPrintable(QString::number(labels.size())));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QVERIFY2(QRectF(g.rect()).contains(labels[i]), qPrintable(QString::number(i)));
        for (qsizetype j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!labels[i].intersects(labels[j]), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
    }
    QCOMPARE(g.timeMarks().constFirst().label, QStringLiteral("0:00"));
}

QTEST_MAIN(TestProfileGraph)
#include "tst_profilegraph.moc"
