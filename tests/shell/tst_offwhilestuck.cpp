// OFF while something the panel hands work to is stuck: the journal's disk, the session
// file's disk, a named pipe chosen as the session file, the session reader's disk. The
// window never waits on any of them: Escape where the keyboard is and a click on OFF each
// reach the unit at once, and once the stuck thing moves again nothing is lost.
#include "ActivityLog.h"
#include "Journal.h"
#include "SessionFile.h"
#include "SessionLoader.h"
#include "SessionPlayer.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <memory>

#include <sys/stat.h>

using namespace travin;
using namespace travin::test;

namespace {

// The one hand-made gate: what passes it waits while it is shut. Opened for good when the
// test ends, so no thread of the panel's is left waiting.
struct Gate
{
    QSemaphore semaphore;
    std::atomic<bool> open{true};
    std::atomic<int> waiting{0};

    void pass()
    {
        if (!open) {
            ++waiting;
            semaphore.acquire();
        }
    }
    void openForGood()
    {
        open = true;
        semaphore.release(1000);
    }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestOffWhileStuck : public QObject
{
    Q_OBJECT

private slots:
    void offWhileStuck_data()
    {
        QTest::addColumn<QString>("stuck");
        QTest::newRow("the journal's disk") << "journal";
        QTest::newRow("the session file's disk") << "session file";
        QTest::newRow("a named pipe chosen as the session file") << "named pipe";
        QTest::newRow("the session reader's disk") << "session read";
        QTest::newRow("the session reader's disk, then a second file chosen") << "second read";
    }

    void offWhileStuck()
    {
        QFETCH(QString, stuck);
        // One gate for the journal's writer, one for the session file's or the reader's.
        auto journalGate = std::make_shared<Gate>();
        auto gate = std::make_shared<Gate>();
        const auto opener = qScopeGuard([gate, journalGate] {
            gate->openForGood();
            journalGate->openForGood();
        });
        QTemporaryDir dir;
        VirtualQ7 sim;
        QVERIFY2(sim.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim")), qPrintable(sim.errorString()));
        const bool journalStuck = stuck == u"journal";
        journalGate->open = !journalStuck;
        Journal journal(dir.filePath(QStringLiteral("state")), QDateTime::currentDateTime(), {}, 10, nullptr,
                        [journalGate](QFile &file, const QByteArray &data) {
                            journalGate->pass();
                            return file.write(data) == data.size();
                        });
        const auto commands = [&sim] {
            QByteArrayList lines = sim.receivedLines();
            lines.removeAll("V");
            return lines;
        };
        {
            Panel panel({{QStringLiteral("q7sim"), sim.linkPath(), {}}}, nullptr, &journal);
            MainWindow &main = *panel;
            main.show();
            main.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&main));
            QTest::mouseClick(main.OpenSerial, Qt::LeftButton);
            QVERIFY(main.LocalConnection);
            main.AutoPoll->stop();
            QTRY_COMPARE(commands(), QByteArrayList{"K"});

            // What is stuck, and what was handed to it meanwhile.
            const QString session = dir.filePath(QStringLiteral("stuck.tsf"));
            QByteArrayList before{"K"};
            if (journalStuck) {
                QTRY_COMPARE(journalGate->waiting.load(), 1); // the writer holds the first piece
            } else if (stuck == u"session file" || stuck == u"named pipe") {
                main.core().recorder().appendLine = [gate](const QString &path, const QString &line) {
                    gate->pass();
                    return appendSessionLine(path, line);
                };
                if (stuck == u"named pipe")
                    QCOMPARE(::mkfifo(QFile::encodeName(session).constData(), 0600), 0);
                else
                    gate->open = false;
                panel.dialogs.answers << session;
                QTest::mouseClick(main.RecordButton, Qt::LeftButton);
                main.core().send(QStringLiteral("A5"), Act::user(main.core().epoch()));
                main.core().send(QStringLiteral("B7"), Act::user(main.core().epoch()));
                before = {"K", "K", "A5", "B7"};
                QTRY_COMPARE(commands(), before);
                if (stuck == u"named pipe") {
                    QTRY_COMPARE(main.RecordStatus->text(), QStringLiteral("NOT SAVING"));
                } else {
                    QTRY_COMPARE(gate->waiting.load(), 1); // the writer holds the first line
                    QTRY_COMPARE(main.RecordStatus->text(), QStringLiteral("UNSAVED: 3"));
                }
            } else {
                main.FileSessionPlayer();
                SessionPlayer &player = *main.sessionPlayer();
                // Only the first file's read is held; any later one passes.
                const QString first = dir.filePath(QStringLiteral("first.tsf"));
                QFile file(first);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("0.01 K\n0.5 B10\n");
                file.close();
                player.fileReader = [gate, first](const QString &path) {
                    if (path == first)
                        gate->pass();
                    return readSessionFile(path);
                };
                gate->open = false;
                panel.dialogs.answers << first;
                QTest::mouseClick(player.LoadButton, Qt::LeftButton);
                QTRY_COMPARE(gate->waiting.load(), 1);
                QVERIFY(player.replay().loading());
                QVERIFY(!player.PlayButton->isEnabled());
                if (stuck == u"second read") {
                    // A later file is read while the first is still stuck: it does not
                    // queue behind it.
                    const QString second = dir.filePath(QStringLiteral("second.tsf"));
                    QFile more(second);
                    QVERIFY(more.open(QIODevice::WriteOnly));
                    more.write("0.01 K\n0.01 A5\n0.01 A6\n");
                    more.close();
                    panel.dialogs.answers << second;
                    QTest::mouseClick(player.LoadButton, Qt::LeftButton);
                    QVERIFY(sessionRead(player));
                    QCOMPARE(player.windowTitle(), QStringLiteral("second.tsf"));
                    QCOMPARE(gate->waiting.load(), 1);
                }
                player.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&player));
            }

