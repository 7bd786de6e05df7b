#include "SessionRecorder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using travin::SessionRecorder;

// When Record may not start: the file the user chose is then left as it is.
class TestRecorderStart : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
};

void TestRecorderStart::refused_data()
{
    QTest::addColumn<QString>("before"); // what happened before the dialog closed
    QTest::newRow("link closed while the dialog was open") << "open close";
    QTest::newRow("link never opened") << "";
    QTest::newRow("already recording") << "open record";
    QTest::newRow("dialog cancelled") << "open cancel";
}

void TestRecorderStart::refused()
{
    QFETCH(QString, before);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.tsf"));
    const QString chosen = dir.filePath(QStringLiteral("chosen.tsf"));
    {
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("0.01 K\n");
    }

    SessionRecorder recorder;
    QString path = chosen;
    for (const QString &step : before.split(u' ', Qt::SkipEmptyParts)) {
        if (step == u"open")
            recorder.linkOpened();
        else if (step == u"close")
            recorder.linkClosed();
        else if (step == u"record")
            QVERIFY(recorder.start(first, 1000));
        else if (step == u"cancel")
            path.clear();
    }
    const SessionRecorder::State state = recorder.state();
    const QString folderItem = recorder.sessionFolderItem();
    QSignalSpy changed(&recorder, &SessionRecorder::changed);

    QVERIFY(!recorder.start(path, 2000));
    QCOMPARE(recorder.state(), state);
    QCOMPARE(recorder.sessionFolderItem(), folderItem);
    QCOMPARE(changed.size(), 0);
    QTRY_COMPARE(recorder.pendingLines(), 0);
    QCOMPARE(recorder.finish(), 0);
    QFile kept(chosen);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("0.01 K\n"));
}

QTEST_GUILESS_MAIN(TestRecorderStart)
#include "tst_recorderstart.moc"
