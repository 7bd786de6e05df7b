#include "SessionFile.h"
#include "LinkedPanel.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include "ActivityWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

using travin::test::Panel;

namespace {

constexpr qint64 Second = 1'000'000; // the clock counts microseconds

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// The recorder in the panel, on a virtual unit, with a clock the test moves.
class TestSessionRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsWorkedExample();
    void saveDialogAndCancel();
    void stateTable_data();
    void stateTable();
    void stopWhosePortHasGone();
    void stopWhilePausedSendsButDoesNotWrite();
    void lineThatCannotBeAppended_data();
    void lineThatCannotBeAppended();
    void savingWorksAgain();

private:
    travin::MainWindow &main() { return *m_link->panel; }
    bool connectPanel();
    // Waits until the unit's reply to the last command has been taken in.
    bool settle();
    void at(qint64 micros) { m_link->panel.clock.micros = micros; }
    // Time passes while the next such command is transmitted.
    void advanceOnLog(const QString &message, qint64 micros);
    void record(const QString &path);
    void press(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString enabledButtons();
    QStringList logSince(qsizetype mark) const { return m_link->panel.logMessages().mid(mark); }
    qsizetype logMark() const { return m_link->panel.logMessages().size(); }
    QByteArrayList unitCommands() const;

    std::unique_ptr<travin::test::LinkedPanel> m_link;
};

void TestSessionRecorder::init()
{
    m_link = std::make_unique<travin::test::LinkedPanel>();
    QVERIFY2(m_link->simStarted, qPrintable(m_link->sim.errorString()));
    QVERIFY(connectPanel());
}

void TestSessionRecorder::cleanup()
{
    m_link.reset();
}

bool TestSessionRecorder::connectPanel()
{
    m_link->sim.unit().clearReceivedLines();
    main().OpenSerial->click();
    if (!main().LocalConnection)
        return false;
    if (!QTest::qWaitFor([this] { return m_link->sim.receivedLines().contains("K"); }) || !settle())
        return false;
    m_link->sim.unit().clearReceivedLines();
    return true;
}

bool TestSessionRecorder::settle()
{
    // The session file is written by a thread of its own: wait for it too.
    return QTest::qWaitFor([this] {
        return !main().TimeOutCounter->isActive() && main().buffer.isEmpty() && main().recorder().pendingLines() == 0;
    });
}

void TestSessionRecorder::advanceOnLog(const QString &message, qint64 micros)
{
    travin::ActivityLog *log = &main().activityLog();
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(log, &travin::ActivityLog::appended, log, [this, log, message, micros, once](qsizetype row) {
        if (log->line(row).endsWith(message)) {
            m_link->panel.clock.advanceMicros(micros);
            disconnect(*once);
        }
    });
}

void TestSessionRecorder::record(const QString &path)
{
    m_link->panel.dialogs.answers << path;
    press(main().RecordButton);
}

QString TestSessionRecorder::enabledButtons()
{
    QStringList names;
    for (QPushButton *b : {main().RecordButton, main().StopButton, main().PauseButton}) {
        if (b->isEnabled())
            names << b->text();
    }
    return names.join(u' ');
}

QByteArrayList TestSessionRecorder::unitCommands() const
{
    QByteArrayList commands = m_link->sim.receivedLines();
    commands.removeAll("V"); // the panel's own polls
    return commands;
}

void TestSessionRecorder::recordsWorkedExample()
{
    const QString path = m_link->dir.filePath(QStringLiteral("worked.tsf"));
    at(1000 * Second);
    advanceOnLog(QStringLiteral("Tx:K"), 4000); // the K reaches the unit at 1000.004
    record(path);
    QVERIFY(settle());
    QVERIFY(main().RecordFlag);
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("RECORDING"));
    QVERIFY(!main().RecordButton->isEnabled());
    QVERIFY(main().StopButton->isEnabled());
    QVERIFY(main().PauseButton->isEnabled());

