// The host's end of the real-driver stage: a stand-in unit on the adapter's socket, the
// guest's control line, and QEMU's monitor for pulling and plugging the adapter.
//
// Two stand-in units, each on a socket of its own (unit, unit2): the first adapter's, and
// a second adapter's for the cases of two adapters alike.
//
// The guest's driver asks on its control line (one request a line, one answer a line):
//   MARK name              start a phase: later questions count the units' lines from here
//   EXPECT line ms [N]     has unit N (1, the default, or 2) received this line since the
//                          mark (waits up to ms)?
//   LINES [N]              unit N's lines since the mark, joined by '|'
//   PULL / PLUG            take the adapter off the bus / put it back
//   ADD id chardev serial port
//                          plug a USB serial adapter id on chardev (unit, unit2) into USB
//                          port port, with that serial number ("-": none)
//   DEL id                 take adapter id off the bus
//   CHECK PASS|FAIL text   a result the guest judged
//   NOTE text              a figure for the results file
//   DONE                   judge what only this end can see, then stop the machine
#include "Q7Unit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The n-th word of a request (words split at single spaces), and what follows the first n.
QByteArray word(const QByteArray &line, int n)
{
    const QByteArrayList words = line.split(' ');
    return n < words.size() ? words.at(n) : QByteArray();
}
QByteArray after(const QByteArray &line, int n)
{
    return line.split(' ').mid(n).join(' ');
}

// What one stand-in unit heard, and what it answers.
struct Unit
{
    QLocalServer server;
    QLocalSocket *socket = nullptr;
    QFile *record = nullptr;
    Q7Unit unit;
    QByteArray all;
    QByteArray pending;
    QByteArrayList lines;
    qsizetype mark = 0;
    qint64 replies = 0;
    qint64 lastDue = 0;

    QByteArrayList linesSinceMark() const { return lines.mid(mark); }
};

class Rig : public QObject
{
public:
    Rig(QFile *record, QFile *record2, QFile *results) : m_results(results)
    {
        m_units[0].record = record;
        m_units[1].record = record2;
        m_clock.start();
        m_expectTimer.setSingleShot(true);
        m_expectTimer.callOnTimeout(this, [this] {
            m_expected.clear();
            answer("MISSING " + m_units[m_expectedUnit].linesSinceMark().join('|'));
        });
    }

    bool listen(QLocalServer &server, const QString &path, QLocalSocket **slot,
                std::function<void()> onRead)
    {
        QLocalServer::removeServer(path);
        if (!server.listen(path))
            return false;
        connect(&server, &QLocalServer::newConnection, this, [this, &server, slot, onRead] {
            QLocalSocket *socket = server.nextPendingConnection();
            if (*slot) { // one peer each; a second is a mistake of the set-up
                socket->abort();
                return;
            }
            *slot = socket;
            connect(socket, &QLocalSocket::readyRead, this, onRead);
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                if (socket == m_control || socket == m_qmp)
                    QCoreApplication::exit(m_failed ? 1 : 0);
            });
        });
        return true;
    }

    Unit m_units[2];
    QLocalServer controlServer, qmpServer;
    QLocalSocket *m_control = nullptr;
    QLocalSocket *m_qmp = nullptr;

    void readUnit(int n)
    {
        Unit &u = m_units[n];
        if (!u.socket)
            return;
        const QByteArray bytes = u.socket->readAll();
        if (bytes.isEmpty())
            return;
        u.record->write(bytes);
        u.record->flush();
        u.all += bytes;
        for (const char ch : bytes) {
            if (ch == '\n')
                continue;
            if (ch == '\r') {
                if (!u.pending.isEmpty())
                    u.lines.append(u.pending);
                u.pending.clear();
            } else {
                u.pending.append(ch);
            }
        }
        const QByteArray replies = u.unit.feed(bytes);
        if (!replies.isEmpty()) {
            // As late as a unit on a 9600 baud line, and not always equally late: a reply
            // may be on its way at any moment of the panel letting go. Never out of order.
            ++u.replies;
            const qint64 due = std::max(m_clock.elapsed() + (u.replies * 7) % (m_replyDelayMs + 1), u.lastDue);
            u.lastDue = due;
            QTimer::singleShot(int(due - m_clock.elapsed()), this, [this, n, replies] {
                if (m_units[n].socket)
                    m_units[n].socket->write(replies);
            });
        }
        checkExpectation();
    }
    void readUnits()
    {
        for (int n = 0; n < 2; ++n) {
            if (m_units[n].socket)
                m_units[n].socket->waitForReadyRead(0);
            readUnit(n);
        }
    }

    void readControl()
    {
        while (m_control->canReadLine()) {
            const QByteArray line = m_control->readLine().trimmed();
            std::printf("guest: %s\n", line.constData());
            std::fflush(stdout);
            handle(line);
        }
    }

    void readQmp()
    {
        while (m_qmp->canReadLine()) {
            const QJsonObject message = QJsonDocument::fromJson(m_qmp->readLine()).object();
            if (message.contains(QLatin1String("QMP"))) {
                qmp("qmp_capabilities", {});
            } else if (message.contains(QLatin1String("error"))) {
                std::printf("qmp error: %s\n", QJsonDocument(message).toJson(QJsonDocument::Compact).constData());
                if (m_afterQmp)
                    std::exchange(m_afterQmp, nullptr)(false);
            } else if (message.value(QLatin1String("event")) == QLatin1String("DEVICE_DELETED")) {
                if (message.value(QLatin1String("data")).toObject().value(QLatin1String("device"))
                        == m_deleting && m_afterDelete)
                    std::exchange(m_afterDelete, nullptr)();
            } else if (message.contains(QLatin1String("return")) && m_afterQmp) {
                std::exchange(m_afterQmp, nullptr)(true);
            }
        }
    }

    bool failed() const { return m_failed; }
    void setReplyDelay(int ms) { m_replyDelayMs = ms; }

