#include "ActivityLog.h"
#include "Journal.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QSemaphore>

#include <atomic>
#include <memory>

using namespace travin;
using namespace travin::test;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Activity Log as a text file would hold it.
QByteArray asFile(const ActivityLog &log)
{
    return log.clipboardText().replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8();
}

} // namespace

// The Activity Log beyond its window: saved on request, and kept in the journal.
class TestKeptLog : public QObject
{
    Q_OBJECT

private slots:
    void save_data()
    {
        QTest::addColumn<QString>("answer"); // relative to a fresh folder; empty = cancelled
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("box");
        QTest::newRow("saved") << "log.txt" << true << "";
        QTest::newRow("cancelled") << "" << false << "";
        QTest::newRow("folder gone") << "gone/log.txt" << false << "The Activity Log could not be saved to ";
    }

    void save()
    {
        QFETCH(QString, answer);
        QFETCH(bool, saved);
        QFETCH(QString, box);
        QTemporaryDir dir;
        Panel panel;
        panel->log(QStringLiteral("Tx:A37\r\n"));
        panel->ViewActivity();
        ActivityWindow *activity = panel->existingActivity();
        QVERIFY(activity->SaveButton);
        QCOMPARE(activity->SaveButton->text(), QStringLiteral("Save\u2026"));

        const QString path = answer.isEmpty() ? QString() : dir.filePath(answer);
        panel.dialogs.answers << path;
        QTest::mouseClick(activity->SaveButton, Qt::LeftButton);
        QCOMPARE(panel.dialogs.requests.size(), 1);
        QCOMPARE(panel.dialogs.requests[0].suffix, QStringLiteral("txt"));
        QCOMPARE(QFile::exists(path), saved);
        if (saved) {
            const QByteArray text = readAll(path);
            QCOMPARE(text, asFile(panel->activityLog()));
            QVERIFY(text.contains(" Tx:A37x13x10\n"));
            QVERIFY(!text.contains('\r'));
        }
        QCOMPARE(panel.dialogs.boxes.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            QVERIFY(panel.dialogs.boxes[0].text.startsWith(box));
    }

    // Every line of the run, from the first, also those the closed window or Clear
    // took off the screen.
    void journalKeepsEveryLine()
    {
        QTemporaryDir dir;
        Journal journal(dir.path(), QDateTime::currentDateTime(), {}, 3'600'000);
        QByteArray shown;
        {
            Panel panel({{QStringLiteral("ttyTEST0"), QStringLiteral("/dev/null-test"), {}}}, nullptr, &journal);
            panel->ViewActivity();
            panel->log(QStringLiteral("before closing"));
            shown += asFile(panel->activityLog());
            QTest::mouseClick(panel->existingActivity()->CloseButton, Qt::LeftButton);
            QTRY_VERIFY(!panel->existingActivity());
            panel->log(QStringLiteral("after closing"));
            panel->ViewActivity();
            panel->log(QStringLiteral("\x01 odd"));
            shown += asFile(panel->activityLog());
        }
        journal.close();
        const QByteArray kept = readAll(journal.filePath());
        QCOMPARE(kept, shown);
        QVERIFY(kept.split('\n').first().endsWith(" ***************************"));
        QVERIFY(kept.contains(" x1 odd\n"));
    }

    void failingJournalSaysSoOnce()
    {
        QTemporaryDir dir;
        const QDateTime start = QDateTime::currentDateTime();
        // A disk that refuses every write.
        Journal journal(dir.path(), start, {}, 10, nullptr, [](QFile &, const QByteArray &) { return false; });
        QSignalSpy stopped(&journal, &Journal::stopped);
        Panel panel({{QStringLiteral("ttyTEST0"), QStringLiteral("/dev/null-test"), {}}}, nullptr, &journal);
        QVERIFY(stopped.wait(5000));
        panel->log(QStringLiteral("later"));
        journal.flush();
        const QStringList lines = panel.logMessages().filter(QStringLiteral("Journal stopped"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Journal stopped: cannot write ")), qPrintable(lines[0]));
        QCOMPARE(panel.logMessages().last(), QStringLiteral("later"));
    }
};

QTEST_MAIN(TestKeptLog)
#include "tst_keptlog.moc"
