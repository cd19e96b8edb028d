// The Wayland guard: starts the saver, watches it, and starts it again when
// it ends without having unlocked the session, sooner or later as on X11.
#include "backend/wayland/guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/profile.h"

namespace platform::wayland {
namespace {

// As on X11: a saver that had run a good while is back in a blink; one that
// keeps ending soon after its start is started again less and less often,
// so that whoever can end it buys a guess at the password no more often.
constexpr uint64_t kFirstBackoffMs = 100;
constexpr uint64_t kMaxBackoffMs = 3000;
constexpr uint64_t kSettledMs = 60000;
constexpr int kChildFd = 3;
// The status of a saver whose lock the compositor does not offer, refused or
// ended: starting another would not help.
constexpr int kNoLockStatus = 3;

int g_pipe[2] = {-1, -1};  // SIGCHLD, SIGTERM and SIGINT write here
volatile sig_atomic_t g_signal = 0;

void on_signal(int signo) {
    const int saved = errno;
    if (signo != SIGCHLD) g_signal = signo;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

class Guard {
public:
    explicit Guard(char** argv) : m_argv(argv) {}
    int run();

private:
    void start_child();
    std::optional<int> child_ended(int status);  // the run's status when it is over
    void read_child();

    char** m_argv;
    pid_t m_child = -1;
    int m_socket = -1;
    bool m_ever_locked = false;
    bool m_unlocked = false;
    uint64_t m_started = 0, m_last_word = 0, m_restart_at = 0, m_backoff = 0;
};

int Guard::run() {
    for (;;) {
        const uint64_t t = now_ms();
        if (m_child < 0 && t >= m_restart_at) start_child();
        const uint64_t wake = m_child < 0 ? m_restart_at : m_last_word + kSilenceMs;
        pollfd fds[2] = {{g_pipe[0], POLLIN, 0}, {m_socket, POLLIN, 0}};
        poll(fds, m_socket >= 0 ? 2 : 1, static_cast<int>(wake - std::min(wake, t)));
        if (fds[0].revents) {
            char buf[64];
            while (read(g_pipe[0], buf, sizeof buf) > 0) {
            }
        }
        if (m_socket >= 0 && fds[1].revents) read_child();
        if (g_signal) {
            // The session stays locked: a signal never unlocks it.
            if (m_child > 0) kill(m_child, SIGKILL), waitpid(m_child, nullptr, 0);
            return 128 + g_signal;
        }
        int status = 0;
        if (m_child > 0 && waitpid(m_child, &status, WNOHANG) == m_child) {
            if (std::optional<int> end = child_ended(status)) return *end;
        } else if (m_child > 0 && now_ms() > m_last_word + kSilenceMs) {
            std::fprintf(stderr, "tolvane: the saver is silent (hung or stopped); starting it again\n");
            kill(m_child, SIGKILL);
            m_last_word = now_ms();  // its end comes with SIGCHLD
        }
    }
}

void Guard::start_child() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        std::perror("tolvane: cannot make the saver's socket");
        m_restart_at = now_ms() + kMaxBackoffMs;
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(sv[1], kChildFd) < 0 || fcntl(kChildFd, F_SETFD, 0) != 0) _exit(127);
        setenv(kGuardFdVariable, std::to_string(kChildFd).c_str(), 1);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGCHLD, SIG_DFL);
        execv("/proc/self/exe", m_argv);
        _exit(127);
    }
    close(sv[1]);
    if (pid < 0) {
        std::perror("tolvane: cannot start the saver");
        close(sv[0]);
        m_restart_at = now_ms() + kMaxBackoffMs;
        return;
    }
    m_child = pid;
    m_socket = sv[0];
    m_unlocked = false;
    m_started = m_last_word = now_ms();
}

std::optional<int> Guard::child_ended(int status) {
    m_child = -1;
    if (m_socket >= 0) {
        read_child();  // its last words
        close(m_socket);
        m_socket = -1;
    }
    if (m_unlocked && WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoLockStatus) {
        // It said why: no lock to be had, another locker holds it, or the
        // compositor ended it.
        return kNoLockStatus;
    }
    if (!m_ever_locked && WIFEXITED(status) && WEXITSTATUS(status) != 0 && now_ms() - m_started < kSettledMs &&
        m_backoff >= kMaxBackoffMs) {
        // Never locked, and failing at every start: there is nothing to hold.
        std::fprintf(stderr, "tolvane: the saver %s at every start and never locked the session\n",
                     describe(status).c_str());
        return WEXITSTATUS(status);
    }
    std::fprintf(stderr, "tolvane: the saver %s; the session stays locked and it starts again\n",
                 describe(status).c_str());
    const bool settled = now_ms() - m_started >= kSettledMs;
    m_backoff = settled ? kFirstBackoffMs : std::min(kMaxBackoffMs, std::max(kFirstBackoffMs, m_backoff * 2));
    m_restart_at = now_ms() + m_backoff;
    return std::nullopt;
}

void Guard::read_child() {
    for (;;) {
        char buf[2];
        const ssize_t n = recv(m_socket, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // At its end the child's socket stays readable: its SIGCHLD is what
            // counts, and until then the silence timer.
            if (n == 0 && m_child > 0) {
                close(m_socket);
                m_socket = -1;
            }
            return;
        }
        if (n != 1) continue;
        m_last_word = now_ms();
        if (buf[0] == locked_word) m_ever_locked = true;
        if (buf[0] == unlocked_word) m_unlocked = true;
    }
}

}  // namespace

int run_guard(char** argv) {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("tolvane: cannot create the guard's pipe");
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // What each saver read of its profile files, handed on to the next one
    // (see keep_known_profiles): every child inherits it.
    if (int known = memfd_create("tolvane-known-profiles", 0); known >= 0)
        setenv(kKnownProfilesVariable, std::to_string(known).c_str(), 1);
    return Guard(argv).run();
}

}  // namespace platform::wayland
