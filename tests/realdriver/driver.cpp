// Runs inside the guest: the panel on the real adapter, pressed as a person presses it,
// with the host's rig asked over the control line what the unit heard and to pull or
// plug the adapter. Each result goes to the rig as a CHECK line.
//   driver CONTROL            the whole scenario
//   driver --hold PORT        a panel as the program starts it, connected on PORT, until a
//                             signal ends it (prints HOLDING once connected)
#include "ActivityLog.h"
#include "Clock.h"
#include "MainWindow.h"
#include "PortFacility.h"
#include "Settings.h"
#include "TestSeams.h"
#include "Travin3.h"

#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace travin;

namespace {

// Waits for a state the next step judges itself; running out of time is no result here.
template <typename Predicate>
void waitUntil(Predicate predicate, int ms)
{
    static_cast<void>(QTest::qWaitFor(predicate, ms));
}

class Host
{
public:
    explicit Host(const char *path)
    {
        m_fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio {};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::cfsetspeed(&tio, B115200);
            ::tcsetattr(m_fd, TCSANOW, &tio);
            ::tcflush(m_fd, TCIOFLUSH);
        }
    }
    bool ok() const { return m_fd >= 0; }

    // One request, one answer; the panel's events go on meanwhile.
    QByteArray ask(const QByteArray &request, int ms = 30000)
    {
        tell(request);
        return answer(request, ms);
    }

    // A request whose answer is read later (answer()), while the panel does something.
    void tell(const QByteArray &request)
    {
        const QByteArray line = request + '\n';
        qsizetype done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(m_fd, line.constData() + done, size_t(line.size() - done));
            if (n > 0)
                done += n;
            else
                QTest::qWait(1);
        }
    }

    QByteArray answer(const QByteArray &request, int ms = 30000)
    {
        QByteArray answer;
        const bool answered = QTest::qWaitFor([&] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
                m_buffer.append(buffer, n);
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0)
                return false;
            answer = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            return true;
        }, ms);
        // Without its answer every later one would be read as the wrong one's.
        if (!answered) {
            std::printf("FAIL the rig did not answer %s\n", request.constData());
            std::fflush(stdout);
            std::exit(1);
        }
        return answer;
    }

private:
    int m_fd = -1;
    QByteArray m_buffer;
};

Host *host = nullptr;
int failures = 0;

void check(bool pass, const QString &name, const QString &detail = {})
{
    const QByteArray text = (name + (detail.isEmpty() ? QString() : QStringLiteral(" -- ") + detail))
                                .toUtf8().replace('\n', " / ");
    std::printf("%s %s\n", pass ? "PASS" : "FAIL", text.constData());
    std::fflush(stdout);
    failures += pass ? 0 : 1;
    host->ask(QByteArray("CHECK ") + (pass ? "PASS " : "FAIL ") + text);
}

// The unit (the first, or the second) heard line since the last mark (waits up to ms for it).
bool unitHeard(const QByteArray &line, int ms, QString *heard, int unit = 1)
{
    const QByteArray answer =
        host->ask("EXPECT " + line + ' ' + QByteArray::number(ms) + ' ' + QByteArray::number(unit), ms + 30000);
    if (answer != "SEEN")
        *heard = QString::fromLatin1(answer);
    return answer == "SEEN";
}

void mark(const QByteArray &phase)
{
    host->ask("MARK " + phase);
}

struct Rig
{
    SystemPortFacility ports;
    SystemClock clock;
    test::FakeDialogs dialogs;
    Settings settings{QDir::home().filePath(QStringLiteral("driver.conf"))};
    MainWindow window{Seams{&ports, &clock, &dialogs, &settings, nullptr}};

