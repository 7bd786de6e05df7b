// The cost of MainWindow::Send: from the call until the command can be read at the
// unit's end of the line. The unit's end is a pseudo-terminal master held here, so the
// figure holds no virtual unit and no second event loop, only the panel's own work.

#include "BenchSupport.h"
#include "Commands.h"
#include "TestSeams.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr char kAim[] = "well under 1 ms (+4.2 ms on the wire)";

// Reads until `expected` bytes have arrived or a second passes; returns what came.
QByteArray readExactly(int fd, qsizetype expected)
{
    QByteArray got;
    const double deadline = bench::steadyMicros() + 1e6;
    while (got.size() < expected && bench::steadyMicros() < deadline) {
        pollfd pfd {fd, POLLIN, 0};
        if (::poll(&pfd, 1, 1000) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, qsizetype(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return got;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const bench::Options options = bench::parseOptions(
        parser, QCoreApplication::arguments(),
        QStringLiteral("Time MainWindow::Send from the call to the bytes at the unit's end."),
        1, 5000, 1, 300);

    const bench::PtyMaster pty;
    if (!pty.isOpen())
        return 1;
    const int master = pty.fd();

    travin::test::Panel panel({{QStringLiteral("bench"), pty.slave(), {}}});
    panel->show();
    panel->OpenSerial_Action();
    if (!panel->LocalConnection) {
        std::fprintf(stderr, "bench_send: the panel did not connect: %s\n",
                     qPrintable(panel.dialogs.texts().join(QLatin1Char('|'))));
        return 1;
    }
    // Nothing answers here: no poll may interleave, and no time-out may end the link.
    panel->AutoPoll->stop();
    panel->TimeOutCounter->stop();
    QCoreApplication::processEvents();
    while (panel->link().lineBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bench::readAvailable(master);

    bench::Samples callSamples;
    bench::Samples readableSamples;
    bench::Samples afterReturnSamples;
    callSamples.reserve(std::size_t(options.iterations));
    readableSamples.reserve(std::size_t(options.iterations));
    afterReturnSamples.reserve(std::size_t(options.iterations));
    int wrong = 0;
    for (int i = 0; i < options.iterations; ++i) {
        // "A10".."A99": four bytes with the carriage return, as a level change is.
        const QString command = travin::valueCommand('A', 10 + i % 90);
        const QByteArray expected = command.toLatin1() + '\r';
        const double t0 = bench::steadyMicros();
        panel->Send(command);
        const double t1 = bench::steadyMicros();
        const QByteArray got = readExactly(master, expected.size());
        const double t2 = bench::steadyMicros();
        if (got != expected)
            ++wrong;
        callSamples.add(t1 - t0);
        readableSamples.add(t2 - t0);
        afterReturnSamples.add(t2 - t1);
        panel->TimeOutCounter->stop();
        // Between two user actions the event loop runs; whatever Send left for it is done
        // here, and the line carries the command (the next would wait in the link).
        QCoreApplication::processEvents();
        while (panel->link().lineBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    bench::printHeader("bench_send: MainWindow::Send of a four-byte command to a pseudo-terminal");
    bench::printRow("iterations", QString::number(options.iterations));
    bench::printSummaryMicros("Send call returns", callSamples, kAim);
    bench::printSummaryMicros("call to bytes readable at unit", readableSamples, kAim);
    bench::printSummaryMicros("return to bytes readable", afterReturnSamples, "");
    bench::printRow("commands garbled or lost", QString::number(wrong), "0");
    return wrong == 0 && panel->LocalConnection ? 0 : 1;
}
