#include "Guardian.h"

#include "GuardianProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace travin {

namespace {

constexpr char kProgramName[] = "travin3-guardian";
// Descriptors handed over are first moved at least this high, so that no dup2 in the
// child meets its own source (which would leave close-on-exec set).
constexpr int kHighFd = 10;

class SpawnSetup
{
public:
    SpawnSetup()
    {
        m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_ok = ::posix_spawnattr_init(&m_attr) == 0 && m_ok;
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    int prepare(int panelEnd, int portCopy)
    {
        if (!m_ok)
            return ENOMEM;
        int error = ::posix_spawn_file_actions_adddup2(&m_actions, panelEnd, guardian::kPanelFd);
        if (!error)
            error = ::posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0);
        if (!error)
            error = ::posix_spawn_file_actions_adddup2(&m_actions, 1, 2);
        if (!error)
            error = ::posix_spawn_file_actions_adddup2(&m_actions, portCopy, guardian::kPortFd);
        // A session of its own: a terminal's Ctrl+C or hang-up must not take it before the
        // panel has said goodbye. Signals start plain: the panel's handlers mean nothing there.
        sigset_t none;
        sigemptyset(&none);
        sigset_t plain;
        sigemptyset(&plain);
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGCHLD})
            sigaddset(&plain, number);
        if (!error)
            error = ::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK
                                                             | POSIX_SPAWN_SETSIGDEF);
        if (!error)
            error = ::posix_spawnattr_setsigmask(&m_attr, &none);
        if (!error)
            error = ::posix_spawnattr_setsigdefault(&m_attr, &plain);
        return error;
    }

    const posix_spawn_file_actions_t *actions() const { return &m_actions; }
    const posix_spawnattr_t *attr() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attr;
    bool m_ok = false;
};

// Waits at most ms for the child to end; true when it has.
bool waitForExit(pid_t pid, int ms)
{
#ifdef SYS_pidfd_open
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        int result;
        do {
            result = ::poll(&ended, 1, ms);
        } while (result < 0 && errno == EINTR);
        ::close(pidfd);
        return result > 0;
    }
#endif
    siginfo_t info{};
    for (int waited = 0;; ++waited) {
        info.si_pid = 0;
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR; // not our child any more: nothing to wait for
        if (info.si_pid == pid)
            return true;
        if (waited >= ms)
            return false;
        ::poll(nullptr, 0, 1);
    }
}

} // namespace

Guardian::Guardian(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    clockNs = [this] { return m_clock.nsecsElapsed(); };
    m_beat.setInterval(guardian::kBeatMs);
    connect(&m_beat, &QTimer::timeout, this, &Guardian::beat);
    m_answerDue.setSingleShot(true);
    m_answerDue.setTimerType(Qt::PreciseTimer);
    m_answerDue.setInterval(guardian::kAnswerMs);
    connect(&m_answerDue, &QTimer::timeout, this, &Guardian::answerLate);
}

Guardian::~Guardian()
{
    release(false);
}

QStringList Guardian::candidates()
{
    const QString chosen = qEnvironmentVariable("TRAVIN3_GUARDIAN");
    if (!chosen.isEmpty())
        return {chosen};
    QStringList paths;
    if (QCoreApplication::instance()) {
        const QDir here(QCoreApplication::applicationDirPath());
        paths << here.filePath(QLatin1String(kProgramName));
#ifdef TRAVIN_GUARDIAN_FROM_BINDIR
        paths << QDir::cleanPath(here.filePath(QStringLiteral(TRAVIN_GUARDIAN_FROM_BINDIR)));
#endif
    }
#ifdef TRAVIN_GUARDIAN_INSTALLED
    paths << QStringLiteral(TRAVIN_GUARDIAN_INSTALLED);
#endif
    paths.removeDuplicates();
    return paths;
}