    QStringList log()
    {
        QStringList messages;
        static const QRegularExpression stamp(
            QStringLiteral("^.*?\\d{1,2}:\\d\\d:\\d\\d(?:\\s?[AaPp]\\.?[Mm]\\.?)? "));
        const ActivityLog &lines = window.activityLog();
        for (qsizetype row = 0; row < lines.size(); ++row)
            messages << lines.line(row).remove(stamp);
        return messages;
    }
    int replies()
    {
        const QStringList lines = log();
        return int(lines.count(QStringLiteral("Display Parsed")) + lines.count(QStringLiteral("Parse Error")));
    }
    int adapterRow() const
    {
        const QList<PortInfo> &list = window.ports();
        for (int row = 0; row < list.size(); ++row) {
            if (isAdapter(list.at(row).path))
                return row;
        }
        return -1;
    }
    // The row's device is the adapter, there now (a row kept for a port that is gone,
    // or a link to it, does not count).
    static bool isAdapter(const QString &path)
    {
        const QString device = QFileInfo(path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/dev/") + path)
                                   .canonicalFilePath();
        return device.startsWith(QLatin1String("/dev/ttyUSB"));
    }
    static bool adapterPresent()
    {
        return !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("ttyUSB*")}, QDir::System).isEmpty();
    }
    QStringList rows() const
    {
        QStringList all;
        for (const PortInfo &port : window.ports())
            all << port.name + QStringLiteral(" [") + port.path + QStringLiteral(" ") + port.key() + QLatin1Char(']');
        return all;
    }
    QString picked() const
    {
        const int row = window.serialportlist->currentIndex();
        return row >= 0 && row < window.ports().size()
                   ? window.ports().at(row).name + QStringLiteral(" [") + window.ports().at(row).path + QLatin1Char(']')
                   : QStringLiteral("none (list: ") + window.serialportlist->currentText() + QStringLiteral(", rows: ")
                         + rows().join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    bool adapterPicked() const { return adapterRow() >= 0 && window.serialportlist->currentIndex() == adapterRow(); }
    // As a person does: the list takes the focus, the arrow keys move to the row.
    void pickByHand(int row)
    {
        QComboBox *list = window.serialportlist;
        list->setFocus();
        for (int i = 0; i < 64 && row >= 0 && list->currentIndex() != row; ++i)
            QTest::keyClick(list, list->currentIndex() < row ? Qt::Key_Down : Qt::Key_Up);
    }
    void pickAdapterByHand() { pickByHand(adapterRow()); }
    // The adapters listed now.
    int adapters() const
    {
        int count = 0;
        for (const PortInfo &port : window.ports())
            count += isAdapter(port.path) ? 1 : 0;
        return count;
    }
    // The row of the adapter in USB port n of the emulated controller (its place ends in -n).
    int rowInUsbPort(int n) const
    {
        const QList<PortInfo> &list = window.ports();
        for (int row = 0; row < list.size(); ++row) {
            if (isAdapter(list.at(row).path) && list.at(row).place.endsWith(QStringLiteral("-%1").arg(n)))
                return row;
        }
        return -1;
    }
    QStringList shownRows() const
    {
        QStringList all;
        for (int i = 0; i < window.serialportlist->count(); ++i)
            all << window.serialportlist->itemText(i);
        return all;
    }
    bool connect()
    {
        const int before = replies();
        QTest::mouseClick(window.OpenSerial, Qt::LeftButton);
        return QTest::qWaitFor([&] { return window.LocalConnection && replies() > before; }, 10000);
    }
    bool disconnect()
    {
        QTest::mouseClick(window.OpenSerial, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !window.LocalConnection; }, 10000);
    }
};

// The adapter pulled while Disconnect's K goes out (three times: where the pull lands is
// the machine's): the K reached the unit, or the panel says it may not have, in the log
// and in the lost-link box. Never a K told as sent that did not leave.
void pullDuringDisconnect(Rig &rig, int *opens)
{
    for (int round = 1; round <= 3; ++round) {
        waitUntil([&] { return rig.adapterRow() >= 0; }, 10000);
        if (!rig.adapterPicked())
            rig.pickAdapterByHand();
        const bool connected = rig.connect();
        ++*opens;
        rig.dialogs.boxes.clear();
        mark("pull-disconnect");
        const qsizetype logBefore = rig.log().size();
        host->tell("PULL");
        const bool down = rig.disconnect();
        const QByteArray pulled = host->answer("PULL");
        QString heard;
        const bool kHeard = unitHeard("K", 2000, &heard);
        const QStringList log = rig.log().mid(logBefore);
        const bool unconfirmed = log.contains(QStringLiteral("K not confirmed: the link failed while sending it"));
        const QString box = rig.dialogs.boxes.isEmpty() ? QString() : rig.dialogs.boxes.constLast().text;
        const bool boxed = box.startsWith(QLatin1String("The link to the Q7 is lost"));
        check(connected && down && pulled == "OK" && (kHeard || (unconfirmed && boxed)),
              QStringLiteral("pull during Disconnect's K (%1): the K reached the unit, or the panel says it may not have")
                  .arg(round),
              QStringLiteral("unit heard K: %1; log: %2; box: %3")
                  .arg(kHeard ? QStringLiteral("yes") : heard, log.join(QStringLiteral(" | ")), box));
        waitUntil([&] { return !Rig::adapterPresent(); }, 5000);
        host->ask("PLUG");
        waitUntil([&] { return Rig::adapterPresent(); }, 10000);
    }
}

