// The port is ours alone, and let go of so that it cannot talk back: the channel on a bare
// pty, the unit's end read byte for byte.
#include "CommandChannel.h"
#include "PortFacility.h"
#include "PortLock.h"
#include "RawPty.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace travin;
using namespace travin::test;

namespace {

// A descriptor of the test's own on the device, closed at the end.
struct Fd
{
    explicit Fd(const QString &path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int fd;
};

// Whether some descriptor holds the flock of the device at path.
bool flockHeld(const QString &path)
{
    Fd probe(path);
    if (::flock(probe.fd, LOCK_EX | LOCK_NB) != 0)
        return true;
    ::flock(probe.fd, LOCK_UN);
    return false;
}

// A program that lives until the test ends it.
struct Sleeper
{
    Sleeper(const QString &program = QStringLiteral("sleep"), QStringList arguments = {QStringLiteral("60")})
    {
        process.start(program, arguments);
        process.waitForStarted(5000);
    }
    ~Sleeper()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    qint64 pid() const { return process.processId(); }
    QProcess process;
};

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(contents);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

QByteArray hdb(qint64 pid)
{
    return QString::asprintf("%10lld\n", static_cast<long long>(pid)).toLatin1();
}

} // namespace

class TestPortLock : public QObject
{
    Q_OBJECT

private slots:
    // A line left cooked with echo on (the system's defaults on a fresh adapter): the
    // connection makes it raw before the port object records it, so the close cannot put
    // echo back; replies that arrive afterwards are not sent back to the unit.
    void lettingGoLeavesTheLineRaw()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        // Held open all along, as a slow close keeps the line open while replies come in.
        Fd slave(pty.slavePath());
        QVERIFY(slave.fd >= 0);
        termios cooked{};
        QVERIFY(::tcgetattr(slave.fd, &cooked) == 0);
        cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
        cooked.c_iflag |= ICRNL | IXON;
        cooked.c_oflag |= OPOST | ONLCR;
        QVERIFY(::tcsetattr(slave.fd, TCSANOW, &cooked) == 0);
        // The rig can show an echo.
        QVERIFY(pty.write("12:3\r"));
        QByteArray echoed;
        QTRY_VERIFY((echoed += pty.readAll()).contains("12:3"));
        ::tcflush(slave.fd, TCIFLUSH);

