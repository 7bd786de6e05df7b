#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include <signal.h>
#include <unistd.h>

using travin::SingleInstance;

// The running panel and a second start, each an instance of its own; the second runs on a
// thread of its own, since it waits for the answer as a starting program does.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_name = m_dir->filePath(QStringLiteral("panel"));
    }

    void secondStartHandsItsFilesOver_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("token");    // the desktop's activation token of the second start
        QTest::addColumn<QString>("received"); // the token the running panel comes forward with
        const QString token = QStringLiteral("e763fdf85403cbab0f138087b0af2c49");
        QTest::newRow("one file") << QStringList{QStringLiteral("/home/u/Session 1.tsf")} << QString() << QString();
        QTest::newRow("odd names") << QStringList{QStringLiteral("/tmp/ä & <u>x</u>.tsf"), QStringLiteral("/a\nb.tsf")}
                                   << token << token;
        QTest::newRow("no file: only shown, with a token") << QStringList{} << token << token;
        QTest::newRow("a token that is none: dropped")
            << QStringList{QStringLiteral("/x.tsf")} << QStringLiteral("abc\n2\nfile:///etc/passwd") << QString();
    }

    void secondStartHandsItsFilesOver()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, token);
        QFETCH(QString, received);
        SingleInstance running(m_name);
        QVERIFY(running.listen());
        QSignalSpy handed(&running, &SingleInstance::filesReceived);

        std::atomic<bool> taken = false;
        std::unique_ptr<QThread> second(QThread::create([this, files, token, &taken] {
            SingleInstance start(m_name);
            taken = start.handOver(files, SingleInstance::kAnswerMs, token);
        }));
        second->start();
        QVERIFY(handed.wait(5000));
        QVERIFY(second->wait(5000));
        QVERIFY(taken);
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().first().toStringList(), files);
        QCOMPARE(handed.first().at(1).toString(), received);
    }

    void firstStartFindsNoPanel()
    {
        SingleInstance start(m_name);
        QVERIFY(!start.handOver({QStringLiteral("/x.tsf")}, 500));
        QVERIFY(start.listen());
        QVERIFY(start.isListening());
    }

    // A panel that crashed leaves its socket behind; the next start takes its place.
    void socketLeftBehindIsTakenOver()
    {
        QFile left(m_name);
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        SingleInstance start(m_name);
        QVERIFY(!start.handOver({}, 500));
        QVERIFY(start.listen());
    }

    // The lock tells a live panel from a socket left behind, whatever the socket does.
    void lockIsHeldForThePanelsLife()
    {
        auto running = std::make_unique<SingleInstance>(m_name);
        QVERIFY(running->lock());
        QVERIFY(running->listen());
        SingleInstance second(m_name);
        QVERIFY(!second.lock());
        QCOMPARE(second.lockHolder(), qint64(::getpid()));
        running.reset(); // the panel ends: the system lets go of its lock
        QVERIFY(second.lock());
        QVERIFY(second.listen());
    }

    // No lock file can be made (a read-only runtime folder; here, for root too, a folder in
    // its place): the start says so and holds a lock of another kind, and a second start
    // does not become a second panel.
    void noLockFileStillOnePanel()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("travin3-panel"));
        auto running = std::make_unique<SingleInstance>(name);
        QVERIFY(QDir().mkdir(running->lockPath()));
        QVERIFY(running->lock());
        QVERIFY(running->lockProblem().contains(running->lockPath()));
        QVERIFY(!running->isUnsure());
        SingleInstance second(name);
        QVERIFY(!second.lock());
        QVERIFY(!second.lockProblem().isEmpty());
        running.reset();
        QVERIFY(second.lock());
    }

    // Real panels, as a person starts them: a first one stopped (kill -STOP) keeps its
    // place and a second start says why it ends; once the first has died (kill -9, its
    // socket left behind) the next start takes over.
    void stoppedPanelKeepsItsPlace()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir->filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString socketName = m_dir->filePath(QStringLiteral("travin3-panel"));
        const auto start = [&env](QProcess &panel) {
            panel.setProcessEnvironment(env);
            panel.start(QStringLiteral(TRAVIN3_PATH), {});
            return panel.waitForStarted(10000);
        };
        // Asked without taking the lock, which would keep a starting panel from its own.
        const auto serving = [&socketName](qint64 pid) {
            SingleInstance probe(socketName);
            return probe.lockHolder() == pid && probe.handOver({}, 200);
        };

        QProcess first;
        QVERIFY(start(first));
        QTRY_VERIFY_WITH_TIMEOUT(serving(first.processId()), 20000);

        QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);
        QProcess second;
        QVERIFY(start(second));
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(::kill(pid_t(first.processId()), SIGCONT), 0);
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(said.contains(QStringLiteral("Travin 3 is already running (PID %1) but does not answer")
                                   .arg(first.processId())),
                 qPrintable(said));
        // The first panel still serves its own socket.
        QTRY_VERIFY_WITH_TIMEOUT(serving(first.processId()), 10000);

        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(socketName)); // left behind, with nobody on it
        QProcess next;
        QVERIFY(start(next));
        QTRY_VERIFY_WITH_TIMEOUT(serving(next.processId()), 20000);
        next.terminate();
        QVERIFY(next.waitForFinished(10000));
    }

    void sessionFilesFromTheCommandLine()
    {
        const QString here = QDir::currentPath();
        QCOMPARE(travin::sessionFileArguments({QStringLiteral("travin3"), QStringLiteral("a.tsf"),
                                               QStringLiteral("--verbose"), QStringLiteral("/abs/B.TSF"),
                                               QStringLiteral("notes.txt")}),
                 (QStringList{QDir(here).filePath(QStringLiteral("a.tsf")), QStringLiteral("/abs/B.TSF")}));
        QCOMPARE(travin::sessionFileArguments({QStringLiteral("travin3")}), QStringList());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_name;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
