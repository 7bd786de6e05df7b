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

#include <memory>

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
    void linkLostAndRestored();
    void stopWhilePausedSendsButDoesNotWrite();
    void lineThatCannotBeAppended_data();
    void lineThatCannotBeAppended();

private:
    travin::MainWindow &main() { return *m_link->panel; }
    bool connectPanel();
    // Waits until the unit's reply to the last command has been taken in.
    bool settle();
    void at(qint64 micros) { m_link->panel.clock.micros = micros; }
    // Time passes while the next such command is transmitted.
    void advanceOnLog(const QString &message, qint64 micros);
    void record(const QString &path);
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
    return QTest::qWaitFor([this] { return !main().TimeOutCounter->isActive() && main().buffer.isEmpty(); });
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
    main().RecordButton->click();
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
    main().RecordButton->click(); // the dialog is cancelled
    const travin::FileDialogRequest &request = m_link->panel.dialogs.requests.constLast();
    QCOMPARE(request.folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(request.prompt, QStringLiteral("Save Travin Session File"));
    QCOMPARE(request.title, QStringLiteral("Save Travin Session"));
    QCOMPARE(request.filter, QString::fromLatin1(travin::kSessionFilter));
    QCOMPARE(request.suggestedName, QStringLiteral("Travin Session 2019-11-05-953.tsf"));

    QCOMPARE(main().SessionFolderItem, QString());
    QVERIFY(!main().RecordFlag);
    QCOMPARE(main().RecordStatus->text(), QString());
    QVERIFY(main().RecordButton->isEnabled());
    QVERIFY(!main().StopButton->isEnabled());
    QCOMPARE(logSince(mark), QStringList());
    QCOMPARE(fileLines(path), (QStringList{"0 K", "0 K"}));
}

void TestSessionRecorder::linkLostAndRestored()
{
    const QString path = m_link->dir.filePath(QStringLiteral("lost.tsf"));
    const qint64 start = m_link->panel.clock.micros;
    record(path);
    QVERIFY(settle());
    at(start + 1 * Second);
    main().ChA_Slider->setValue(10);
    QVERIFY(settle());

    main().OpenSerial->click();
    QVERIFY(!main().LocalConnection);
    QVERIFY(!main().RecordButton->isEnabled());
    QVERIFY(!main().StopButton->isEnabled());
    QVERIFY(!main().PauseButton->isEnabled());
    QVERIFY(main().RecordFlag);
    QVERIFY(!main().PauseFlag);
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("RECORDING"));

    at(start + 61'500'000);
    QVERIFY(connectPanel());
    QVERIFY(main().RecordButton->isEnabled());
    QVERIFY(!main().StopButton->isEnabled());
    QVERIFY(!main().PauseButton->isEnabled());
    // Disconnect told the unit K, and that K is recorded too.
    QCOMPARE(fileLines(path), (QStringList{"0 K", "1 A10", "0 K", "60.5 K"}));

    // A cancelled dialog leaves the recording on, with nowhere to write.
    const qsizetype mark = logMark();
    main().RecordButton->click();
    QCOMPARE(main().SessionFolderItem, QString());
    QVERIFY(main().RecordFlag);
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("RECORDING"));
    main().ChB_Slider->setValue(20);
    QVERIFY(settle());
    QVERIFY(logSince(mark).contains(QStringLiteral("Tx:B20")));
    QCOMPARE(logSince(mark).filter(QStringLiteral("could not be written")), QStringList());
    QCOMPARE(fileLines(path).size(), 4);

    const QString next = m_link->dir.filePath(QStringLiteral("next.tsf"));
    record(next);
    QVERIFY(main().StopButton->isEnabled());
    QVERIFY(main().PauseButton->isEnabled());
    QCOMPARE(fileLines(next), QStringList{QStringLiteral("0 K")});
}

void TestSessionRecorder::stopWhilePausedSendsButDoesNotWrite()
{
    const QString path = m_link->dir.filePath(QStringLiteral("paused.tsf"));
    record(path);
    main().ChA_Slider->setValue(5);
    main().PauseButton->click();
    main().StopButton->click();
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A5", "K"}));
    QCOMPARE(fileLines(path), (QStringList{"0 K", "0 A5"}));
    QVERIFY(!main().PauseFlag);
    QCOMPARE(main().RecordStatus->text(), QString());
}

void TestSessionRecorder::lineThatCannotBeAppended_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("removeFolder");

    QTest::newRow("folder that never existed") << QStringLiteral("missing/rec.tsf") << false;
    QTest::newRow("folder removed while recording") << QStringLiteral("sessions/rec.tsf") << true;
    QTest::newRow("a folder, not a file") << QStringLiteral("taken.tsf/") << false;
}

void TestSessionRecorder::lineThatCannotBeAppended()
{
    QFETCH(QString, file);
    QFETCH(bool, removeFolder);

    QVERIFY(QDir(m_link->dir.path()).mkpath(QStringLiteral("sessions")));
    QVERIFY(QDir(m_link->dir.path()).mkpath(QStringLiteral("taken.tsf")));
    QString path = m_link->dir.filePath(file);
    if (path.endsWith(u'/'))
        path.chop(1);
    record(path);
    QVERIFY(settle());
    if (removeFolder) {
        QCOMPARE(fileLines(path), QStringList{QStringLiteral("0 K")});
        QVERIFY(QFileInfo(path).dir().removeRecursively());
    }

    const qint64 lastEntry = main().LastEntry;
    const qsizetype mark = logMark();
    m_link->panel.clock.advanceMicros(2 * Second);
    main().ChA_Slider->setValue(30);
    QVERIFY(settle());

    const QStringList failures = logSince(mark).filter(QStringLiteral("could not be written"));
    QCOMPARE(failures.size(), 1);
    const QString named = QStringLiteral("Session file %1 could not be written: ").arg(QDir::toNativeSeparators(path));
    QVERIFY2(failures.first().startsWith(named) && failures.first().size() > named.size(),
             qPrintable(failures.first()));
    QCOMPARE(main().LastEntry, lastEntry);
    QVERIFY(main().RecordFlag);
    QVERIFY(!main().PauseFlag);
    QCOMPARE(main().RecordStatus->text(), QStringLiteral("RECORDING"));
    QCOMPARE(main().SessionFolderItem, path);
    QVERIFY(main().StopButton->isEnabled());
    QVERIFY(main().PauseButton->isEnabled());
    QVERIFY(!main().RecordButton->isEnabled());
    QCOMPARE(m_link->panel.dialogs.boxes.size(), 0);

    // The panel goes on: the command reached the unit, and so does the next one.
    main().ChB_Slider->setValue(30);
    QTRY_COMPARE(unitCommands(), (QByteArrayList{"K", "A30", "B30"}));
    QVERIFY(main().LocalConnection);
}

QTEST_MAIN(TestSessionRecorder)
#include "tst_sessionrecorder.moc"