    at(1002'372'000);
    main().ChA_Slider->setValue(25);
    QVERIFY(settle());
    at(1003'905'000);
    main().ChB_Slider->setValue(40);
    QVERIFY(settle());
    at(1004'100'000);
    main().AutoPoll_Action();
    QVERIFY(settle());
    at(1011'246'800);
    main().power->setCurrentIndex(1);
    QVERIFY(settle());
    QCOMPARE(main().LastEntry, 1011'250'000);

    at(1012 * Second);
    main().PauseButton->click();
    QVERIFY(main().PauseFlag);
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("PAUSED"));
    at(1020 * Second);
    main().chC_Slider->setValue(60); // reaches the unit, not the file
    QVERIFY(settle());
    at(1030 * Second);
    main().PauseButton->click();
    QVERIFY(!main().PauseFlag);
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("RECORDING"));

    at(1031'503'000);
    main().ChA_Slider->setValue(0);
    QVERIFY(settle());
    at(1040'002'100);
    main().StopButton->click();
    QVERIFY(settle());

    QCOMPARE(fileLines(path), (QStringList{"0.01 K", "2.37 A25", "1.53 B40", "7.34 H", "20.26 A0", "8.5 K"}));
    QCOMPARE(main().LastEntry, 1040'010'000);
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A25", "B40", "H", "C60", "A0", "K"}));
    QVERIFY(!main().RecordFlag);
    QVERIFY(!main().PauseFlag);
    QCOMPARE(main().RecordStatus->text(), QString());
    QVERIFY(main().RecordButton->isEnabled());
    QVERIFY(!main().StopButton->isEnabled());
    QVERIFY(!main().PauseButton->isEnabled());
    QCOMPARE(main().SessionFolderItem, path);
}

void TestSessionRecorder::saveDialogAndCancel()
{
    const QString path = m_link->dir.filePath(QStringLiteral("first.tsf"));
    record(path);
    main().StopButton->click();
    QCOMPARE(main().SessionFolderItem, path);

    at(QDateTime(QDate(2019, 11, 5), QTime(9, 5, 3)).toMSecsSinceEpoch() * 1000);
    const qsizetype mark = logMark();
    press(main().RecordButton); // the dialog is cancelled
    const travin::FileDialogRequest &request = m_link->panel.dialogs.requests.constLast();
    QCOMPARE(request.folder, m_link->dir.path()); // where the last recording went
    QCOMPARE(request.prompt, QStringLiteral("Save Travin Session File"));
    QCOMPARE(request.title, QStringLiteral("Save Travin Session"));
    QCOMPARE(request.filter, QString::fromLatin1(travin::kSessionFilter));
    QCOMPARE(request.suggestedName, QStringLiteral("Travin Session 2019-11-05-953.tsf"));

    QCOMPARE(main().SessionFolderItem, path); // a cancelled dialog changes nothing
    QVERIFY(!main().RecordFlag);
    QCOMPARE(main().RecordStatus->text(), QString());
    QVERIFY(main().RecordButton->isEnabled());
    QVERIFY(!main().StopButton->isEnabled());
    QCOMPARE(logSince(mark), QStringList());
    QVERIFY(settle());
    QCOMPARE(fileLines(path), (QStringList{"0 K", "0 K"}));
}

