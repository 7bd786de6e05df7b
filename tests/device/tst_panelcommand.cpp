#include "PanelCommand.h"

#include <QTest>

// A session file may only hold what the panel's own controls send.
class TestPanelCommand : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
};

void TestPanelCommand::table_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("accepted");

    for (const char *ok : {"K", "L", "H", "V", "A0", "A100", "B0", "B100", "C2", "C98", "D2", "D98", "M0", "M13",
                           "A37", "M9"})
        QTest::newRow(ok) << QString::fromLatin1(ok) << true;

    const struct
    {
        const char *name;
        QString command;
    } refused[] = {
        {"empty", ""},          {"A101", "A101"},       {"A250", "A250"},         {"B-5", "B-5"},
        {"C1", "C1"},           {"C99", "C99"},         {"D0", "D0"},             {"D99", "D99"},
        {"M14", "M14"},         {"M99", "M99"},         {"lower-case k", "k"},    {"lower-case a5", "a5"},
        {"A alone", "A"},       {"M alone", "M"},       {"K with digits", "K1"},  {"V with digits", "V0"},
        {"leading zero", "A05"}, {"zeros", "A00"},      {"plus sign", "A+5"},     {"space", "A 5"},
        {"trailing space", "K "}, {"words", "quick brown"}, {"other letter", "X"}, {"four digits", "A0100"},
        {"CR inside", "A1\rB"}, {"NUL", QString(QChar(0))}, {"full-width digit", QString::fromUtf8("A\uff15")},
        {"Arabic-Indic digit", QString::fromUtf8("A\u0665")}, {"Kelvin sign", QString::fromUtf8("\u212a")},
    };
    for (const auto &row : refused)
        QTest::newRow(row.name) << row.command << false;
}

void TestPanelCommand::table()
{
    QFETCH(QString, command);
    QFETCH(bool, accepted);
    QCOMPARE(travin::isPanelCommand(command), accepted);
}

QTEST_GUILESS_MAIN(TestPanelCommand)
#include "tst_panelcommand.moc"
