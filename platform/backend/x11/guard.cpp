// The guard: the small process that holds the lock. It owns the covers and
// both grabs (a saver-mode backend, with no USER or GDI above it) and runs
// the saver program as its child, which draws into the guard's cover and
// gets its input only as records from the guard. The screen is given back
// only when the child has said it may end (the password matched, or there
// is none) and has exited 0; any other end of the child (a signal, a crash,
// a lost connection, a silence: hung or stopped) leaves the screen covered
// and grabbed, and a new child is started, for as long as it takes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/x11/x11.h"
#include "backend/x11/x11_backend.h"
#include "core/background.h"
#include "kernel/profile.h"

namespace platform::x11 {
namespace {

// A saver that had run a good while is back in a blink. One that keeps
// ending soon after its start, crashing or killed, is started again less and
// less often, up to a few seconds: whoever can end it (any X client can break
// its connection) would otherwise get, for every guess at the password, a
// fresh saver that holds no delay after the wrong ones before.
constexpr uint64_t kFirstBackoffMs = 100;
constexpr uint64_t kMaxBackoffMs = 3000;
constexpr uint64_t kSettledMs = 60000;
constexpr int kChildFd = 3;
// The grabs are checked at each of the saver's heartbeats, so that the guard
// has no wake of its own while a saver runs; without beats (no saver yet, or
// a silent one) on a timer a little slower than they come.
constexpr uint64_t kCheckMs = kHeartbeatMs + kHeartbeatMs / 4;

int g_child_pipe[2] = {-1, -1};

void on_child(int) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_child_pipe[1], &byte, 1);
    errno = saved;
}

void drain(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

class Guard {
public:
    Guard(X11Backend& cover, char** argv) : m_cover(cover), m_argv(argv) {}
    int run();

private:
    void start_child();
    void end_child();
    bool child_ended();  // true when the run is over
    bool read_child();   // true when a heartbeat came
    void forward(const Event& e);
    void watch() { m_cover.watch({g_child_pipe[0], m_socket}); }

    X11Backend& m_cover;
    char** m_argv;
    pid_t m_child = -1;
    int m_socket = -1;
    bool m_may_end = false;
    uint64_t m_started = 0;
    uint64_t m_last_beat = 0;
    uint64_t m_restart_at = 0;
    uint64_t m_backoff = 0;
};

int Guard::run() {
    uint64_t next_check = m_cover.now() + kCheckMs;
    for (;;) {
        const uint64_t now = m_cover.now();
        if (m_child < 0 && now >= m_restart_at) start_child();
        const uint64_t wake = m_child < 0 ? std::min(next_check, m_restart_at) : next_check;
        if (std::optional<Event> e = m_cover.wait_event(wake)) {
            if (e->type == Event::Type::quit) {
                end_child();
                return e->exit_code;
            }
            forward(*e);
            continue;
        }
        drain(g_child_pipe[0]);
        const bool beat = m_socket >= 0 && read_child();
        if (m_child >= 0 && child_ended()) return 0;
        if (beat || m_cover.now() >= next_check) {
            next_check = m_cover.now() + kCheckMs;
            m_cover.hold_input();
            if (m_child >= 0 && m_cover.now() > m_last_beat + kSilenceMs) {
                std::fprintf(stderr, "tolvane: the saver is silent (hung or stopped); starting it again\n");
                kill(m_child, SIGKILL);
            }
        }
    }
}

void Guard::start_child() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        std::perror("tolvane: cannot make the saver's socket");
        m_restart_at = m_cover.now() + kMaxBackoffMs;
        return;
    }
    char window[32];
    std::snprintf(window, sizeof window, "0x%lx", m_cover.cover_window());
    const pid_t pid = fork();
    if (pid == 0) {
        // Only what may be done between fork and exec: no Xlib here.
        if (dup2(sv[1], kChildFd) < 0 || fcntl(kChildFd, F_SETFD, 0) != 0) _exit(127);
        setenv("XSCREENSAVER_WINDOW", window, 1);
        setenv(kGuardFdVariable, std::to_string(kChildFd).c_str(), 1);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv("/proc/self/exe", m_argv);
        _exit(127);
    }
    close(sv[1]);
    if (pid < 0) {
        std::perror("tolvane: cannot start the saver");
        close(sv[0]);
        m_restart_at = m_cover.now() + kMaxBackoffMs;
        return;
    }
    m_child = pid;
    m_socket = sv[0];
    m_may_end = false;
    m_started = m_cover.now();
    m_last_beat = m_cover.now();
    watch();
}

void Guard::end_child() {
    if (m_child < 0) return;
    kill(m_child, SIGKILL);
    waitpid(m_child, nullptr, 0);
    m_child = -1;
}

bool Guard::child_ended() {
    int status = 0;
    if (waitpid(m_child, &status, WNOHANG) != m_child) return false;
    m_child = -1;
    close(m_socket);
    m_socket = -1;
    watch();
    if (m_may_end && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::fprintf(stderr, "tolvane: the saver %s%s; the screen stays locked and it starts again\n",
                 describe(status).c_str(), m_may_end ? " after it was allowed to end" : "");
    m_cover.clear_cover();
    const bool settled = m_cover.now() - m_started >= kSettledMs;
    m_backoff = settled ? kFirstBackoffMs : std::min(kMaxBackoffMs, std::max(kFirstBackoffMs, m_backoff * 2));
    m_restart_at = m_cover.now() + m_backoff;
    return false;
}

bool Guard::read_child() {
    bool beat = false;
    for (;;) {
        unsigned char buf[sizeof(SaverRecord) + 1];
        const ssize_t n = recv(m_socket, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // At its end the child's socket stays readable: the SIGCHLD that
            // follows is what counts, so stop listening to it.
            if (n == 0) m_cover.watch({g_child_pipe[0]});
            return beat;
        }
        std::optional<SaverRecord::Word> word = word_from_record(buf, n);
        if (!word) continue;
        m_last_beat = m_cover.now();
        beat |= *word == SaverRecord::heartbeat;
        if (*word == SaverRecord::may_end) m_may_end = true;
        if (*word == SaverRecord::hide_cursor || *word == SaverRecord::show_cursor)
            m_cover.show_cursor(*word == SaverRecord::show_cursor);
    }
}

void Guard::forward(const Event& e) {
    InputRecord r;
    if (m_socket < 0 || !record_from_event(e, r)) return;
    // A saver that does not read (stopped) loses input, never the guard.
    [[maybe_unused]] ssize_t n = send(m_socket, &r, sizeof r, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

int run_guard(backend::Backend& backend, char** argv) {
    X11Backend& cover = dynamic_cast<X11Backend&>(backend);
    if (pipe2(g_child_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("tolvane: cannot create the child pipe");
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = on_child;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);

    TopLevel whole;
    whole.window = 1;
    whole.visible = true;
    whole.rect = Rect::from_size(0, 0, cover.screen_size().width, cover.screen_size().height);
    cover.update_top_levels({whole});
    // The grabs could not be had: the run ends before any child starts.
    if (cover.cover_window() == None) {
        std::optional<Event> e = cover.wait_event(cover.now() + 100);
        return e && e->type == Event::Type::quit ? e->exit_code : 3;
    }
    // Covered and grabbed: a caller waiting for that (--background) may go.
    tell_locked();
    // What each saver read of its profile files, handed on to the next one
    // (see keep_known_profiles): every child inherits it.
    if (int known = memfd_create("tolvane-known-profiles", 0); known >= 0)
        setenv(kKnownProfilesVariable, std::to_string(known).c_str(), 1);
    return Guard(cover, argv).run();
}

}  // namespace platform::x11
