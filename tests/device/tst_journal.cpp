#include "Journal.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace travin;

namespace {

const QDateTime kStart(QDate(2024, 5, 1), QTime(14, 22, 33));

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void fileName()
    {
        QCOMPARE(journalFileName(kStart), QStringLiteral("travin3-20240501-142233.log"));
        QVERIFY(isJournalFileName(journalFileName(kStart)));
        for (const char *other : {"travin3-20240501-142233.log~", "travin3.log", "notes.txt", "travin3-2024-05-01.log"})
            QVERIFY2(!isJournalFileName(QLatin1String(other)), other);
    }

    void folderFollowsXdgStateHome()
    {
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/somewhere/state");
        QCOMPARE(journalFolder(), QStringLiteral("/somewhere/state/travin3"));
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(journalFolder(), QDir::homePath() + QStringLiteral("/.local/state/travin3"));
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(journalFolder(), QDir::homePath() + QStringLiteral("/.local/state/travin3"));
        qputenv("XDG_STATE_HOME", saved);
    }

    // Lines reach the file by themselves within the flush interval, in order, one a line.
    void linesWritten()
    {
        QTemporaryDir dir;
        Journal journal(dir.filePath(QStringLiteral("state/travin3")), kStart, {}, 50);
        QCOMPARE(journal.filePath(), dir.filePath(QStringLiteral("state/travin3/travin3-20240501-142233.log")));
        journal.append("01/05/2024 14:22:33 ", u"***************************");
        journal.append("01/05/2024 14:22:33 ", u"Tx:A37");
        journal.append("01/05/2024 14:22:34 ", u"sRx:[\u00e9x13x10]");
        const QByteArray expected = "01/05/2024 14:22:33 ***************************\n"
                                    "01/05/2024 14:22:33 Tx:A37\n"
                                    "01/05/2024 14:22:34 sRx:[\xc3\xa9x13x10]\n";
        QCOMPARE(journal.bytesAppended(), qint64(expected.size()));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(journal.filePath()), expected, 5000);
        QVERIFY(!journal.isStopped());
    }

    // Nothing waits for the timer on the way out.
    void closeWritesTheRest()
    {
        QTemporaryDir dir;
        QString path;
        {
            Journal journal(dir.path(), kStart, {}, 3'600'000);
            path = journal.filePath();
            journal.append("t ", u"last words");
        }
        QCOMPARE(readAll(path), QByteArray("t last words\n"));
        // A run started in the same second goes on in the same file.
        Journal again(dir.path(), kStart);
        again.append("t ", u"more");
        again.close();
        QCOMPARE(readAll(path), QByteArray("t last words\nt more\n"));
    }

    void prune_data()
    {
        QTest::addColumn<QList<JournalFile>>("files");
        QTest::addColumn<QStringList>("pruned");
        const QDateTime now(QDate(2024, 6, 30), QTime(12, 0));
        const qint64 mib = 1024 * 1024;
        auto file = [&](const char *name, qint64 size, double daysOld) {
            return JournalFile{QLatin1String(name), size, now.addSecs(qint64(-daysOld * 86400))};
        };
        QTest::newRow("none") << QList<JournalFile>{} << QStringList{};
        QTest::newRow("young and small") << QList<JournalFile>{file("a", mib, 29.9), file("b", mib, 1)}
                                         << QStringList{};
        QTest::newRow("older than 30 days")
            << QList<JournalFile>{file("new", 10, 1), file("old", 10, 30.01), file("older", 10, 400)}
            << QStringList{"older", "old"};
        QTest::newRow("exactly 50 MiB is kept") << QList<JournalFile>{file("a", 30 * mib, 3), file("b", 20 * mib, 2)}
                                                << QStringList{};
        QTest::newRow("over 50 MiB: oldest first")
            << QList<JournalFile>{file("c", 20 * mib, 1), file("a", 20 * mib, 3), file("b", 20 * mib, 2)}
            << QStringList{"a"};
        QTest::newRow("one file alone too big") << QList<JournalFile>{file("huge", 60 * mib, 0.1)}
                                                << QStringList{"huge"};
        QTest::newRow("age first, then size")
            << QList<JournalFile>{file("old", 40 * mib, 31), file("mid", 30 * mib, 5), file("new", 25 * mib, 1)}
            << QStringList{"old", "mid"};
        QTest::newRow("same time: by name") << QList<JournalFile>{file("b", 30 * mib, 2), file("a", 30 * mib, 2)}
                                            << QStringList{"a"};
    }

    void prune()
    {
        QFETCH(QList<JournalFile>, files);
        QFETCH(QStringList, pruned);
        QCOMPARE(journalFilesToPrune(files, QDateTime(QDate(2024, 6, 30), QTime(12, 0)), JournalLimits{}), pruned);
    }

    // At start the folder is pruned: only journal files, and never what is not one.
    void prunesTheFolderAtStart()
    {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTime();
        auto make = [&](const QString &name, qint64 bytes, int daysOld) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
            file.flush();
            QVERIFY(file.setFileTime(now.addDays(-daysOld), QFileDevice::FileModificationTime));
        };
        make(QStringLiteral("travin3-20200101-000000.log"), 10, 400);
        make(QStringLiteral("travin3-20240101-000000.log"), 600, 5);
        make(QStringLiteral("travin3-20240102-000000.log"), 500, 4);
        make(QStringLiteral("notes.txt"), 10, 400);
        make(QStringLiteral("travin3-old.log"), 900, 400);
        Journal journal(dir.path(), now, JournalLimits{30, 1000});
        journal.append("t ", u"x");
        journal.close();
        QStringList kept{journalFileName(now), "notes.txt", "travin3-20240102-000000.log", "travin3-old.log"};
        kept.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), kept);
    }

    void failure_data()
    {
        QTest::addColumn<bool>("full"); // else the folder cannot be made
        QTest::newRow("disk full") << true;
        QTest::newRow("no folder") << false;
    }

    // A failing disk stops the journal once, with the reason; later lines are dropped.
    void failure()
    {
        QFETCH(bool, full);
        QTemporaryDir dir;
        QString folder = dir.path();
        if (full) {
            if (!QFile::exists(QStringLiteral("/dev/full")))
                QSKIP("no /dev/full here");
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), dir.filePath(journalFileName(kStart))));
        } else {
            QFile blocker(dir.filePath(QStringLiteral("state")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            folder = dir.filePath(QStringLiteral("state/travin3"));
        }
        Journal journal(folder, kStart, {}, 10);
        QSignalSpy stopped(&journal, &Journal::stopped);
        journal.append("t ", u"one");
        QVERIFY(stopped.wait(5000));
        QVERIFY(journal.isStopped());
        QVERIFY2(stopped.at(0).at(0).toString().startsWith(full ? "cannot write" : "cannot create"),
                 qPrintable(stopped.at(0).at(0).toString()));
        const qint64 appended = journal.bytesAppended();
        journal.append("t ", u"two");
        journal.flush();
        QCOMPARE(journal.bytesAppended(), appended);
        journal.close();
        QCOMPARE(stopped.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