// A panel in another process, connected, for the ways out that end a process.
void endedBy(int signal, const QString &name, const QString &self, int *opens)
{
    QProcess panel;
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel.start(self, {QStringLiteral("--hold"), QStringLiteral("/dev/ttyUSB0")});
    const bool holding = QTest::qWaitFor([&] { return panel.readAllStandardOutput().contains("HOLDING")
                                                      || panel.state() == QProcess::NotRunning; }, 60000)
                         && panel.state() == QProcess::Running;
    ++*opens;
    mark(name.toUtf8());
    if (holding)
        ::kill(pid_t(panel.processId()), signal);
    QString heard;
    const bool off = holding && unitHeard("K", 10000, &heard);
    check(holding && off, name + QStringLiteral(": the unit hears K"),
          holding ? QStringLiteral("heard since the signal: ") + (off ? QStringLiteral("K") : heard)
                  : QStringLiteral("the panel did not connect"));
    if (panel.state() != QProcess::NotRunning) {
        panel.kill();
        panel.waitForFinished(10000);
    }
}

// The lines unit n heard since the mark, and whether any of them holds a K.
QByteArrayList heardSinceMark(int n)
{
    const QByteArray lines = host->ask("LINES " + QByteArray::number(n));
    return lines.isEmpty() ? QByteArrayList() : lines.split('|');
}
bool anyK(const QByteArrayList &lines)
{
    return std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray &line) { return line.contains('K'); });
}
QString joined(const QByteArrayList &lines)
{
    return QString::fromLatin1(lines.join(' '));
}

// The box that came after boxes (waits up to ms for it); empty when none came.
QString nextBox(Rig &rig, qsizetype boxes, int ms)
{
    waitUntil([&] { return rig.dialogs.boxes.size() > boxes; }, ms);
    return rig.dialogs.boxes.size() > boxes ? rig.dialogs.boxes.at(boxes).text : QString();
}

// --port with the adapter's /dev/serial/by-id link, given while it is not plugged in.
void portAskedForBeforePlugging(Rig &rig, int *opens)
{
    waitUntil([&] { return rig.adapterRow() >= 0; }, 10000);
    const QFileInfoList links = QDir(QStringLiteral("/dev/serial/by-id")).entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    QString link;
    for (const QFileInfo &entry : links) {
        if (entry.fileName().contains(QLatin1String("FT5Q7A01")))
            link = entry.absoluteFilePath();
    }
    const QByteArray pulled = host->ask("PULL");
    // Until the panel's own look has seen it go: --port is given at the start, on a fresh look.
    waitUntil([&] {
        return !Rig::adapterPresent() && std::none_of(rig.window.ports().cbegin(), rig.window.ports().cend(),
                                                      [](const PortInfo &port) { return port.kind == PortKind::Usb; });
    }, 10000);
    const bool listedNow = rig.window.pickPort(link);
    const QString whilePulled = rig.window.serialportlist->currentText();
    const QByteArray plugged = host->ask("PLUG");
    waitUntil([&] { return rig.adapterPicked(); }, 15000);
    const bool picked = rig.adapterPicked();
    mark("port-by-id");
    const bool connected = picked && rig.connect();
    *opens += connected ? 1 : 0;
    QString heard;
    const bool off = connected && unitHeard("K", 5000, &heard);
    check(!link.isEmpty() && pulled == "OK" && plugged == "OK" && !listedNow
              && whilePulled.endsWith(QLatin1String("(missing)")) && picked && off,
          QStringLiteral("--port with a by-id link before the adapter is plugged in: picked when it appears, the unit hears K"),
          QStringLiteral("link: ") + link + QStringLiteral("; while pulled: ") + whilePulled
              + QStringLiteral("; picked after: ") + rig.picked() + QStringLiteral("; heard: ") + (off ? QStringLiteral("K") : heard));
    if (connected)
        rig.disconnect();
}

