#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using namespace travin;

// What is remembered between runs, and a settings file in any state starting clean.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    int m_run = 0;
    // QSettings keeps what it read of a path for the life of the process: a fresh path
    // for each case keeps the cases apart.
    QString path() const { return m_home.filePath(QStringLiteral("%1/travin3/travin3.conf").arg(m_run)); }

private slots:
    void init()
    {
        ++m_run;
    }

    void defaultPathFollowsXdgConfigHome()
    {
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QString::number(m_run)).toLocal8Bit());
        QCOMPARE(Settings::defaultPath(), path());
        qunsetenv("XDG_CONFIG_HOME");
    }

    void keptAcrossRuns()
    {
        QTemporaryDir folders;
        const QString loadDir = folders.filePath(QStringLiteral("in"));
        const QString recordDir = folders.filePath(QStringLiteral("out"));
        QDir().mkpath(loadDir);
        QDir().mkpath(recordDir);
        {
            Settings settings(path());
            settings.setLastPort(QStringLiteral("/dev/serial/by-id/usb-Q7-if00"));
            settings.setLoadFolder(loadDir + QStringLiteral("/a.tsf"));
            settings.setRecordFolder(recordDir + QStringLiteral("/b.tsf"));
        }
        QVERIFY(QFile::exists(path()));
        Settings again(path());
        QVERIFY(!again.startedClean());
        QCOMPARE(again.lastPort(), QStringLiteral("/dev/serial/by-id/usb-Q7-if00"));
        QCOMPARE(again.loadFolder(), loadDir);
        QCOMPARE(again.recordFolder(), recordDir);
    }

    void foldersFallBackToDocuments()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        Settings settings(path());
        QCOMPARE(settings.loadFolder(), documents);
        QCOMPARE(settings.recordFolder(), documents);
        // A folder that has gone is the file dialog's to find, off the window's thread.
        settings.setLoadFolder(m_home.filePath(QStringLiteral("gone/x.tsf")));
        QCOMPARE(settings.loadFolder(), m_home.filePath(QStringLiteral("gone")));
    }

    void recentSessions()
    {
        Settings settings(path());
        for (int i = 1; i <= 10; ++i)
            settings.addRecentSession(QStringLiteral("/s/%1.tsf").arg(i));
        settings.addRecentSession(QStringLiteral("/s/7.tsf"));
        const QStringList expected{"/s/7.tsf", "/s/10.tsf", "/s/9.tsf", "/s/8.tsf",
                                   "/s/6.tsf", "/s/5.tsf", "/s/4.tsf", "/s/3.tsf"};
        QCOMPARE(settings.recentSessions(), expected);
        QSignalSpy written(&settings, &Settings::written);
        settings.sync(); // by the writer thread: the answer comes from the event loop
        QVERIFY(written.wait());
        QCOMPARE(Settings(path()).recentSessions(), expected);
    }

    void geometry()
    {
        {
            Settings settings(path());
            QWidget window;
            settings.rememberGeometry(&window, QStringLiteral("w"));
            window.setGeometry(140, 120, 333, 222);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.close(); // saved as it hides
        }
        Settings settings(path());
        QWidget window;
        settings.rememberGeometry(&window, QStringLiteral("w"));
        QCOMPARE(window.geometry(), QRect(140, 120, 333, 222));

        QWidget other;
        other.resize(100, 80);
        QVERIFY(!settings.restoreGeometry(&other, QStringLiteral("never saved")));
        QCOMPARE(other.size(), QSize(100, 80));
    }

    // The event loop may end with windows still open (exit() closes none, unlike quit()):
    // they are taken as they are.
    void quitSavesOpenWindows()
    {
        {
            Settings settings(path());
            QWidget open;
            QWidget neverShown;
            settings.rememberGeometry(&open, QStringLiteral("open"));
            settings.rememberGeometry(&neverShown, QStringLiteral("hidden"));
            open.setGeometry(210, 160, 300, 200);
            neverShown.setGeometry(10, 10, 50, 50);
            open.show();
            QVERIFY(QTest::qWaitForWindowExposed(&open));
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCOMPARE(QCoreApplication::exec(), 0);
            // Read back while the windows are still there, as after the event loop.
            // An earlier write (the format's stamp, handed over while the loop ran) may
            // still be under way and answer first: wait for the one with the geometry.
            settings.sync();
            QTRY_VERIFY(QSettings(path(), QSettings::IniFormat).contains(QStringLiteral("geometry/open")));
            Settings next(path());
            QWidget window;
            QVERIFY(next.restoreGeometry(&window, QStringLiteral("open")));
            QCOMPARE(window.geometry(), QRect(210, 160, 300, 200));
            QVERIFY(!next.restoreGeometry(&window, QStringLiteral("hidden")));
        }
    }

    // The settings and their folder are the user's alone whatever the umask; a looser
    // mode left from before is corrected.
    void ownerOnly_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("existing"); // folder 0755 and file 0644 there before
        QTest::newRow("umask 022") << 022 << false;
        QTest::newRow("umask 000") << 0 << false;
        QTest::newRow("umask 000, looser ones there") << 0 << true;
    }

    void ownerOnly()
    {
        QFETCH(int, umask);
        QFETCH(bool, existing);
        const QString folder = QFileInfo(path()).path();
        const auto modeOf = [](const QString &p) {
            struct stat st {};
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
        };
        const mode_t saved = ::umask(mode_t(umask));
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            QFile old(path());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("[format]\nversion=1\n");
            old.close();
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0644) == 0);
        }
        {
            Settings settings(path());
            settings.setLastPort(QStringLiteral("/dev/ttyUSB0"));
        }
        ::umask(saved);
        QCOMPARE(Settings(path()).lastPort(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(modeOf(path()), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700));
    }

    void reset()
    {
        { Settings(path()).setLastPort(QStringLiteral("/dev/ttyS0")); }
        QVERIFY(QFile::exists(path()));
        QVERIFY(Settings::reset(path()));
        QVERIFY(!QFile::exists(path()));
        QCOMPARE(Settings(path()).lastPort(), QString());
        QVERIFY(Settings::reset(path())); // nothing to remove is no failure
    }

    // Whatever is found in the file's place, the panel starts with nothing remembered
    // and goes on.
    void startsClean_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<bool>("unreadable");
        static const char garbage[] = "\x00\xff[port\nlast=\"/dev/ttyS0\n\xfe\x01=";
        QTest::newRow("garbage") << QByteArray(garbage, sizeof garbage - 1) << false << false;
        QTest::newRow("unclosed quote") << QByteArray("[port]\nlast=\"/dev/ttyS0\n[geometry]\nMainWindow=@ByteArray(\x01\n")
                                        << false << false;
        QTest::newRow("a directory in its place") << QByteArray() << true << false;
        QTest::newRow("no permission") << QByteArray("[port]\nlast=/dev/ttyS0\n") << false << true;
        QTest::newRow("a link to itself") << QByteArray() << false << false;
    }

    void startsClean()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, directory);
        QFETCH(bool, unreadable);
        if (unreadable && ::geteuid() == 0)
            QSKIP("root reads a file whatever its permissions");
        QDir().mkpath(QFileInfo(path()).path());
        const bool loop = content.isEmpty() && !directory;
        if (directory) {
            QVERIFY(QDir().mkpath(path()));
        } else if (loop) {
            QVERIFY(QFile::link(path(), path()));
        } else {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            if (unreadable)
                QVERIFY(file.setPermissions({}));
        }
        {
            Settings settings(path());
            QVERIFY(settings.startedClean() || loop); // a loop reads as no file at all
            QCOMPARE(settings.lastPort(), QString());
            QCOMPARE(settings.recentSessions(), QStringList());
            QWidget window;
            window.resize(120, 90);
            QVERIFY(!settings.restoreGeometry(&window, QStringLiteral("MainWindow")));
            QCOMPARE(window.size(), QSize(120, 90));
            settings.setLastPort(QStringLiteral("/dev/ttyUSB0"));
            QSignalSpy written(&settings, &Settings::written);
            settings.sync(); // fails quietly where the file cannot be written
            QVERIFY(written.wait());
        }
        if (!directory && !unreadable && !loop)
            QCOMPARE(Settings(path()).lastPort(), QStringLiteral("/dev/ttyUSB0"));
        QFile(path()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