void TestSessionRecorder::stateTable_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QStringList>("written"); // the commands in the file; "-" when there is no file
    QTest::addColumn<int>("dialogs");

    const QString none = QStringLiteral("-");
    auto row = [](const char *name, const char *steps, const char *status, const char *enabled,
                  QStringList written, int dialogs) {
        QTest::newRow(name) << QString::fromLatin1(steps).split(u' ', Qt::SkipEmptyParts)
                            << QString::fromLatin1(status) << QString::fromLatin1(enabled) << written << dialogs;
    };
    // Steps: record (a file chosen), cancel (the dialog cancelled), pause, stop, down
    // (Disconnect, which tells the unit K first), up (Connect), old (the chosen file
    // already holds a session), A5 (a command sent), and the same Record press with no
    // dialog answer prepared.
    row("idle", "", "", "Record", {none}, 0);
    row("idle, link down", "down", "", "", {none}, 0);
    row("idle, link down and up", "down up", "", "Record", {none}, 0);
    row("cancelled", "cancel", "", "Record", {none}, 1);
    row("recording", "record A5", "RECORDING", "Stop Pause", {"K", "A5"}, 1);
    row("stopped", "record A5 stop", "", "Record", {"K", "A5", "K"}, 1);
    row("stopped, then cancelled", "record stop cancel", "", "Record", {"K", "K"}, 2);
    row("paused", "record pause A5", "PAUSED", "Stop Pause", {"K"}, 1);
    row("paused and resumed", "record pause A5 pause A5", "RECORDING", "Stop Pause", {"K", "A5"}, 1);
    row("stopped while paused", "record pause stop", "", "Record", {"K"}, 1);
    row("Record while recording", "record record", "RECORDING", "Stop Pause", {"K"}, 1);
    row("Record while paused", "record pause record", "PAUSED", "Stop Pause", {"K"}, 1);
    row("replaces an existing file", "old record A5 stop", "", "Record", {"K", "A5", "K"}, 1);
    row("recording, link down", "record down A5", "RECORDING", "", {"K", "K"}, 1);
    row("recording, link down and up", "record down up A5", "RECORDING", "Stop Pause", {"K", "K", "K", "A5"}, 1);
    row("recording, link back, stopped", "record down up stop", "", "Record", {"K", "K", "K", "K"}, 1);
    row("recording, link back, paused", "record down up pause A5", "PAUSED", "Stop Pause", {"K", "K", "K"}, 1);
    row("recording, link back, Record", "record down up record", "RECORDING", "Stop Pause", {"K", "K", "K"}, 1);
    row("recording, link down twice", "record down up down up A5", "RECORDING", "Stop Pause",
        {"K", "K", "K", "K", "K", "A5"}, 1);
    row("paused, link down", "record pause down", "PAUSED", "", {"K"}, 1);
    row("paused, link down and up", "record pause down up A5", "PAUSED", "Stop Pause", {"K"}, 1);
    row("paused, link back, resumed", "record pause down up pause A5", "RECORDING", "Stop Pause",
        {"K", "A5"}, 1);
    row("paused, link back, stopped", "record pause down up stop", "", "Record", {"K"}, 1);
    row("stopped, link down", "record stop down", "", "", {"K", "K"}, 1);
    row("stopped, link down and up", "record stop down up A5", "", "Record", {"K", "K"}, 1);
}

// Every state of the recorder, crossed with the link closing and opening again: what
// the buttons and the label show matches what reaches the file.
void TestSessionRecorder::stateTable()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, status);
    QFETCH(QString, enabled);
    QFETCH(QStringList, written);
    QFETCH(int, dialogs);

    const QString path = m_link->dir.filePath(QStringLiteral("table.tsf"));
    for (const QString &step : steps) {
        m_link->panel.clock.advanceMicros(Second);
        if (step == u"record") {
            record(path);
        } else if (step == u"cancel") {
            record(QString());
        } else if (step == u"pause") {
            press(main().PauseButton);
        } else if (step == u"stop") {
            press(main().StopButton);
        } else if (step == u"down") {
            press(main().OpenSerial);
            QVERIFY(!main().LocalConnection);
        } else if (step == u"up") {
            QVERIFY(connectPanel());
        } else if (step == u"old") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("0.01 K\n5 A99\n1 B99\n");
        } else {
            main().core().send(step, travin::Act::user(main().core().epoch())); // a control worked now
        }
        QVERIFY(settle());
    }
    m_link->panel.dialogs.answers.clear();

    QCOMPARE(main().RecordStatus->text(), status);
    QCOMPARE(enabledButtons(), enabled);
    QCOMPARE(m_link->panel.dialogs.requests.size(), dialogs);
    QCOMPARE(main().RecordFlag, !status.isEmpty());
    QCOMPARE(main().PauseFlag, status == u"PAUSED");
    QStringList commands;
    if (QFile::exists(path)) {
        for (const QString &line : travin::readSessionFile(path).lines)
            commands << travin::commandOf(line);
    } else {
        commands << QStringLiteral("-");
    }
    QCOMPARE(commands, written);
    QCOMPARE(m_link->panel.dialogs.boxes.size(), 0);
}