// A program that opens the adapter without any lock, as a modem prober does: AT each second.
struct Prober
{
    Prober()
    {
        process.start(QStringLiteral("/bin/bash"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec 3<>/dev/ttyUSB0 || exit 1; while :; do printf 'AT\\r' >&3; sleep 1 3>&-; done")});
        process.waitForStarted(10000);
    }
    ~Prober()
    {
        process.kill();
        process.waitForFinished(10000);
    }
    qint64 pid() const { return process.processId(); }
    QProcess process;
};

void programWithoutLock(Rig &rig, int *opens)
{
    waitUntil([&] { return rig.adapterRow() >= 0; }, 10000);
    rig.pickAdapterByHand();
    QString heard;
    {
        mark("prober-before");
        Prober prober;
        const bool probing = unitHeard("AT", 10000, &heard);
        const qsizetype boxes = rig.dialogs.boxes.size();
        QTest::mouseClick(rig.window.OpenSerial, Qt::LeftButton);
        const QString box = nextBox(rig, boxes, 5000);
        const bool refused = !rig.window.LocalConnection;
        const QByteArrayList lines = heardSinceMark(1);
        const QString named = QStringLiteral("is open in bash (PID %1): close it, then connect again").arg(prober.pid());
        check(probing && refused && box.contains(named) && !anyK(lines),
              QStringLiteral("a program on the adapter without a lock: Connect refuses and names it, the unit hears no K"),
              QStringLiteral("box: ") + box + QStringLiteral("; unit heard: ") + joined(lines));
        if (!refused)
            rig.disconnect();
    }
    {
        const bool connected = rig.connect();
        *opens += connected ? 1 : 0;
        const qsizetype boxes = rig.dialogs.boxes.size();
        mark("prober-during");
        Prober prober;
        const QString box = nextBox(rig, boxes, 3 * 2000 + 4000);
        const bool probing = unitHeard("AT", 10000, &heard);
        const QString named = QStringLiteral("is open in bash (PID %1) too").arg(prober.pid());
        const QStringList log = rig.log();
        const bool logged = std::any_of(log.cbegin(), log.cend(), [&](const QString &line) {
            return line.startsWith(QLatin1String("Port shared - ")) && line.contains(named);
        });
        check(connected && probing && box.contains(named) && box.contains(QLatin1String("may be receiving"))
                  && logged && rig.window.status->text().startsWith(QLatin1String("Port shared")),
              QStringLiteral("a program opens the adapter while connected: told within a poll (box, log, status)"),
              QStringLiteral("box: ") + box + QStringLiteral("; status: ") + rig.window.status->text());
    }
    mark("prober-gone");
    const bool closed = rig.disconnect();
    check(closed && unitHeard("K", 5000, &heard), QStringLiteral("after the prober: Disconnect, the unit hears K"), heard);
}

// A named pipe where the lock file goes (/run/lock is writable by everyone).
void lockFileIsAPipe(Rig &rig, int *opens)
{
    waitUntil([&] { return rig.adapterRow() >= 0; }, 10000);
    rig.pickAdapterByHand();
    const QString device = QFileInfo(rig.window.ports().value(rig.adapterRow()).path).canonicalFilePath();
    const QString pipe = QStringLiteral("/run/lock/LCK..") + QFileInfo(device).fileName();
    const bool made = ::mkfifo(QFile::encodeName(pipe).constData(), 0666) == 0;
    // Should the click wait on the pipe, a writer lets it go after a while: a failure, not a hang.
    std::atomic<bool> returned{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!returned) {
            rescued = true;
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
        }
    });
    mark("lock-pipe");
    const qsizetype boxes = rig.dialogs.boxes.size();
    QTest::mouseClick(rig.window.OpenSerial, Qt::LeftButton);
    returned = true;
    watchdog.join();
    const QString box = nextBox(rig, boxes, 5000);
    const bool refused = !rig.window.LocalConnection;
    const QByteArrayList lines = heardSinceMark(1);
    check(made && !rescued && refused && box.contains(pipe + QStringLiteral(", which is a named pipe")) && lines.isEmpty(),
          QStringLiteral("the lock file a named pipe: Connect returns at once, refuses and names it; the unit hears nothing"),
          QStringLiteral("box: ") + box + QStringLiteral("; unit heard: ") + joined(lines)
              + (rescued ? QStringLiteral("; the click waited on the pipe") : QString()));
    if (!refused)
        rig.disconnect();
    ::unlink(QFile::encodeName(pipe).constData());
    mark("lock-pipe-gone");
    QString heard;
    const bool connected = rig.connect();
    *opens += connected ? 1 : 0;
    check(connected && unitHeard("K", 5000, &heard), QStringLiteral("the pipe removed: Connect, the unit hears K"), heard);
    if (connected)
        rig.disconnect();
}