private:
    void answer(const QByteArray &text)
    {
        m_control->write(text + '\n');
        m_control->flush();
    }

    void result(bool pass, const QByteArray &text)
    {
        m_failed = m_failed || !pass;
        m_results->write((pass ? "PASS " : "FAIL ") + text + '\n');
        m_results->flush();
    }

    void qmp(const char *command, const QJsonObject &arguments, std::function<void(bool)> then = nullptr)
    {
        QJsonObject message{{QStringLiteral("execute"), QLatin1String(command)}};
        if (!arguments.isEmpty())
            message.insert(QStringLiteral("arguments"), arguments);
        m_afterQmp = std::move(then);
        m_qmp->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        m_qmp->flush();
    }

    void checkExpectation()
    {
        if (m_expected.isNull() || !m_units[m_expectedUnit].linesSinceMark().contains(m_expected))
            return;
        m_expected.clear();
        m_expectTimer.stop();
        answer("SEEN");
    }

    void handle(const QByteArray &line)
    {
        const QByteArray verb = word(line, 0);
        const QByteArray rest = after(line, 1);
        // The unit a request names: 1 (the default) or 2.
        const auto unitOf = [](const QByteArray &number) { return number == "2" ? 1 : 0; };
        if (verb == "MARK") {
            readUnits(); // what came before the mark counts before it
            for (Unit &u : m_units)
                u.mark = u.lines.size();
            answer("OK");
        } else if (verb == "EXPECT") {
            readUnits();
            m_expected = word(rest, 0);
            m_expectedUnit = unitOf(word(rest, 2));
            m_expectTimer.start(word(rest, 1).toInt());
            checkExpectation();
        } else if (verb == "LINES") {
            readUnits();
            answer(m_units[unitOf(word(rest, 0))].linesSinceMark().join('|'));
        } else if (verb == "PULL" || verb == "DEL") {
            m_deleting = verb == "PULL" ? QStringLiteral("adapter") : QString::fromLatin1(word(rest, 0));
            m_afterDelete = [this] { answer("OK"); };
            qmp("device_del", {{QStringLiteral("id"), m_deleting}}, [this](bool ok) {
                if (!ok) {
                    m_afterDelete = nullptr;
                    answer("FAILED");
                }
            });
        } else if (verb == "ADD") {
            const QByteArray serial = word(rest, 2);
            qmp("device_add", {{QStringLiteral("driver"), QStringLiteral("usb-serial")},
                               {QStringLiteral("id"), QString::fromLatin1(word(rest, 0))},
                               {QStringLiteral("chardev"), QString::fromLatin1(word(rest, 1))},
                               {QStringLiteral("serial"), serial == "-" ? QString() : QString::fromLatin1(serial)},
                               {QStringLiteral("port"), QString::fromLatin1(word(rest, 3))}},
                [this](bool ok) { answer(ok ? "OK" : "FAILED"); });
        } else if (verb == "PLUG") {
            qmp("device_add", {{QStringLiteral("driver"), QStringLiteral("usb-serial")},
                               {QStringLiteral("id"), QStringLiteral("adapter")},
                               {QStringLiteral("chardev"), QStringLiteral("unit")},
                               // As a real chip's: QEMU's default names the USB port, which a replug changes.
                               {QStringLiteral("serial"), QStringLiteral("FT5Q7A01")}},
                [this](bool ok) { answer(ok ? "OK" : "FAILED"); });
        } else if (verb == "CHECK") {
            result(rest.startsWith("PASS "), after(rest, 1));
            answer("OK");
        } else if (verb == "NOTE") {
            m_results->write("NOTE " + rest + '\n');
            m_results->flush();
            answer("OK");
        } else if (verb == "DONE") {
            readUnits();
            judgeCleanK();
            answer("OK");
            qmp("quit", {});
        } else {
            answer("UNKNOWN");
        }
    }

    // Every K the unit heard stands alone on its line: a prefix (echoed reply bytes, a
    // half-sent command) makes a unit ignore the K that should switch it off.
    void judgeCleanK()
    {
        int clean = 0;
        QByteArrayList bad;
        for (const QByteArray &line : (m_units[0].all + '\r' + m_units[1].all).split('\r')) {
            QByteArray text = line;
            text.replace('\n', QByteArray());
            if (!text.contains('K'))
                continue;
            if (text == "K")
                ++clean;
            else
                bad << text.toPercentEncoding(":");
        }
        result(bad.isEmpty() && clean > 0,
               "clean K: " + QByteArray::number(clean) + " clean, " + QByteArray::number(bad.size())
                   + " with something before them on their line" + (bad.isEmpty() ? "" : ": " + bad.join(' ')));
    }

    QFile *m_results;
    QByteArray m_expected;
    int m_expectedUnit = 0;
    QString m_deleting;
    QTimer m_expectTimer;
    std::function<void(bool)> m_afterQmp;
    std::function<void()> m_afterDelete;
    bool m_failed = false;
    int m_replyDelayMs = 0;
    QElapsedTimer m_clock;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Host end of the real-driver stage."));
    parser.addHelpOption();
    const QCommandLineOption folder(QStringLiteral("dir"),
                                    QStringLiteral("Folder for the sockets (unit, control, qmp) and the "
                                                   "files received.bin and results."),
                                    QStringLiteral("DIR"));
    parser.addOption(folder);
    const QCommandLineOption replyDelay(QStringLiteral("reply-delay"),
                                        QStringLiteral("Answer each line up to this many milliseconds late "
                                                       "(a different delay each time)."),
                                        QStringLiteral("MS"), QStringLiteral("40"));
    parser.addOption(replyDelay);
    parser.process(app);
    const QString dir = parser.value(folder);
    if (dir.isEmpty())
        parser.showHelp(2);

    QFile record(dir + QStringLiteral("/received.bin"));
    QFile record2(dir + QStringLiteral("/received2.bin"));
    QFile results(dir + QStringLiteral("/results"));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !record2.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !results.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "rig: cannot write in %s\n", qPrintable(dir));
        return 2;
    }
    Rig rig(&record, &record2, &results);
    rig.setReplyDelay(parser.value(replyDelay).toInt());
    if (!rig.listen(rig.m_units[0].server, dir + QStringLiteral("/unit"), &rig.m_units[0].socket,
                    [&rig] { rig.readUnit(0); })
        || !rig.listen(rig.m_units[1].server, dir + QStringLiteral("/unit2"), &rig.m_units[1].socket,
                       [&rig] { rig.readUnit(1); })
        || !rig.listen(rig.controlServer, dir + QStringLiteral("/control"), &rig.m_control,
                       [&rig] { rig.readControl(); })
        || !rig.listen(rig.qmpServer, dir + QStringLiteral("/qmp"), &rig.m_qmp, [&rig] { rig.readQmp(); })) {
        std::fprintf(stderr, "rig: cannot listen in %s\n", qPrintable(dir));
        return 2;
    }
    std::printf("rig: listening\n");
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    return status != 0 || rig.failed() ? 1 : 0;
}