// The port stops working just as Stop sends its K: the recording ends, and Record
// waits for the link to open again.
void TestSessionRecorder::stopWhosePortHasGone()
{
    const QString path = m_link->dir.filePath(QStringLiteral("gone.tsf"));
    record(path);
    QVERIFY(settle());
    m_link->sim.vanish();
    press(main().StopButton);
    QTRY_VERIFY(!main().LocalConnection);
    QVERIFY(!main().RecordFlag);
    QCOMPARE(main().RecordStatus->text(), QString());
    QCOMPARE(enabledButtons(), QString());
}

void TestSessionRecorder::stopWhilePausedSendsButDoesNotWrite()
{
    const QString path = m_link->dir.filePath(QStringLiteral("paused.tsf"));
    record(path);
    main().ChA_Slider->setValue(5);
    main().PauseButton->click();
    main().StopButton->click();
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A5", "K"}));
    QVERIFY(settle());
    QCOMPARE(fileLines(path), (QStringList{"0 K", "0 A5"}));
    QVERIFY(!main().PauseFlag);
    QCOMPARE(main().RecordStatus->text(), QString());
}

void TestSessionRecorder::lineThatCannotBeAppended_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("removeFolder");
    QTest::addColumn<int>("failuresLogged"); // from Record on
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder that never existed") << QStringLiteral("missing/rec.tsf") << false << 3 << QString();
    QTest::newRow("folder removed while recording") << QStringLiteral("sessions/rec.tsf") << true << 1 << QString();
    // What is not a regular file is refused, each time, without being waited on.
    QTest::newRow("a folder, not a file") << QStringLiteral("taken.tsf/") << false << 3
                                          << QStringLiteral("it is a folder, not a regular file");
    QTest::newRow("a named pipe") << QStringLiteral("pipe.tsf") << false << 3
                                  << QStringLiteral("it is a named pipe (FIFO), not a regular file");
    if (QFile::exists(QStringLiteral("/dev/full")))
        QTest::newRow("a device") << QStringLiteral("/dev/full") << false << 3
                                  << QStringLiteral("it is a device, not a regular file");
}

