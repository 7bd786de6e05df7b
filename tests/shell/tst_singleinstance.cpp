#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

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
        QTest::newRow("one file") << QStringList{QStringLiteral("/home/u/Session 1.tsf")};
        QTest::newRow("odd names") << QStringList{QStringLiteral("/tmp/ä & <u>x</u>.tsf"), QStringLiteral("/a\nb.tsf")};
        QTest::newRow("no file: only shown") << QStringList{};
    }

    void secondStartHandsItsFilesOver()
    {
        QFETCH(QStringList, files);
        SingleInstance running(m_name);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::filesReceived);

        std::atomic<bool> taken = false;
        std::unique_ptr<QThread> second(QThread::create([this, files, &taken] {
            SingleInstance start(m_name);
            taken = start.handOver(files);
        }));
        second->start();
        QVERIFY(received.wait(5000));
        QVERIFY(second->wait(5000));
        QVERIFY(taken);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), files);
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
