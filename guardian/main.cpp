// travin3-guardian: switches the unit off when the panel that started it dies or stops.
//
// The panel starts it with the open port on descriptor 3 and its end of a socket pair on
// descriptor 0. Before the panel lets go of the port in an ordinary way it sends the
// goodbye byte and the guardian leaves without a word. End of file without that byte means
// the panel has gone without letting go (killed, crashed): the guardian writes CR K CR to
// the port (the first CR ends a command the panel may have left half written), waits until
// it has left, and exits.
//
// While the panel lives it beats from its event loop. Once beats have come, kWatchdogMs
// without one means the panel is stopped or frozen: the guardian writes CR K CR, drains
// it, tells the panel, and guards on. It does so once per stall; the next beat ends the
// stall. A pause byte (the panel stopping itself on purpose, after its own K) holds the
// watchdog until the next beat. Time is CLOCK_MONOTONIC: a change of the wall clock is no
// stall.
//
// It never reads the port, so the unit's replies stay the panel's, and it leaves quietly
// when the port hangs up. No Qt and no heap: it must cost next to nothing while it waits.
//
// Exit statuses: GuardianProtocol.h.

#include "GuardianProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace travin::guardian;

// A port that does not take three bytes within this time has failed; nobody waits for us.
constexpr unsigned kGiveUpSeconds = kOffGiveUpSeconds;

// Set by SIGALRM once the give-up time has passed. The signal interrupts the write's wait
// or the drain (its handler is installed without SA_RESTART), and comes again every 100 ms
// after the first, so a signal that lands just before a blocking call is not lost.
volatile sig_atomic_t g_gaveUp = 0;

void gaveUp(int)
{
    g_gaveUp = 1;
}

void armGiveUp(unsigned seconds)
{
    itimerval timer{};
    timer.it_value.tv_sec = time_t(seconds);
    timer.it_interval.tv_usec = seconds ? 100000 : 0;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void closeInherited()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    if (::close_range(kPortFd + 1, ~0U, 0) == 0)
        return;
#endif
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = kPortFd + 1; fd < (max > 0 ? max : 1024); ++fd)
        ::close(fd);
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The panel opened the port non-blocking; the flag is shared with our copy.
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, -1) < 0 && errno != EINTR)
                return false;
            if (g_gaveUp)
                return false;
            if (out.revents & (POLLHUP | POLLERR | POLLNVAL))
                return false;
        } else if (!(n < 0 && errno == EINTR) || g_gaveUp) {
            return false;
        }
    }
    return true;
}

// Writes CR K CR and waits until it has left; false when the port would not take it.
bool writeOff()
{
    g_gaveUp = 0;
    armGiveUp(kGiveUpSeconds);
    bool ok = writeAll(kPortFd, kOff, sizeof kOff);
    while (ok && ::tcdrain(kPortFd) != 0) {
        if (errno != EINTR || g_gaveUp)
            ok = false;
    }
    armGiveUp(0);
    return ok;
}

long long nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The product's bound, unless a test has set its own.
int watchdogBound()
{
    const char *value = ::getenv(kWatchdogVariable);
    if (!value || !*value)
        return kWatchdogMs;
    char *end = nullptr;
    const long ms = ::strtol(value, &end, 10);
    return *end == '\0' && ms > 0 && ms <= 600000 ? int(ms) : kWatchdogMs;
}

enum class Heard { Nothing, Beat, Pause, Goodbye, Gone };

// Reads what the panel has sent; waitless. The last of beat and pause wins.
Heard readPanel()
{
    Heard heard = Heard::Nothing;
    for (;;) {
        char bytes[64];
        const ssize_t n = ::recv(kPanelFd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return heard;
        if (n <= 0)
            return Heard::Gone; // end of file or a reset: the panel is gone, did not let go
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == kGoodbye)
                return Heard::Goodbye;
            if (bytes[i] == kBeat)
                heard = Heard::Beat;
            else if (bytes[i] == kPause)
                heard = Heard::Pause;
        }
    }
}

void tellPanel(char byte)
{
    ::send(kPanelFd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

} // namespace

int main()
{
    closeInherited();
    if (::fcntl(kPanelFd, F_GETFD) < 0 || ::fcntl(kPortFd, F_GETFD) < 0)
        return Misuse;
    // A terminal's Ctrl+C or hang-up is for the panel, which says goodbye when it goes.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    // The give-up of a K the port will not take (writeOff) ends with OffFailed, never
    // with the signal's default death.
    struct sigaction onAlarm{};
    onAlarm.sa_handler = gaveUp;
    sigemptyset(&onAlarm.sa_mask);
    onAlarm.sa_flags = 0; // no SA_RESTART: the blocked write or drain returns
    ::sigaction(SIGALRM, &onAlarm, nullptr);

    const int boundMs = watchdogBound();
    // Armed from the first beat to a stall or a pause; the next beat arms it again.
    bool armed = false;
    long long lastBeat = 0;
    for (;;) {
        int waitMs = -1;
        if (armed) {
            const long long left = lastBeat + boundMs - nowMs();
            waitMs = left > 0 ? int(left) : 0;
        }
        // Events 0 on the port: only a hang-up or an error shows, never its input.
        pollfd fds[2] = {{kPanelFd, POLLIN, 0}, {kPortFd, 0, 0}};
        if (::poll(fds, 2, waitMs) < 0) {
            if (errno == EINTR)
                continue;
            return Misuse;
        }
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            return PortGone;
        if (fds[0].revents & POLLNVAL)
            return Misuse;
        // Read whenever the bound is up as well: a beat may have come as the wait ended, or
        // while this process itself waited for a processor.
        switch (readPanel()) {
        case Heard::Goodbye:
            return Goodbye;
        case Heard::Gone: {
            const bool off = writeOff();
            // The panel's exclusive hold would outlast it on a line something else keeps
            // open (a pseudo-terminal's other end): it goes with the last of ours.
            ::ioctl(kPortFd, TIOCNXCL);
            return off ? OffWritten : OffFailed;
        }
        case Heard::Beat:
            armed = true;
            lastBeat = nowMs();
            tellPanel(kHeard);
            continue;
        case Heard::Pause:
            armed = false;
            continue;
        case Heard::Nothing:
            break;
        }
        if (armed && nowMs() - lastBeat >= boundMs) {
            // The panel is stopped or frozen and the unit runs on at its last levels.
            armed = false;
            if (!writeOff())
                return OffFailed;
            tellPanel(kSwitchedOff);
        }
    }
}