        CommandChannel channel;
        for (int connection = 0; connection < 2; ++connection) {
            QVERIFY2(channel.open(pty.slavePath()), qPrintable(channel.openErrorString()));
            QVERIFY(channel.send("K", 1000));
            QVERIFY(channel.send("V", 1000));
            QCOMPARE(pty.readAll(), QByteArray("\rK\rV\r"));
            QVERIFY(pty.write("700:80:0:100:100:0:L:0:1.04\n"));
            channel.close();

            termios after{};
            QVERIFY(::tcgetattr(slave.fd, &after) == 0);
            QCOMPARE(after.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), tcflag_t(0));
            QCOMPARE(after.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF), tcflag_t(0));
            QCOMPARE(after.c_oflag & OPOST, tcflag_t(0));
            QCOMPARE(after.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD),
                     tcflag_t(CS8 | CLOCAL | CREAD));
            QCOMPARE(::cfgetospeed(&after), speed_t(B9600));

            // A late reply reaches the line and nothing goes back to the unit.
            QVERIFY(pty.write("690:20:40:100:100:3:H:0:1.04\n"));
            QByteArray arrived;
            char chunk[256];
            QTRY_VERIFY((arrived += QByteArray(chunk, int(std::max<ssize_t>(0, ::read(slave.fd, chunk, sizeof chunk)))))
                            .endsWith('\n'));
            QCOMPARE(pty.readAll(), QByteArray());
        }
    }

    // Held by someone else: nothing reaches the unit, and the failure says it is in use.
    void heldElsewhereIsNotOpened_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("flock, another descriptor of this process") << QStringLiteral("descriptor");
        QTest::newRow("flock, another program") << QStringLiteral("flock");
        QTest::newRow("another channel (a second panel, here as root too)") << QStringLiteral("channel");
        QTest::newRow("lock file with a live PID") << QStringLiteral("lock file");
        QTest::newRow("exclusive flag only") << QStringLiteral("TIOCEXCL");
    }

    void heldElsewhereIsNotOpened()
    {
        QFETCH(QString, holder);
        RawPty pty;
        QVERIFY(pty.isValid());
        const QString path = pty.slavePath();
        const QString lockFile = PortLock::lockFileOf(path);
        // Only where it is the holder: a holder's children are not named.
        const Fd mine(holder == u"descriptor" || holder == u"TIOCEXCL" ? path : QString());
        std::unique_ptr<Sleeper> other;
        CommandChannel first;
        qint64 holderPid = QCoreApplication::applicationPid();
        if (holder == u"descriptor") {
            QVERIFY(::flock(mine.fd, LOCK_EX | LOCK_NB) == 0);
        } else if (holder == u"flock") {
            other = std::make_unique<Sleeper>(QStringLiteral("flock"),
                                              QStringList{QStringLiteral("--exclusive"), path,
                                                          QStringLiteral("sleep"), QStringLiteral("60")});
            QTRY_VERIFY(flockHeld(path));
            holderPid = other->pid();
        } else if (holder == u"channel") {
            QVERIFY(first.open(path));
            QVERIFY(first.send("K", 1000));
            QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
        } else if (holder == u"lock file") {
            other = std::make_unique<Sleeper>();
            writeFile(lockFile, hdb(other->pid()));
            holderPid = other->pid();
        } else if (holder == u"TIOCEXCL") {
            QVERIFY(::ioctl(mine.fd, TIOCEXCL) == 0);
        }

        CommandChannel channel;
        QVERIFY(!channel.open(path));
        QVERIFY(channel.openInUse());
        QVERIFY(!channel.isOpen());
        QCOMPARE(pty.readAll(), QByteArray());
        const OpenFailure failure =
            diagnoseOpenFailure(path, channel.openError() == QSerialPort::PermissionError, channel.openErrorString(),
                                channel.openInUse());
        QVERIFY(failure.inUse);
        QVERIFY(!failure.permissionDenied);
        QVERIFY2(std::any_of(failure.holders.begin(), failure.holders.end(),
                             [&](const PortHolder &h) { return h.pid == holderPid; }),
                 qPrintable(openFailureReason(failure)));
        // What the other holds stays as it was.
        if (holder == u"lock file")
            QCOMPARE(readFile(lockFile), hdb(holderPid));
        if (holder == u"channel")
            QVERIFY(first.isOpen());
        if (holder == u"lock file")
            QFile::remove(lockFile);
    }

    // While open the port is locked every way other programs look; at close every lock
    // goes. A lock file left by a program that has ended is stale: removed, and the port taken.
    void locksWhileOpen_data()
    {
        QTest::addColumn<bool>("staleLockFile");
        QTest::newRow("no lock file") << false;
        QTest::newRow("stale lock file") << true;
    }

    // A panel killed while connected to a unit on a pseudo-terminal leaves the exclusive
    // flag set on a tty that lives on with its unit end: nobody holds it, so it is taken.
    void staleExclusiveFlagIsCleared()
    {
        RawPty pty;
        QVERIFY(pty.isValid());
        const QString path = pty.slavePath();
        {
            const Fd gone(path);
            QVERIFY(::ioctl(gone.fd, TIOCEXCL) == 0);
        }
        CommandChannel channel;
        QVERIFY2(channel.open(path), qPrintable(channel.openErrorString()));
        QVERIFY(channel.send("K", 1000));
        QCOMPARE(pty.readAll(), QByteArray("\rK\r"));
    }

    void locksWhileOpen()
    {
        QFETCH(bool, staleLockFile);
        RawPty pty;
        QVERIFY(pty.isValid());
        const QString path = pty.slavePath();
        const QString lockFile = PortLock::lockFileOf(path);
        QCOMPARE(lockFile, QStringLiteral("/run/lock/LCK..") + path.mid(5).replace(QLatin1Char('/'), QLatin1Char('_')));
        if (staleLockFile) {
            QProcess ended;
            ended.start(QStringLiteral("true"));
            QVERIFY(ended.waitForStarted(5000));
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished(5000));
            writeFile(lockFile, hdb(pid));
        }

        CommandChannel channel;
        QVERIFY2(channel.open(path), qPrintable(channel.openErrorString()));
        QVERIFY(flockHeld(path));
        QCOMPARE(readFile(lockFile), hdb(QCoreApplication::applicationPid()));
        Fd probe(path);
        int exclusive = 0;
        QVERIFY(::ioctl(probe.fd, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 1);

        channel.close();
        QVERIFY(!flockHeld(path));
        QVERIFY(!QFile::exists(lockFile));
        QVERIFY(::ioctl(probe.fd, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 0);
    }
};

QTEST_GUILESS_MAIN(TestPortLock)
#include "tst_portlock.moc"
