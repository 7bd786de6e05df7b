#include "CommandLine.h"
#include "Settings.h"
#include "TestSeams.h"

#include <QComboBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace travin;
using namespace travin::test;
using Action = CommandLineOptions::Action;

Q_DECLARE_METATYPE(CommandLineOptions::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text"); // a part of the help, version or error text

        auto row = [](const char *name, QStringList args, Action action, const QString &port = {},
                      bool reset = false, const QStringList &files = {}, const QString &text = {}) {
            args.prepend(QStringLiteral("travin3"));
            QTest::newRow(name) << args << action << port << reset << files << text;
        };
        row("nothing", {}, Action::Run);
        row("help", {"--help"}, Action::Help, {}, false, {}, "--reset-settings");
        row("-h", {"-h"}, Action::Help, {}, false, {}, "Usage: travin3");
        row("help wins over a port", {"--port", "x", "--help"}, Action::Help, {}, false, {}, "--port <NAME>");
        row("version", {"--version"}, Action::Version, {}, false, {}, "travin3 " TRAVIN_VERSION "\n");
        row("-v", {"-v"}, Action::Version, {}, false, {}, TRAVIN_VERSION);
        row("port by name", {"--port", "q7sim"}, Action::Run, "q7sim");
        row("port with =", {"--port=/dev/ttyUSB0"}, Action::Run, "/dev/ttyUSB0");
        row("port with spaces", {"--port", "USB Serial (ttyUSB0)"}, Action::Run, "USB Serial (ttyUSB0)");
        row("port without a value", {"--port"}, Action::Error, {}, false, {}, "Missing value after '--port'");
        row("port empty", {"--port="}, Action::Error, {}, false, {}, "--port needs");
        row("reset", {"--reset-settings"}, Action::Run, {}, true);
        row("one file", {"a session.tsf"}, Action::Run, {}, false, {"a session.tsf"});
        row("files and options", {"one.tsf", "--port", "p", "two.tsf"}, Action::Run, "p", false,
            {"one.tsf", "two.tsf"});
        row("file after --", {"--", "--odd.tsf"}, Action::Run, {}, false, {"--odd.tsf"});
        row("unknown long", {"--frobnicate"}, Action::Error, {}, false, {}, "Unknown option 'frobnicate'");
        row("unknown short", {"-x"}, Action::Error, {}, false, {}, "Unknown option 'x'");
        row("value to a flag", {"--reset-settings=yes"}, Action::Error, {}, false, {}, "reset-settings");
        row("Qt's own options pass", {"-platform", "offscreen", "-style=fusion", "-reverse"}, Action::Run);
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, port);
        QFETCH(bool, reset);
        QFETCH(QStringList, files);
        QFETCH(QString, text);

        const CommandLineOptions options = parseCommandLine(arguments);
        QCOMPARE(options.action, action);
        QCOMPARE(options.port, port);
        QCOMPARE(options.resetSettings, reset);
        QCOMPARE(options.files, files);
        if (!text.isEmpty())
            QVERIFY2(options.text.contains(text), qPrintable(options.text));
    }

    // What start-up does with --port, called as main() calls it: the port named wins over
    // the one of the last run; one that is not there is said plainly, picked as missing,
    // and nothing opens.
    void startPort_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("remembered"); // the last run's port, by name
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("said");       // on the terminal
        QTest::addColumn<QStringList>("logged"); // after the ports found

        const QString absent = QStringLiteral("no port ttyACM7 now; it is shown as missing and picked when it appears");
        QTest::newRow("--port over the remembered port")
            << QStringList{"--port", "ttyUSB0"} << "ttyUSB1" << "ttyUSB0" << "" << QStringList();
        QTest::newRow("--port by path over the remembered port")
            << QStringList{"--port=/dev/ttyS0-test"} << "ttyUSB1" << "ttyS0" << "" << QStringList();
        QTest::newRow("--port absent, a port remembered")
            << QStringList{"--port", "ttyACM7"} << "ttyUSB1" << "ttyACM7 (missing)" << absent
            << QStringList{"ttyACM7 not found"};
        QTest::newRow("--port absent, nothing remembered")
            << QStringList{"--port", "ttyACM7"} << "" << "ttyACM7 (missing)" << absent
            << QStringList{"ttyACM7 not found"};
        QTest::newRow("no --port: the remembered port")
            << QStringList{} << "ttyUSB1" << "ttyUSB1" << "" << QStringList();
        QTest::newRow("no --port, nothing remembered")
            << QStringList{} << "" << "ttyS0" << "" << QStringList();
    }

    void startPort()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, remembered);
        QFETCH(QString, picked);
        QFETCH(QString, said);
        QFETCH(QStringList, logged);

        QTemporaryDir dir;
        const QString settingsPath = dir.filePath(QStringLiteral("travin3.conf"));
        const QList<PortInfo> ports{{QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0-test"), {}},
                                    {QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0-test"), {}},
                                    {QStringLiteral("ttyUSB1"), QStringLiteral("/dev/ttyUSB1-test"), {}}};
        if (!remembered.isEmpty()) {
            Settings last(settingsPath);
            last.setLastPort(QStringLiteral("/dev/%1-test").arg(remembered), remembered);
        }
        Settings settings(settingsPath);
        Panel panel(ports, &settings);
        const int found = int(panel.logMessages().size());

        arguments.prepend(QStringLiteral("travin3"));
        const CommandLineOptions options = parseCommandLine(arguments);
        QCOMPARE(options.action, Action::Run);
        QCOMPARE(pickStartPort(options, *panel), said);
        QCOMPARE(panel->serialportlist->currentText(), picked);
        QCOMPARE(panel.logMessages().mid(found), logged);
        QVERIFY(!panel->LocalConnection);
        QVERIFY(panel.dialogs.boxes.isEmpty());
        QVERIFY(panel->OpenSerial->isEnabled());
    }

    // The program itself takes --port: a port that is not there is said on the terminal.
    void absentPortToldByTheProgram()
    {
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString absent = dir.filePath(QStringLiteral("ttyQ7-absent"));
        QProcess panel;
        panel.setProcessEnvironment(env);
        panel.start(QStringLiteral(TRAVIN3_PATH), {QStringLiteral("--port"), absent});
        QVERIFY2(panel.waitForStarted(10000), qPrintable(panel.errorString()));
        const QString told =
            QStringLiteral("travin3: no port %1 now; it is shown as missing and picked when it appears\n").arg(absent);
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromLocal8Bit(panel.readAllStandardError())).contains(told)
                                     || panel.state() == QProcess::NotRunning,
                                 20000);
        panel.terminate();
        QVERIFY(panel.waitForFinished(10000));
        QVERIFY2(err.contains(told), qPrintable(err));
    }

    // The programs themselves, as a shell runs them: no display at all.
    void programs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        const QString travin3 = QStringLiteral(TRAVIN3_PATH);
        const QString q7sim = QStringLiteral(Q7SIM_PATH);
        QTest::newRow("travin3 --help") << travin3 << QStringList{"--help"} << 0 << "Usage: travin3" << "";
        QTest::newRow("travin3 --version")
            << travin3 << QStringList{"--version"} << 0 << "travin3 " TRAVIN_VERSION "\n" << "";
        QTest::newRow("travin3 unknown")
            << travin3 << QStringList{"--bogus"} << 2 << "" << "travin3: Unknown option 'bogus'.";
        QTest::newRow("q7sim --help") << q7sim << QStringList{"--help"} << 0 << "--unit-version" << "";
        QTest::newRow("q7sim --version")
            << q7sim << QStringList{"--version"} << 0 << "q7sim " TRAVIN_VERSION "\n" << "";
        QTest::newRow("q7sim unknown")
            << q7sim << QStringList{"--bogus"} << 2 << "" << "q7sim: Unknown option 'bogus'.";
    }

    void programs()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        QVERIFY2(process.waitForFinished(20000), qPrintable(process.errorString()));
        const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exitCode, qPrintable(stdErr));
        if (out.isEmpty())
            QCOMPARE(stdOut, QString());
        else
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        if (err.isEmpty())
            QCOMPARE(stdErr, QString());
        else
            QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