// Two adapters alike (one serial number, or none: serial "-"), each in its own USB port of
// the emulated controller: the first unit's in port 1, the second's in port 2.
void adaptersAlike(Rig &rig, const QByteArray &serial, const QString &label, int *opens)
{
    const QString name = QStringLiteral("two adapters, ") + label;
    auto bothOut = [&] {
        const bool ok = host->ask("DEL adapter") == "OK" && host->ask("DEL adapter2") == "OK";
        waitUntil([&] { return !Rig::adapterPresent() && rig.adapters() == 0; }, 15000);
        return ok && rig.adapters() == 0;
    };
    auto plug = [&](int unit, int count) {
        const QByteArray id = unit == 1 ? "adapter" : "adapter2";
        const QByteArray chardev = unit == 1 ? "unit" : "unit2";
        const bool ok = host->ask("ADD " + id + ' ' + chardev + ' ' + serial + ' ' + QByteArray::number(unit)) == "OK";
        waitUntil([&] { return rig.adapters() == count && rig.rowInUsbPort(unit) >= 0; }, 15000);
        return ok && rig.adapters() == count;
    };
    // The first adapter is plugged in (once alone); the second is not.
    if (host->ask("DEL adapter") != "OK") {
        check(false, name + QStringLiteral(": set-up"), QStringLiteral("cannot pull the first adapter"));
        return;
    }
    waitUntil([&] { return !Rig::adapterPresent(); }, 15000);
    const bool in = plug(1, 1) && plug(2, 2);
    waitUntil([&] { return rig.shownRows().join(QLatin1Char(' ')).contains(QLatin1String("(USB ")); }, 5000);
    const QStringList rows = rig.shownRows();
    rig.pickByHand(rig.rowInUsbPort(2));
    const bool pickedSecond = rig.window.serialportlist->currentIndex() == rig.rowInUsbPort(2);
    mark("alike-first");
    const bool connected = pickedSecond && rig.connect();
    *opens += connected ? 1 : 0;
    QString heard;
    const bool second = connected && unitHeard("K", 5000, &heard, 2);
    const QByteArrayList firstHeard = heardSinceMark(1);
    check(in && connected && second && firstHeard.isEmpty(),
          name + QStringLiteral(": the second picked by hand, only the second unit hears K"),
          QStringLiteral("rows: ") + rows.join(QStringLiteral(", ")) + QStringLiteral("; second heard: ")
              + (second ? QStringLiteral("K") : heard) + QStringLiteral("; first heard: ") + joined(firstHeard));
    if (connected)
        rig.disconnect();

    // Pulled, and plugged back in the other order.
    const bool out = bothOut();
    const bool back = plug(2, 1) && plug(1, 2);
    waitUntil([&] { return rig.window.serialportlist->currentText().endsWith(QLatin1String("(which one?)")); }, 10000);
    const QString shown = rig.window.serialportlist->currentText();
    mark("alike-which");
    const qsizetype boxes = rig.dialogs.boxes.size();
    QTest::mouseClick(rig.window.OpenSerial, Qt::LeftButton);
    const QString box = nextBox(rig, boxes, 5000);
    const bool refused = !rig.window.LocalConnection;
    if (!refused)
        rig.disconnect();
    const QByteArrayList heard1 = heardSinceMark(1);
    const QByteArrayList heard2 = heardSinceMark(2);
    check(out && back && shown.endsWith(QLatin1String("(which one?)")) && refused
              && box.contains(QLatin1String("cannot be told apart")) && box.contains(QLatin1String("Pick one by hand"))
              && heard1.isEmpty() && heard2.isEmpty(),
          name + QStringLiteral(": plugged back in the other order, the list asks which one, Connect opens nothing"),
          QStringLiteral("shown: ") + shown + QStringLiteral("; rows: ") + rig.shownRows().join(QStringLiteral(", "))
              + QStringLiteral("; box: ") + box + QStringLiteral("; first heard: ") + joined(heard1)
              + QStringLiteral("; second heard: ") + joined(heard2));

    // Picked by hand again: the one in port 2, the second unit's.
    rig.pickByHand(rig.rowInUsbPort(2));
    waitUntil([&] { return !rig.window.serialportlist->currentText().endsWith(QLatin1String("(which one?)")); }, 2000);
    mark("alike-hand");
    const bool again = rig.connect();
    *opens += again ? 1 : 0;
    const bool secondAgain = again && unitHeard("K", 5000, &heard, 2);
    const QByteArrayList firstAgain = heardSinceMark(1);
    check(again && secondAgain && firstAgain.isEmpty(),
          name + QStringLiteral(": picked by hand again, only the second unit hears K"),
          QStringLiteral("picked: ") + rig.picked() + QStringLiteral("; first heard: ") + joined(firstAgain));
    if (again)
        rig.disconnect();

    // As the stage began: the first adapter alone.
    bothOut();
    host->ask("PLUG");
    waitUntil([&] { return rig.adapterRow() >= 0; }, 15000);
}

