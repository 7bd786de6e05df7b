#include "ActivityLog.h"

#include <QSignalSpy>
#include <QtTest>

using namespace travin;

// The line store behind the Activity Log, across the edges of its chunks.
class TestActivityLog : public QObject
{
    Q_OBJECT

private slots:
    void linesAcrossChunks()
    {
        ActivityLog log;
        QSignalSpy appended(&log, &ActivityLog::appended);
        QStringList expected;
        // Lines of many lengths and scripts, so chunks end at every kind of place, and
        // one line larger than a chunk.
        for (int i = 0; i < 40000; ++i) {
            QString line = QStringLiteral("%1 Tx:V \u00e9\u20ac\U0001F600 ").arg(i) + QString(i % 97, QLatin1Char('a' + i % 26));
            if (i == 20000)
                line = QString(300 * 1024, QLatin1Char('L'));
            log.append(QByteArrayLiteral("17.12.26 13:04:05 "), line);
            expected << QStringLiteral("17.12.26 13:04:05 ") + line;
        }
        QCOMPARE(log.size(), expected.size());
        QCOMPARE(appended.size(), expected.size());
        QCOMPARE(appended.constLast().constFirst().value<qsizetype>(), expected.size() - 1);
        for (qsizetype row = 0; row < expected.size(); row += 1 + row % 7)
            QCOMPARE(log.line(row), expected[row]);
        QCOMPARE(log.line(20000), expected[20000]);
        QCOMPARE(log.line(expected.size() - 1), expected.constLast());
        QCOMPARE(log.line(-1), QString());
        QCOMPARE(log.line(expected.size()), QString());

        const QString all = expected.join(QLatin1Char('\r')) + QLatin1Char('\r');
        QCOMPARE(log.clipboardText(), all);
        QCOMPARE(log.lines(0, expected.size() - 1), all);
        QCOMPARE(log.lines(19990, 20010), expected.mid(19990, 21).join(QLatin1Char('\r')) + QLatin1Char('\r'));
        QCOMPARE(log.lines(5, 5), expected[5] + QLatin1Char('\r'));
        QCOMPARE(log.lines(-3, 1), expected.mid(0, 2).join(QLatin1Char('\r')) + QLatin1Char('\r'));
        QCOMPARE(log.lines(6, 5), QString());

        // The text, a line start each, and little else.
        const qsizetype text = all.toUtf8().size();
        QVERIFY2(log.heldBytes() < text + 8 * log.size() + 512 * 1024,
                 qPrintable(QStringLiteral("%1 bytes held for %2 of text").arg(log.heldBytes()).arg(text)));

        QSignalSpy cleared(&log, &ActivityLog::cleared);
        log.clear();
        QCOMPARE(cleared.size(), 1);
        QVERIFY(log.isEmpty());
        QCOMPARE(log.clipboardText(), QString());
        log.append(QStringLiteral("again"));
        QCOMPARE(log.clipboardText(), QStringLiteral("again\r"));
    }
};

QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
