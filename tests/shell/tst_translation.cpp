#include "Dialogs.h"
#include "HelpBoxes.h"
#include "LinkedPanel.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "SessionPlayer.h"
#include "TestSeams.h"
#include "Travin3.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

using namespace travin;
using namespace travin::test;

namespace {

template <typename T>
T *topLevel()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
            return found;
    }
    return nullptr;
}

QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d"));
    QSet<QString> found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

} // namespace

// The panel as a German user sees it: the program's catalogue and Qt's own, loaded the
// way the program loads them at start.
class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        static_cast<Travin3 *>(qApp)->loadTranslations(QLocale(QLocale::German, QLocale::Germany));
    }

    void cleanup()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            w->close();
    }

    void mainWindowInGerman()
    {
        Panel panel;
        QAction *file = panel->MenuBar->actions().value(0);
        QCOMPARE(file->text(), QStringLiteral("&Datei"));
        QCOMPARE(file->menu()->actions().constLast()->text(), QStringLiteral("&Beenden"));
        QCOMPARE(panel->OpenSerial->text(), QStringLiteral("Verbinden"));
        QCOMPARE(panel->BevelButton1->text(), QStringLiteral("AUS"));
        QCOMPARE(panel->ChannelAGroup->title(), QStringLiteral("Kanal A"));
        QCOMPARE(panel->GroupBox2->title(), QStringLiteral("Q7-Verbindung"));
        QCOMPARE(panel->status->text(), QStringLiteral("Q7 nicht verbunden"));
        QCOMPARE(panel->power->itemText(1), QStringLiteral("Hoch"));
        // The mode names are the unit's own; what they make of C and D is translated.
        QCOMPARE(panel->mode->itemText(0), QStringLiteral("Pulse"));
        QCOMPARE(panel->CLabel->text(), QStringLiteral("Pulsrate"));
        QCOMPARE(panel->clow->text(), QStringLiteral("Langsam"));
    }

    void sessionPlayerInGerman()
    {
        Panel panel;
        panel->show();
        QVERIFY(QTest::qWaitForWindowActive(panel.window.get()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        SessionPlayer *player = panel->sessionPlayer();
        QVERIFY(player && player->isVisible());
        QCOMPARE(player->windowTitle(), QStringLiteral("Travin-Sitzungswiedergabe"));
        QCOMPARE(player->LoadButton->text(), QStringLiteral("Laden"));
        QCOMPARE(player->Label5->text(), QStringLiteral("Dauer"));
        QCOMPARE(player->FilenameLabel->text(), QStringLiteral("keine Sitzung geladen"));
        QCOMPARE(player->PlayButton->toolTip(), QStringLiteral("Abspielen – zuerst mit dem Q7 verbinden"));
    }

    // One name for each window: the Keys box and the guide call the Session Player and
    // the Activity Log what the menus call them.
    void windowsHaveOneName()
    {
        Panel panel;
        const QString player = QString(panel->MenuBar->FileSessionPlayer->text()).remove(QLatin1Char('&'));
        const QString log = QString(panel->MenuBar->ViewActivity->text()).remove(QLatin1Char('&'));
        QCOMPARE(player, QStringLiteral("Sitzungswiedergabe"));
        QCOMPARE(log, QStringLiteral("Aktivitätsprotokoll"));
        const QString guide = HelpGuide::guideText(QStringLiteral("README.md"), QString());
        for (const QString &text : {HelpBoxes::keysText(), guide}) {
            QVERIFY2(text.contains(player), qPrintable(text));
            QVERIFY2(text.contains(log), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("Sitzungsplayer")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("Aktivitätsfenster")), qPrintable(text));
        }
        QVERIFY(guide.startsWith(QStringLiteral("<h2>Travin 3 Hilfe</h2>")));
    }

    // The program's box in German, with Qt's own button beside it.
    void messageBoxInGerman()
    {
        FakeClock clock;
        FakePorts ports;
        WidgetDialogs dialogs;
        MainWindow window(Seams{&ports, &clock, &dialogs, nullptr, nullptr});
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = topLevel<QMessageBox>()));
        QCOMPARE(box->text(), QStringLiteral("Kein serieller Anschluss gefunden."));
        QCOMPARE(window.status->text(), QStringLiteral("Kein serieller Anschluss gefunden"));
        QVERIFY(box->button(QMessageBox::Ok));
        box->close();
    }

    void fileDialogInGerman()
    {
        QWidget owner;
        WidgetDialogs dialogs;
        dialogs.saveFileName(&owner, sessionFileRequest(QStringLiteral("Name"), QStringLiteral("Titel")),
                             [](const QString &) {});
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = topLevel<QFileDialog>()));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        QVERIFY(dialog->nameFilters().contains(QStringLiteral("Sitzungsdatei (*.tsf)")));
        dialog->close();
    }

    // The Connect button's text decides what a press does: in German it must still
    // connect, and its second press let go with K.
    void connectButtonWorksInGerman()
    {
        LinkedPanel link;
        QVERIFY(link.simStarted);
        MainWindow &panel = *link.panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseClick(panel.OpenSerial, Qt::LeftButton);
        QVERIFY(panel.LocalConnection);
        QCOMPARE(panel.OpenSerial->text(), QStringLiteral("Trennen"));
        QCOMPARE(panel.status->text(), QStringLiteral("Q7 verbunden"));
        QTRY_COMPARE(link.commands(), QByteArrayList{"K"});
        QTest::mouseClick(panel.OpenSerial, Qt::LeftButton);
        QVERIFY(!panel.LocalConnection);
        QCOMPARE(panel.OpenSerial->text(), QStringLiteral("Verbinden"));
        QTRY_COMPARE(link.commands(), (QByteArrayList{"K", "K"}));
        // The record stays English.
        QVERIFY(link.panel.logMessages().contains(QStringLiteral("Disconnect - Serial Port Closed")));
    }

    // Every entry translated, with the source's placeholders and one mnemonic where the
    // source has one.
    void everyEntryFinished()
    {
        QFile ts(QStringLiteral(TRAVIN_TS_FILE));
        QVERIFY2(ts.open(QIODevice::ReadOnly), qPrintable(ts.fileName()));
        QXmlStreamReader xml(&ts);
        QString context, source;
        int messages = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                const QString where = context + QLatin1String(": ") + source;
                QVERIFY2(xml.attributes().value(QLatin1String("type")).isEmpty(), qPrintable(where));
                const QString translation = xml.readElementText();
                QVERIFY2(!translation.isEmpty(), qPrintable(where));
                QCOMPARE(placeholders(translation), placeholders(source));
                QCOMPARE(translation.count(QLatin1Char('&')), source.count(QLatin1Char('&')));
                ++messages;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(messages > 100);
    }
};

int main(int argc, char **argv)
{
    Travin3 app(argc, argv);
    TestTranslation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