int hold(int argc, char **argv)
{
    Travin3 app(argc, argv);
    Settings settings(QDir::home().filePath(QStringLiteral("hold.conf")));
    MainWindow &window = travin::main(&settings, nullptr);
    app.letGoBeforeQuitting(window);
    window.show();
    if (!window.pickPort(QString::fromLocal8Bit(argv[2])))
        return 3;
    QTest::mouseClick(window.OpenSerial, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return bool(window.LocalConnection); }, 10000))
        return 4;
    std::printf("HOLDING\n");
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    travin::releaseMain();
    return status;
}

int scenario(int argc, char **argv)
{
    QApplication app(argc, argv);
    Host control(argv[1]);
    if (!control.ok()) {
        std::fprintf(stderr, "driver: cannot open %s\n", argv[1]);
        return 2;
    }
    host = &control;
    const QString self = QCoreApplication::applicationFilePath();
    int opens = 0;
    QString heard;

    Rig rig;
    rig.window.show();
    waitUntil([&] { return rig.adapterRow() >= 0; }, 10000);
    {
        const int row = rig.adapterRow();
        const QStringList rows = rig.rows();
        const QString tip = row >= 0 ? QTextDocumentFragment::fromHtml(
                                           rig.window.serialportlist->itemData(row, Qt::ToolTipRole).toString())
                                           .toPlainText()
                                     : QString();
        check(row >= 0 && tip.contains(QLatin1String("0403"), Qt::CaseInsensitive)
                  && tip.contains(QLatin1String("6001"), Qt::CaseInsensitive),
              QStringLiteral("the adapter is listed with its USB identity"),
              QStringLiteral("rows: ") + rows.join(QStringLiteral(", ")) + QStringLiteral("; adapter row ")
                  + QString::number(row) + QStringLiteral(": ") + tip);
    }

    rig.pickAdapterByHand();
    mark("connect");
    bool connected = rig.connect();
    ++opens;
    check(connected && unitHeard("K", 5000, &heard), QStringLiteral("Connect: the unit hears K"), heard);
    check(connected && unitHeard("V", 10000, &heard), QStringLiteral("Connect: the panel polls (V)"), heard);

    mark("off");
    QTest::mouseClick(rig.window.BevelButton1, Qt::LeftButton);
    check(connected && unitHeard("K", 5000, &heard), QStringLiteral("OFF: the unit hears K"), heard);

    mark("disconnect");
    const bool closed = rig.disconnect();
    check(closed && unitHeard("K", 5000, &heard), QStringLiteral("Disconnect: the unit hears K, the port closes"),
          closed ? heard : QStringLiteral("still connected"));

    endedBy(SIGTERM, QStringLiteral("SIGTERM"), self, &opens);
    endedBy(SIGKILL, QStringLiteral("kill -9 (the guardian's K)"), self, &opens);

    // Pulled while connected.
    waitUntil([&] { return rig.adapterRow() >= 0; }, 10000);
    rig.pickAdapterByHand();
    connected = rig.connect();
    ++opens;
    rig.dialogs.boxes.clear();
    mark("pull-connected");
    const QByteArray pulled = control.ask("PULL");
    const bool told = QTest::qWaitFor([&] { return !rig.window.LocalConnection && !rig.dialogs.boxes.isEmpty(); }, 10000);
    const QString box = rig.dialogs.boxes.isEmpty() ? QString() : rig.dialogs.boxes.constLast().text;
    check(connected && pulled == "OK" && told && box.startsWith(QLatin1String("The link to the Q7 is lost")),
          QStringLiteral("pull while connected: the lost link said plainly"), QStringLiteral("box: ") + box);
    const QString reason = box.section(QStringLiteral("\n\n"), 1).trimmed();
    const QStringList log = rig.log();
    const bool logged = !reason.isEmpty()
                        && std::any_of(log.cbegin(), log.cend(), [&](const QString &line) { return line.contains(reason); });
    check(logged, QStringLiteral("pull while connected: the reason in the Activity Log"),
          QStringLiteral("reason: \"") + reason + QStringLiteral("\"; log tail: ") + log.mid(log.size() - 4).join(QStringLiteral(" | ")));

    // Plugged back after the lost link: the pick stays on the adapter.
    waitUntil([&] { return !Rig::adapterPresent(); }, 5000);
    const QByteArray plugged = control.ask("PLUG");
    waitUntil([&] { return rig.adapterPicked(); }, 10000);
    check(plugged == "OK" && rig.adapterPicked(), QStringLiteral("replug after a lost link: the pick survives"),
          QStringLiteral("picked: ") + rig.picked());

    // Pulled and plugged back while idle.
    waitUntil([&] { return rig.adapterRow() >= 0; }, 10000);
    if (!rig.adapterPicked())
        rig.pickAdapterByHand();
    const QStringList before = rig.rows();
    const QByteArray pulledIdle = control.ask("PULL");
    const bool gone = QTest::qWaitFor([&] { return !Rig::adapterPresent(); }, 10000);
    // The panel's own look at the machine follows the node's going.
    waitUntil([&] { return rig.rows() != before; }, 5000);
    const QString pickedWhileGone = rig.picked();
    const QByteArray pluggedIdle = control.ask("PLUG");
    waitUntil([&] { return rig.adapterPicked(); }, 10000);
    check(pulledIdle == "OK" && gone && pluggedIdle == "OK" && rig.adapterPicked(),
          QStringLiteral("pull and replug while idle: the pick survives"),
          QStringLiteral("picked while gone: ") + pickedWhileGone + QStringLiteral("; after: ") + rig.picked());

    // Twenty Connect/Disconnect cycles: every K on a line of its own.
    waitUntil([&] { return rig.adapterRow() >= 0; }, 10000);
    if (!rig.adapterPicked())
        rig.pickAdapterByHand();
    mark("cycles");
    int cycles = 0;
    for (int i = 0; i < 20; ++i) {
        const bool up = rig.connect();
        ++opens;
        const bool down = rig.disconnect();
        cycles += up && down ? 1 : 0;
    }
    const QByteArrayList lines = control.ask("LINES").split('|');
    int clean = 0;
    QStringList unclean;
    for (const QByteArray &line : lines) {
        if (line == "K")
            ++clean;
        else if (line.contains('K'))
            unclean << QString::fromLatin1(line);
    }
    check(cycles == 20, QStringLiteral("20 Connect/Disconnect cycles connect and let go"),
          QString::number(cycles) + QStringLiteral(" of 20"));
    check(cycles == 20 && unclean.isEmpty() && clean >= 40, QStringLiteral("20 cycles: every K clean on its line"),
          QString::number(clean) + QStringLiteral(" clean K, ") + QString::number(unclean.size())
              + QStringLiteral(" with a prefix") + (unclean.isEmpty() ? QString() : QStringLiteral(": ") + unclean.join(QLatin1Char(' '))));

    pullDuringDisconnect(rig, &opens);
    portAskedForBeforePlugging(rig, &opens);
    programWithoutLock(rig, &opens);
    lockFileIsAPipe(rig, &opens);
    adaptersAlike(rig, "FT5Q7A01", QStringLiteral("one serial number"), &opens);
    adaptersAlike(rig, "-", QStringLiteral("no serial number"), &opens);

    control.ask("NOTE opens " + QByteArray::number(opens));
    control.ask("DONE");
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0)
        return hold(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONTROL | --hold PORT\n", argv[0]);
        return 2;
    }
    return scenario(argc, argv);
}
