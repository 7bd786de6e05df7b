// The touch rule on a clock the test moves: when a reply may move a control again.
#include "ControlTouch.h"

#include <QTest>

using namespace travin;

class TestControlTouch : public QObject
{
    Q_OBJECT

private slots:
    // Steps, each at a time in ms: "change", "out" (its command went on the wire),
    // "hold", "let go", "program out" (a command of the program's own for it), "release";
    // then whether a reply moves the control at the time asked.
    void follows_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<qint64>("askAt");
        QTest::addColumn<bool>("follows");

        const qint64 t = ControlTouch::kTouchMs;
        QTest::newRow("untouched") << QStringList{} << qint64(0) << true;
        QTest::newRow("just changed") << QStringList{"0 change", "3 out"} << qint64(3) << false;
        QTest::newRow("touch runs from the wire") << QStringList{"0 change", "100 out"} << 100 + t - 1 << false;
        QTest::newRow("then follows") << QStringList{"0 change", "100 out"} << 100 + t << true;
        QTest::newRow("waiting for the line however long")
            << QStringList{"0 change"} << 10 * t << false;
        QTest::newRow("held") << QStringList{"0 hold"} << 10 * t << false;
        QTest::newRow("let go without a change") << QStringList{"0 hold", "900 let go"} << 900 + t - 1 << false;
        QTest::newRow("let go, later") << QStringList{"0 hold", "900 let go"} << 900 + t << true;
        QTest::newRow("the program's own command") << QStringList{"0 program out"} << qint64(1) << true;
        QTest::newRow("the program's command after a touch ended")
            << QStringList{"0 change", "1 out", QStringLiteral("%1 program out").arg(t + 10)} << t + 11 << true;
        QTest::newRow("OFF ends every touch") << QStringList{"0 hold", "5 change", "6 release"} << qint64(7) << true;
    }

    void follows()
    {
        QFETCH(QStringList, steps);
        QFETCH(qint64, askAt);
        QFETCH(bool, follows);

        qint64 now = 0;
        ControlTouch touch([&now] { return now; });
        const QChar a = QLatin1Char('A');
        for (const QString &step : steps) {
            now = step.section(QLatin1Char(' '), 0, 0).toLongLong();
            const QString what = step.section(QLatin1Char(' '), 1);
            if (what == QLatin1String("change"))
                touch.changed(a);
            else if (what == QLatin1String("out") || what == QLatin1String("program out"))
                touch.wentOut(a);
            else if (what == QLatin1String("hold"))
                touch.hold(a, true);
            else if (what == QLatin1String("let go"))
                touch.hold(a, false);
            else if (what == QLatin1String("release"))
                touch.release();
            else
                QFAIL(qPrintable(step));
        }
        now = askAt;
        QCOMPARE(touch.follows(a), follows);
        // Each control has its own touch.
        QVERIFY(touch.follows(QLatin1Char('B')));
    }
};

QTEST_GUILESS_MAIN(TestControlTouch)
#include "tst_controltouch.moc"
