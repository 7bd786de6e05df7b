#include "BuildInfo.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "Pictures.h"
#include "SessionRecorder.h"
#include "TestSeams.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTimer>
#include <QTextDocument>
#include <QtTest>

using namespace travin;
using namespace travin::test;

// The window as a user sees it before connecting.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Each control by its name, enabled or not and showing what it shows before a link.
    void initialState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        auto row = [](const char *name, bool enabled, const QString &text) {
            QTest::newRow(name) << QString::fromLatin1(name) << enabled << text;
        };
        row("PowerGroup", true, "Power");
        row("power", false, "Low");
        row("map", false, "");
        row("ChannelBGroup", true, "Channel B");
        row("ChB_Slider", false, "0");
        row("ChB_Display", true, "???");
        row("GroupBox4", true, "Program Mode");
        row("mode", false, "Pulse");
        row("ChannelAGroup", true, "Channel A");
        row("ChA_Slider", false, "0");
        row("ChA_Display", true, "???");
        row("GroupBox2", true, "Q7 Connection");
        row("serialportlist", true, "ttyTEST0");
        row("OpenSerial", true, "Connect");
        row("BevelButton1", true, "OFF");
        row("Separator1", true, "");
        row("status", true, "Q7 not connected");
        row("CHC_Groupbox", true, "");
        row("ChC_Display", true, "???");
        row("CLabel", true, "Pulse Rate");
        row("chC_Slider", false, "50");
        row("Chigh", true, "Fast");
        row("clow", true, "Slow");
        row("ChD_groupbox", true, "");
        row("DLabel", true, "Pulse Feel");
        row("ChD_Display", true, "???");
        row("chD_Slider", false, "50");
        row("Dhigh", true, "Hard");
        row("Dlow", true, "Smooth");
        row("Label1", false, "Map");
        row("RecordButton", false, "Record");
        row("StopButton", false, "Stop");
        row("PauseButton", false, "Pause");
        row("RecordStatus", true, "");
        row("Battery", true, "");
    }
    void initialState()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        QFETCH(QString, text);

        Panel panel;
        auto *w = panel->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->isEnabled(), enabled);

        QString shown;
        if (auto *g = qobject_cast<QGroupBox *>(w))
            shown = g->title();
        else if (auto *c = qobject_cast<QComboBox *>(w))
            shown = c->currentText();
        else if (auto *s = qobject_cast<QSlider *>(w))
            shown = QString::number(s->value());
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            shown = e->text();
        else if (auto *b = qobject_cast<QPushButton *>(w))
            shown = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            shown = l->text();
        QCOMPARE(shown, text);
    }

    // The recording status has a small fixed place in the status strip: each of its
    // texts reads whole there, with the desktop's font at its usual size or larger.
    void recordStatusFits_data()
    {
        QTest::addColumn<qreal>("points");
        QTest::newRow("as given") << qreal(0);
        QTest::newRow("10 pt") << qreal(10);
        QTest::newRow("12 pt") << qreal(12);
        QTest::newRow("16 pt") << qreal(16);
    }
    void recordStatusFits()
    {
        QFETCH(qreal, points);
        const QFont before = QApplication::font();
        const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
        if (points > 0) {
            QFont f = before;
            f.setPointSizeF(points);
            QApplication::setFont(f);
        }

        Panel panel;
        QLabel *label = panel->RecordStatus;
        QVERIFY(label->font().bold());
        const QFontMetrics metrics(label->font());
        const QStringList texts = SessionRecorder::statusTexts();
        QCOMPARE(texts.size(), 4);
        for (const QString &text : texts) {
            QVERIFY2(metrics.horizontalAdvance(text) <= label->contentsRect().width(), qPrintable(text));
            QVERIFY2(metrics.boundingRect(text).right() < label->contentsRect().width(), qPrintable(text));
        }
        // Made no smaller than it has to be: at the desktop's usual size it stays readable.
        QVERIFY(label->font().pointSizeF() >= 6 || label->font().pixelSize() >= 8);
    }

    void startState()
    {
        Panel panel;
        QCOMPARE(panel->windowTitle(), QStringLiteral("Travin 3"));
        QCOMPARE(panel->objectName(), QStringLiteral("main"));
        QVERIFY(panel->VersionStatus->isHidden());
        QCOMPARE(panel->VersionStatus->text(), QStringLiteral("Version ???"));
        QCOMPARE(panel->mode->count(), 14);
        QCOMPARE(panel->power->count(), 2);
        QCOMPARE(panel->power->itemText(1), QStringLiteral("High"));
        QCOMPARE(panel->map->count(), 0);
        QVERIFY(!panel->ChD_groupbox->isHidden());
        QCOMPARE(panel->ChA_Display->placeholderText(), QStringLiteral("OFF"));
        QCOMPARE(panel->ChC_Display->placeholderText(), QString());
        QCOMPARE(panel->ChA_Display->font().pixelSize(), 25);
        QCOMPARE(panel->ChA_Display->toolTip(), QStringLiteral("Current Level of Channel A"));
        QCOMPARE(panel->BevelButton1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(panel->AutoPoll->interval(), 2000);
        QVERIFY(!panel->AutoPoll->isActive());
        QCOMPARE(panel->TimeOutCounter->interval(), 5000);
        QVERIFY(panel->TimeOutCounter->isSingleShot());
        QVERIFY(panel->MenuBar->FileSessionPlayer->isEnabled());
        QVERIFY(!panel->LocalConnection);
        QVERIFY(panel.dialogs.boxes.isEmpty());
        // Nothing is opened at start-up.
        QVERIFY(!panel->serial1->isOpen());
    }

    void startLog()
    {
        Panel panel({{QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), {}},
                     {QStringLiteral("q7sim"), QStringLiteral("/tmp/none"), {}}});
        const QStringList log = panel.logMessages();
        QCOMPARE(log.size(), 5);
        QCOMPARE(log[0], QStringLiteral("***************************"));
        QCOMPARE(log[1], QStringLiteral("ttyS0 found"));
        QCOMPARE(log[2], QStringLiteral("q7sim found"));
        QCOMPARE(log[3], QStringLiteral("Travin 3 Version %1").arg(QStringLiteral(TRAVIN_VERSION)));
        const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
        const QLocale locale;
        QCOMPARE(log[4], QStringLiteral("Built on ") + locale.toString(built.date(), QLocale::ShortFormat)
                             + QLatin1Char(' ') + locale.toString(built.time(), QLocale::ShortFormat));
        QCOMPARE(panel->serialportlist->currentIndex(), 0);
        QCOMPARE(panel->serialportlist->count(), 2);
    }

    // The program's stamp (each build's time, or SOURCE_DATE_EPOCH) is what "Built on" shows.
    void builtOnIsTheStamp()
    {
        QVERIFY(setBuildTime(1700000000));
        Panel panel;
        setBuildTime(-1);
        const QDateTime built = QDateTime::fromSecsSinceEpoch(1700000000);
        const QLocale locale;
        QCOMPARE(panel.logMessages().constLast(), QStringLiteral("Built on ") + locale.toString(built.date(), QLocale::ShortFormat)
                                                   + QLatin1Char(' ') + locale.toString(built.time(), QLocale::ShortFormat));
    }

    void noPort()
    {
        Panel panel(QList<PortInfo>{});
        QCOMPARE(panel.dialogs.boxes.size(), 1);
        QVERIFY(panel.dialogs.boxes[0].stop);
        QCOMPARE(panel.dialogs.boxes[0].text, QStringLiteral("No Serial Port Detected."));
        const QStringList log = panel.logMessages();
        QCOMPARE(log.value(1), QStringLiteral("No serial ports found."));
        QVERIFY(log.value(2).startsWith(QStringLiteral("Travin 3 Version ")));
        QCOMPARE(panel->status->text(), QStringLiteral("No Serial Port Detected"));
        QVERIFY(!panel->serialportlist->isEnabled());
        QVERIFY(!panel->OpenSerial->isEnabled());
        QVERIFY(panel->BevelButton1->isEnabled());
        QCOMPARE(panel->ChD_Display->font().pixelSize(), 25);
    }

    void pictures()
    {
        // Every named picture loads (resources linked, SVG support present) and is kept;
        // a name that does not load gives nothing and is tried again next time.
        Pictures &pictures = Pictures::instance();
        const QList<QIcon> all = {pictures.cancel(), pictures.batterylow(), pictures.battery25(),
                                  pictures.battery75(), pictures.batteryfull(), pictures.buttoneject(),
                                  pictures.buttonbegin(), pictures.buttonstop(), pictures.buttonplay(),
                                  pictures.buttonpause(), pictures.stepforward()};
        for (const QIcon &icon : all)
            QVERIFY(!icon.pixmap(QSize(42, 22)).isNull());
        QCOMPARE(pictures.cancel().cacheKey(), all[0].cacheKey());
        QVERIFY(pictures.picture(QStringLiteral("nosuchpicture")).isNull());
    }

    void portToolTips()
    {
        Panel panel({{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART")}});
        QCOMPARE(panel->serialportlist->itemText(0), QStringLiteral("ttyUSB0"));
        // Shown as the text it is, whatever it holds.
        QTextDocument shown;
        shown.setHtml(panel->serialportlist->itemData(0, Qt::ToolTipRole).toString());
        QCOMPARE(shown.toPlainText(), QStringLiteral("FT232R USB UART"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