void TestSessionRecorder::lineThatCannotBeAppended()
{
    QFETCH(QString, file);
    QFETCH(bool, removeFolder);
    QFETCH(int, failuresLogged);
    QFETCH(QString, reason);

    QVERIFY(QDir(m_link->dir.path()).mkpath(QStringLiteral("sessions")));
    QVERIFY(QDir(m_link->dir.path()).mkpath(QStringLiteral("taken.tsf")));
    QCOMPARE(::mkfifo(QFile::encodeName(m_link->dir.filePath(QStringLiteral("pipe.tsf"))).constData(), 0600), 0);
    QString path = QDir::isAbsolutePath(file) ? file : m_link->dir.filePath(file);
    if (path.endsWith(u'/'))
        path.chop(1);
    const QString named = QStringLiteral("Session file %1 could not be written: ").arg(QDir::toNativeSeparators(path));
    const qsizetype start = logMark();
    record(path);
    QVERIFY(settle());
    if (removeFolder) {
        QCOMPARE(fileLines(path), QStringList{QStringLiteral("0 K")});
        QCOMPARE(main().RecordStatus->text(), QStringLiteral("RECORDING"));
        QVERIFY(QFileInfo(path).dir().removeRecursively());
    }

    const qsizetype mark = logMark();
    m_link->panel.clock.advanceMicros(2 * Second);
    main().ChA_Slider->setValue(30);
    QVERIFY(settle());

    // Each failed line is logged; the first failure of the recording also in a box.
    const QStringList failures = logSince(mark).filter(QStringLiteral("could not be written"));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().startsWith(named) && failures.first().size() > named.size(),
             qPrintable(failures.first()));
    QTRY_COMPARE(m_link->panel.dialogs.boxes.size(), 1);
    const QString box = m_link->panel.dialogs.boxes.first().text;
    QVERIFY2(box.startsWith(named) && box.contains(QStringLiteral("not being saved")), qPrintable(box));
    if (!reason.isEmpty())
        QCOMPARE(box, named + reason + QStringLiteral(". The commands sent are not being saved."));
    QCOMPARE(logSince(start).filter(QStringLiteral("could not be written")).size(), failuresLogged);

    QCOMPARE(main().RecordStatus->text(), QStringLiteral("NOT SAVING"));
    QVERIFY(main().RecordFlag);
    QVERIFY(!main().PauseFlag);
    QCOMPARE(main().SessionFolderItem, path);
    QCOMPARE(enabledButtons(), QStringLiteral("Stop Pause"));

    // The panel goes on: the command reached the unit, and so does the next one, with
    // no second box.
    main().ChB_Slider->setValue(30);
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A30", "B30"}));
    QVERIFY(main().LocalConnection);
    QCoreApplication::processEvents(); // a box would have been queued by now
    QCOMPARE(m_link->panel.dialogs.boxes.size(), 1);

    // Pause shows what it always shows; Stop ends the recording and the label.
    press(main().PauseButton);
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("PAUSED"));
    press(main().PauseButton);
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("NOT SAVING"));
    press(main().StopButton);
    QCOMPARE(main().RecordStatus->text(), QString());

    // A new recording into a file that can be written is saved again.
    const QString good = m_link->dir.filePath(QStringLiteral("good.tsf"));
    record(good);
    QVERIFY(settle());
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("RECORDING"));
    QCOMPARE(fileLines(good), QStringList{QStringLiteral("0 K")});
}

// Room is made again: the status says so at the next line and the log says how many
// commands the file is missing. A disk that fills again shows in the status and the
// log, with no second box: a nearly full disk would pile them up.
void TestSessionRecorder::savingWorksAgain()
{
    QDir folder(m_link->dir.filePath(QStringLiteral("sessions")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(QStringLiteral("rec.tsf"));
    record(path);
    QVERIFY(settle());
    QVERIFY(folder.removeRecursively());
    main().ChA_Slider->setValue(30);
    main().ChA_Slider->setValue(31);
    QVERIFY(settle());
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("NOT SAVING"));
    QTRY_COMPARE(m_link->panel.dialogs.boxes.size(), 1);

    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const qsizetype mark = logMark();
    m_link->panel.clock.advanceMicros(2 * Second);
    main().ChB_Slider->setValue(30);
    QVERIFY(settle());
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("RECORDING"));
    QCOMPARE(logSince(mark).filter(QStringLiteral("Session file")),
             QStringList{QStringLiteral("Session file %1 is written again; 2 commands before this one are not in it")
                             .arg(QDir::toNativeSeparators(path))});
    QCOMPARE(fileLines(path), QStringList{QStringLiteral("2 B30")}); // the lost lines' time kept

    QVERIFY(folder.removeRecursively());
    main().ChB_Slider->setValue(31);
    QVERIFY(settle());
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("NOT SAVING"));
    QCoreApplication::processEvents(); // a box would have been queued by now
    QCOMPARE(m_link->panel.dialogs.boxes.size(), 1);
}

QTEST_MAIN(TestSessionRecorder)
#include "tst_sessionrecorder.moc"
