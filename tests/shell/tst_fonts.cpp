// The fixed windows under a larger desktop font: every text reads whole in its control,
// and no two texts side by side run into each other.
#include "AboutWindow.h"
#include "ActivityWindow.h"
#include "FitLabel.h"
#include "LinkedPanel.h"
#include "MainWindow.h"
#include "SessionPlayer.h"
#include "SessionRecorder.h"
#include "TestSeams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace travin;
using namespace travin::test;

namespace {

QString nameOf(const QWidget *widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

int advance(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

// Where a label draws its text, in its parent's coordinates.
QRect textRect(const QLabel *label)
{
    const QFontMetrics metrics(label->font());
    const QSize size(advance(label->font(), label->text()), metrics.height());
    return QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, label->contentsRect())
        .translated(label->pos());
}

QRect groupTitleRect(const QGroupBox *box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = box->alignment();
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// The room a button's style leaves for its text.
QSize buttonTextRoom(const QAbstractButton *button)
{
    const QStyle *style = button->style();
    if (auto *tool = qobject_cast<const QToolButton *>(button)) {
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
        const QRect inside = tool->rect().adjusted(frame, frame, -frame, -frame);
        const int iconRoom = tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ? tool->iconSize().height() + 4 : 0;
        return {inside.width(), inside.height() - iconRoom};
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int iconRoom = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return {contents.width() - iconRoom, contents.height()};
}

// Every text shown in the window that does not read whole, or that runs into another.
QStringList faults(QWidget *window)
{
    QStringList found;
    auto shown = [window](const QWidget *w) { return w->isVisibleTo(window); };

    const auto labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!shown(label) || label->text().isEmpty())
            continue;
        if (auto *fit = qobject_cast<const FitLabel *>(label)) {
            // Draws a text too wide in a smaller font; only "…" would lose some of it.
            if (fit->shownText() != fit->text())
                found << QStringLiteral("%1 cuts \"%2\"").arg(nameOf(label), label->text());
            continue;
        }
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                         -label->margin());
        const int width = advance(label->font(), label->text());
        const int height = QFontMetrics(label->font()).height();
        if (width > room.width() || height > room.height())
            found << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                         .arg(nameOf(label), label->text())
                         .arg(width).arg(height).arg(room.width()).arg(room.height());
    }
    // Texts side by side in one parent.
    for (int i = 0; i < labels.size(); ++i) {
        for (int j = i + 1; j < labels.size(); ++j) {
            const QLabel *a = labels[i];
            const QLabel *b = labels[j];
            if (a->parentWidget() != b->parentWidget() || !shown(a) || !shown(b) || a->text().isEmpty()
                || b->text().isEmpty())
                continue;
            if (textRect(a).intersects(textRect(b)))
                found << QStringLiteral("\"%1\" runs into \"%2\"").arg(a->text(), b->text());
        }
    }

    const auto buttons = window->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (!shown(button) || button->text().isEmpty())
            continue;
        const QSize room = buttonTextRoom(button);
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        const int width = advance(button->font(), text);
        const int height = button->fontMetrics().height();
        if (width > room.width() || height > room.height())
            found << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                         .arg(nameOf(button), text)
                         .arg(width).arg(height).arg(room.width()).arg(room.height());
    }

    const auto boxes = window->findChildren<QGroupBox *>();
    for (const QGroupBox *box : boxes) {
        if (!shown(box) || box->title().isEmpty())
            continue;
        const QRect title = groupTitleRect(box);
        const int width = advance(box->font(), box->title());
        if (width > title.width() || !box->rect().contains(title))
            found << QStringLiteral("%1: title needs %2, has %3").arg(nameOf(box)).arg(width).arg(title.width());
        const auto children = box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (const QWidget *child : children) {
            if (shown(child) && child->geometry().intersects(title))
                found << QStringLiteral("%1's title runs into %2").arg(nameOf(box), nameOf(child));
        }
    }
    return found;
}

QString report(const QStringList &found)
{
    return found.join(QStringLiteral("; "));
}

} // namespace

class TestFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_font = QApplication::font(); }
    void cleanup() { QApplication::setFont(m_font); }

    void mainWindow_data() { sizes(); }
    void mainWindow()
    {
        QFETCH(int, points);
        setDesktopFont(points);
        LinkedPanel link;
        QVERIFY2(link.simStarted, qPrintable(link.sim.errorString()));
        MainWindow &panel = *link.panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY2(faults(&panel).isEmpty(), qPrintable(report(faults(&panel))));

        QVERIFY(link.connectAndSettle());
        QVERIFY(link.reply("700:80:80:100:100:0:L:0:1.04\n"));
        QVERIFY(panel.VersionStatus->isVisible());
        QCOMPARE(panel.status->text(), QStringLiteral("Q7 Connected"));
        // Every mode's captions and end labels.
        for (int mode = 0; mode < panel.mode->count(); ++mode) {
            panel.Update_mode(mode);
            QVERIFY2(faults(&panel).isEmpty(),
                     qPrintable(panel.mode->itemText(mode) + QStringLiteral(": ") + report(faults(&panel))));
        }
        // Every state of the recorder.
        const QStringList recorder = SessionRecorder::statusTexts();
        for (const QString &text : recorder) {
            panel.RecordStatus->setText(text);
            QVERIFY2(faults(&panel).isEmpty(), qPrintable(report(faults(&panel))));
        }
    }

    void otherWindows_data() { sizes(); }
    void otherWindows()
    {
        QFETCH(int, points);
        setDesktopFont(points);
        Panel panel;
        panel->show();

        QVERIFY(panel->ViewActivity());
        QVERIFY2(faults(panel->existingActivity()).isEmpty(), qPrintable(report(faults(panel->existingActivity()))));
        QVERIFY(panel->HelpABout());
        QVERIFY2(faults(panel->aboutWindow()).isEmpty(), qPrintable(report(faults(panel->aboutWindow()))));

        auto *player = new SessionPlayer(panel->core(), panel.dialogs, nullptr, panel.window.get());
        player->show();
        QVERIFY2(faults(player).isEmpty(), qPrintable(report(faults(player))));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("session.tsf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0.01 K\n12.5 A25\n3 B40\n20 M13\n2.5 C98\n0.01 K\n");
        file.close();
        player->loadFile(file.fileName());
        QVERIFY(travin::test::sessionRead(*player));
        QCOMPARE(player->FilenameLabel->text(), QStringLiteral("Ready"));
        QVERIFY2(faults(player).isEmpty(), qPrintable(report(faults(player))));
    }

private:
    static void sizes()
    {
        QTest::addColumn<int>("points");
        for (int points : {9, 12, 15})
            QTest::addRow("%d pt", points) << points;
    }

    void setDesktopFont(int points)
    {
        QFont font = m_font;
        font.setPointSize(points);
        QApplication::setFont(font);
    }

    QFont m_font;
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