QString Guardian::program()
{
    const QStringList paths = candidates();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

bool Guardian::start(int portFd)
{
    release(true);
    m_error.clear();
    const QString path = program();
    if (path.isEmpty()) {
        m_error = QStringLiteral("%1 not found (looked for %2)")
                      .arg(QLatin1String(kProgramName), candidates().join(QStringLiteral(", ")));
        return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int panelEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kHighFd);
    const int portCopy = ::fcntl(portFd, F_DUPFD_CLOEXEC, kHighFd);
    ::close(pair[1]);

    int error = panelEnd < 0 || portCopy < 0 ? errno : 0;
    pid_t pid = -1;
    if (!error) {
        SpawnSetup setup;
        error = setup.prepare(panelEnd, portCopy);
        const QByteArray file = QFile::encodeName(path);
        char name[] = "travin3-guardian";
        char *argv[] = {name, nullptr};
        if (!error)
            error = ::posix_spawn(&pid, file.constData(), setup.actions(), setup.attr(), argv, environ);
    }
    if (panelEnd >= 0)
        ::close(panelEnd);
    if (portCopy >= 0)
        ::close(portCopy);
    if (error) {
        ::close(pair[0]);
        m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    m_pid = pid;
    m_socket = pair[0];
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Guardian::readGuardian);
    m_unansweredSinceNs = -1;
    beat();
    m_beat.start();
    return true;
}

void Guardian::pause()
{
    if (m_pid <= 0)
        return;
    m_beat.stop();
    m_answerDue.stop();
    ::send(m_socket, &guardian::kPause, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    m_unansweredSinceNs = -1;
}

void Guardian::resume()
{
    if (m_pid <= 0)
        return;
    beat();
    if (m_pid > 0)
        m_beat.start();
}

void Guardian::beat()
{
    if (m_pid <= 0)
        return;
    // What came while this thread stood still first: a stall is measured from the beat
    // before it, and answers waiting unread are answers.
    readGuardian();
    if (m_pid <= 0)
        return;
    const qint64 now = clockNs();
    if (thisThreadWasLate(now))
        m_unansweredSinceNs = -1;
    if (m_unansweredSinceNs >= 0 && now - m_unansweredSinceNs >= qint64(guardian::kAnswerMs) * 1'000'000) {
        lose(QStringLiteral("the guardian stopped answering"), true);
        return;
    }
    ::send(m_socket, &guardian::kBeat, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    m_lastBeatNs = now;
    if (m_unansweredSinceNs < 0) {
        m_unansweredSinceNs = now;
        m_answerDue.start();
    }
}

bool Guardian::thisThreadWasLate(qint64 nowNs) const
{
    // No beat for two beats' time: this thread did not run, so it heard nothing either.
    return nowNs - m_lastBeatNs > 2 * qint64(guardian::kBeatMs) * 1'000'000;
}

void Guardian::answerLate()
{
    if (m_pid <= 0)
        return;
    // An answer waiting unread (this thread was busy) is an answer.
    readGuardian();
    if (m_pid <= 0 || m_unansweredSinceNs < 0)
        return;
    if (thisThreadWasLate(clockNs())) {
        // This thread stood still itself: the guardian gets its time from now.
        m_unansweredSinceNs = clockNs();
        m_answerDue.start();
        return;
    }
    const qint64 late = qint64(guardian::kAnswerMs) * 1'000'000 - (clockNs() - m_unansweredSinceNs);
    if (late > 0) {
        m_answerDue.start(int(late / 1'000'000) + 1);
        return;
    }
    lose(QStringLiteral("the guardian stopped answering"), true);
}

void Guardian::readGuardian()
{
    bool wroteOff = false;
    bool ended = false;
    while (m_pid > 0) {
        char bytes[64];
        const ssize_t n = ::recv(m_socket, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            ended = true;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == guardian::kHeard) {
                m_unansweredSinceNs = -1;
                m_answerDue.stop();
            }
            else if (bytes[i] == guardian::kSwitchedOff)
                wroteOff = true;
        }
    }
    const pid_t pid = m_pid;
    if (wroteOff) {
        emit switchedOff((clockNs() - m_lastBeatNs) / 1'000'000);
        if (m_pid != pid)
            return; // the owner let go meanwhile
    }
    if (ended)
        lose(QStringLiteral("the guardian ended"), false);
}

void Guardian::lose(const QString &how, bool kill)
{
    const pid_t pid = m_pid;
    m_beat.stop();
    m_answerDue.stop();
    dropNotifier();
    ::close(m_socket);
    m_socket = -1;
    m_pid = -1;
    if (kill)
        ::kill(pid, SIGKILL);
    reap(pid, !kill);
    QString detail = how;
    if (!kill) {
        detail += m_lastExit >= 0 ? QStringLiteral(" (exit status %1)").arg(m_lastExit)
                                  : QStringLiteral(" (signal %1)").arg(m_lastSignal);
    }
    emit lost(detail);
}

void Guardian::dropNotifier()
{
    // This may run from the notifier's own signal: it goes once that has returned.
    if (!m_notifier)
        return;
    m_notifier->setEnabled(false);
    m_notifier->disconnect(this);
    m_notifier->deleteLater();
    m_notifier = nullptr;
}

void Guardian::goodbye()
{
    release(true);
}

void Guardian::abandon()
{
    release(false);
}

void Guardian::release(bool sayGoodbye)
{
    if (m_pid <= 0)
        return;
    m_beat.stop();
    m_answerDue.stop();
    dropNotifier();
    if (sayGoodbye)
        ::send(m_socket, &guardian::kGoodbye, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(m_socket);
    m_socket = -1;
    const pid_t pid = m_pid;
    m_pid = -1;
    reap(pid, true);
}

void Guardian::reap(pid_t pid, bool waitFirst)
{
    if (waitFirst && !waitForExit(pid, kReapMs))
        ::kill(pid, SIGKILL);
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    m_lastExit = reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_lastSignal = reaped == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

} // namespace travin
