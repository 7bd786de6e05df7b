// travin3-guardian: switches the unit off when the panel that started it dies.
//
// The panel starts it with the open port on descriptor 3 and its end of a socket pair on
// descriptor 0. Before the panel lets go of the port in an ordinary way it sends the
// goodbye byte and the guardian leaves without a word. End of file without that byte means
// the panel has gone without letting go (killed, crashed): the guardian writes CR K CR to
// the port (the first CR ends a command the panel may have left half written), waits until
// it has left, and exits. It never reads the port, so the unit's replies stay the panel's,
// and it leaves quietly when the port hangs up. No Qt and no heap: it must cost next to
// nothing while it waits.
//
// Exit statuses: GuardianProtocol.h.

#include "GuardianProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstddef>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace travin::guardian;

// A port that does not take three bytes within this time has failed; nobody waits for us.
constexpr unsigned kGiveUpSeconds = 5;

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
            if (out.revents & (POLLHUP | POLLERR | POLLNVAL))
                return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

int switchOff()
{
    ::alarm(kGiveUpSeconds);
    if (!writeAll(kPortFd, kOff, sizeof kOff))
        return OffFailed;
    while (::tcdrain(kPortFd) != 0) {
        if (errno != EINTR)
            return OffFailed;
    }
    return OffWritten;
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

    for (;;) {
        // Events 0 on the port: only a hang-up or an error shows, never its input.
        pollfd fds[2] = {{kPanelFd, POLLIN, 0}, {kPortFd, 0, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Misuse;
        }
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            return PortGone;
        if (fds[0].revents & POLLNVAL)
            return Misuse;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char bytes[64];
        const ssize_t n = ::recv(kPanelFd, bytes, sizeof bytes, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == kGoodbye)
                    return Goodbye;
            }
            continue;
        }
        // End of file (or a reset): the panel is gone and did not let go.
        return switchOff();
    }
}
