#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace travin {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGTSTP};
int s_pair[2] = {-1, -1};

extern "C" void onSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_pair[0], &number, 1);
    errno = saved;
}

void setHandlers(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        // A second Ctrl+Z before the loop has taken the first stops the program at once,
        // as it would without us: a loop that does not turn is the guardian's to cover.
        action.sa_flags = number == SIGTSTP && handler != SIG_DFL ? SA_RESTART | SA_RESETHAND : SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

void setStopHandler()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTSTP, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (s_pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pair) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(s_pair[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    setHandlers(onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    setHandlers(SIG_DFL);
    m_notifier.reset();
    ::close(s_pair[0]);
    ::close(s_pair[1]);
    s_pair[0] = s_pair[1] = -1;
}

void TerminationSignals::readSignal()
{
    unsigned char number = 0;
    if (::read(s_pair[1], &number, 1) != 1)
        return;
    if (number == SIGTSTP) {
        emit stopping();
        ::raise(SIGSTOP);
        // Here again after SIGCONT.
        emit continued();
        setStopHandler();
        return;
    }
    setHandlers(SIG_DFL);
    emit received(number);
}

} // namespace travin
