#include "Journal.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <QSemaphore>

#include <atomic>
#include <memory>

#include <sys/stat.h>

using namespace travin;

namespace {

const QDateTime kStart(QDate(2024, 5, 1), QTime(14, 22, 33));

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A disk that takes nothing until the test opens it: the writer thread waits in write().
struct Gate
{
    QSemaphore semaphore;
    std::atomic<bool> open{false};
    std::atomic<int> waiting{0};
    void release()
    {
        open = true;
        semaphore.release(1000);
    }
    Journal::WriteFn writer()
    {
        return [this](QFile &file, const QByteArray &data) {
            if (!open) {
                ++waiting;
                semaphore.acquire();
            }
            return file.write(data) == data.size();
        };
    }
};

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
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full") << "full" << "cannot write";
        QTest::newRow("a device in the file's place") << "device" << "cannot open";
        QTest::newRow("no folder") << "nofolder" << "cannot create";
    }

    // A failing disk stops the journal once, with the reason; later lines are dropped.
    void failure()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString folder = dir.path();
        Journal::WriteFn write;
        if (kind == u"full") {
            write = [](QFile &, const QByteArray &) { return false; };
        } else if (kind == u"device") {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath(journalFileName(kStart))));
        } else {
            QFile blocker(dir.filePath(QStringLiteral("state")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            folder = dir.filePath(QStringLiteral("state/travin3"));
        }
        Journal journal(folder, kStart, {}, 10, nullptr, write);
        QSignalSpy stopped(&journal, &Journal::stopped);
        journal.append("t ", u"one");
        QVERIFY(stopped.wait(5000));
        QVERIFY(journal.isStopped());
        QVERIFY2(stopped.at(0).at(0).toString().startsWith(reason),
                 qPrintable(stopped.at(0).at(0).toString()));
        const qint64 appended = journal.bytesAppended();
        journal.append("t ", u"two");
        journal.flush();
        QCOMPARE(journal.bytesAppended(), appended);
        journal.close();
        QCOMPARE(stopped.size(), 1);
    }

    // What is not a regular file where the journal goes is refused at once, and the
    // journal's close does not wait on it.
    void refusesWhatIsNotAFile_data()
    {
        QTest::addColumn<bool>("folder"); // the folder is the pipe, else the file
        QTest::newRow("a named pipe as the file") << false;
        QTest::newRow("a named pipe as the folder") << true;
    }

    void refusesWhatIsNotAFile()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString journalDir = dir.filePath(QStringLiteral("travin3"));
        QVERIFY(QDir().mkpath(folder ? dir.path() : journalDir));
        const QString pipe = folder ? journalDir : QDir(journalDir).filePath(journalFileName(kStart));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        Journal journal(journalDir, kStart, {}, 10);
        QSignalSpy stopped(&journal, &Journal::stopped);
        journal.append("t ", u"one");
        QVERIFY(stopped.wait(5000));
        const QString reason = stopped.at(0).at(0).toString();
        QVERIFY2(reason.contains(QStringLiteral("it is a named pipe (FIFO)")), qPrintable(reason));
        QVERIFY(journal.close());
    }

    // The journal and its folder are the user's alone whatever the umask, and a looser
    // mode left from before is corrected.
    void ownerOnly_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("existing"); // folder 0755 and file 0644 made before
        QTest::newRow("umask 022") << 022 << false;
        QTest::newRow("umask 000") << 0 << false;
        QTest::newRow("umask 000, looser ones there") << 0 << true;
    }

    void ownerOnly()
    {
        QFETCH(int, umask);
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("state/travin3"));
        const mode_t saved = ::umask(mode_t(umask));
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QFile old(QDir(folder).filePath(journalFileName(kStart)));
            QVERIFY(old.open(QIODevice::WriteOnly));
            QVERIFY(::chmod(QFile::encodeName(old.fileName()).constData(), 0644) == 0);
        }
        {
            Journal journal(folder, kStart, {}, 10);
            journal.append("t ", u"private");
            QVERIFY(journal.close());
            QCOMPARE(readAll(journal.filePath()), QByteArray("t private\n"));
            QCOMPARE(modeOf(journal.filePath()), mode_t(0600));
        }
        ::umask(saved);
        QCOMPARE(modeOf(folder), mode_t(0700));
    }

    // A disk that takes nothing: at most kMaxHeldBytes wait in memory, the newest lines
    // beyond them are dropped, and once the disk has taken what was held one line says
    // how many are missing there; nothing else is lost or out of order.
    void stalledDiskIsBounded()
    {
        QTemporaryDir dir;
        auto gate = std::make_shared<Gate>();
        Journal journal(dir.path(), kStart, {}, 3'600'000, nullptr,
                        [gate](QFile &file, const QByteArray &data) { return gate->writer()(file, data); });
        const QByteArray filler(1000, 'x');
        const int lines = int(Journal::kMaxHeldBytes / 1000) + 200;
        for (int i = 0; i < lines; ++i) {
            journal.append("t ", QString::fromLatin1(QByteArray::number(i) + ' ' + filler));
            journal.flush();
            QVERIFY(journal.heldBytes() <= Journal::kMaxHeldBytes);
        }
        QVERIFY(journal.droppedLines() > 0);
        const qint64 kept = lines - journal.droppedLines();
        gate->release();
        QTRY_COMPARE(journal.heldBytes(), qint64(0));
        journal.append("t ", u"after");
        QVERIFY(journal.close());

        const QList<QByteArray> file = readAll(journal.filePath()).split('\n');
        QCOMPARE(file.size(), kept + 3); // the note, "after", and the empty piece after the last end
        for (qint64 i = 0; i < kept; ++i)
            QVERIFY2(file.at(i).startsWith("t " + QByteArray::number(i) + ' '), file.at(i).left(20).constData());
        qint64 droppedBytes = 0;
        for (qint64 i = kept; i < lines; ++i)
            droppedBytes += 2 + QByteArray::number(i).size() + 1 + filler.size() + 1;
        QCOMPARE(file.at(kept), "t Journal: " + QByteArray::number(journal.droppedLines()) + " lines ("
                                    + QByteArray::number(droppedBytes) + " bytes) are missing here: "
                                    "the disk did not take them in time");
        QCOMPARE(file.at(kept + 1), QByteArray("t after"));
    }

    // Quit never hangs on the journal: a writer stuck on the disk is left behind after
    // the bounded wait, and finishes by itself (touching nothing of the journal) once the
    // disk moves again.
    void closeLeavesAStuckWriter()
    {
        QTemporaryDir dir;
        auto gate = std::make_shared<Gate>();
        QString path;
        {
            Journal journal(dir.path(), kStart, {}, 3'600'000, nullptr,
                            [gate](QFile &file, const QByteArray &data) { return gate->writer()(file, data); });
            path = journal.filePath();
            journal.append("t ", u"stuck");
            journal.flush();
            QTRY_COMPARE(gate->waiting.load(), 1);
            QVERIFY(!journal.close());
            QVERIFY(journal.isStopped());
        }
        gate->release();
        QTRY_COMPARE(readAll(path), QByteArray("t stuck\n"));
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