            // Escape where the keyboard is, then the OFF button pressed and let go.
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
            QTRY_COMPARE(commands(), before + QByteArrayList{"K"});
            QTest::mousePress(main.BevelButton1, Qt::LeftButton);
            QTest::mouseRelease(main.BevelButton1, Qt::LeftButton);
            QTRY_COMPARE(commands(), before + QByteArrayList({"K", "K"}));
            QVERIFY(main.LocalConnection);

            // Moving again: nothing handed over meanwhile is lost.
            if (journalStuck) {
                journal.flush();
                QVERIFY(journal.heldBytes() > 0);
                QVERIFY(!journal.isStopped());
                journalGate->openForGood();
                QTRY_COMPARE(journal.heldBytes(), qint64(0));
                const QByteArray logged =
                    main.activityLog().clipboardText().replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8();
                QTRY_COMPARE(readAll(journal.filePath()), logged);
            } else if (stuck == u"session file") {
                QTRY_COMPARE(main.RecordStatus->text(), QStringLiteral("UNSAVED: 5"));
                QVERIFY(panel.dialogs.boxes.isEmpty());
                gate->openForGood();
                QTRY_COMPARE(main.recorder().pendingLines(), 0);
                QCOMPARE(main.RecordStatus->text(), QStringLiteral("RECORDING"));
                QCOMPARE(QString::fromLatin1(readAll(session)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                         (QStringList{"0 K", "0 A5", "0 B7", "0 K", "0 K"}));
            } else if (stuck == u"named pipe") {
                QTRY_COMPARE(panel.dialogs.boxes.size(), 1);
                QCOMPARE(panel.dialogs.boxes.first().text,
                         QStringLiteral("Session file %1 could not be written: it is a named pipe (FIFO), not a "
                                        "regular file. The commands sent are not being saved.")
                             .arg(QDir::toNativeSeparators(session)));
                QVERIFY(!QFileInfo(session).isFile());
            } else {
                SessionPlayer &player = *main.sessionPlayer();
                gate->openForGood();
                if (stuck == u"session read") {
                    QVERIFY(sessionRead(player));
                    QCOMPARE(player.windowTitle(), QStringLiteral("first.tsf"));
                    QCOMPARE(player.FilenameLabel->text(), QStringLiteral("Ready"));
                    QCOMPARE(player.PositionLabel->text(), QStringLiteral("0/2"));
                    QVERIFY(player.PlayButton->isEnabled());
                } else {
                    QTRY_VERIFY(!player.replay().loading());
                    QCOMPARE(player.windowTitle(), QStringLiteral("second.tsf"));
                }
                QCOMPARE(panel.dialogs.texts(), QStringList());
            }
        }
        QVERIFY(journal.close());
    }
};

QTEST_MAIN(TestOffWhileStuck)
#include "tst_offwhilestuck.moc"
