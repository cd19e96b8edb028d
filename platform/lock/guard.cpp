// The guard: the small process that holds the lock. It holds the screen
// through its Cover and runs the saver program in a child, which gets its
// input only as records from the guard and says through the same link when
// it may end. The children are started by a helper forked at the start,
// made non-dumpable before it starts any, so that no child is ever, for a
// moment, open to another process's ptrace (an exec would make it so until
// it could make itself non-dumpable again).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/background.h"
#include "kernel/hold.h"
#include "kernel/profile.h"
#include "lock/lock.h"
#include "lock/supervisor.h"

namespace platform::lock {
namespace {

// SIGCHLD, SIGTERM and SIGINT only write their number to a pipe, which the
// guard's wait polls.
int g_signal_pipe[2] = {-1, -1};

void on_signal(int signo) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &byte, 1);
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

void report(const std::string& what) { std::fprintf(stderr, "tolvane: %s\n", what.c_str()); }
void report_errno(const std::string& what) { report(what + ": " + std::strerror(errno)); }

Guarded* g_guarded = nullptr;

// What the helper is asked for a child, with the child's end of the link
// and the profile hand-over as the two descriptors that come with it.
struct StartRequest {
    uint32_t magic;
    uint32_t reserved;
    uint64_t window;
    uint64_t judged_at;
    uint32_t hold_ms;
    uint32_t reserved2;
};
constexpr uint32_t kStartMagic = 0x546C5633;
constexpr int kChildLinkFd = 3, kChildKnownFd = 4, kChildLockedFd = 5;
constexpr int kHelperAnswerMs = 2000;

bool send_with_fds(int sock, const void* data, size_t size, const int* fds, int count) {
    iovec iov{const_cast<void*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (count > 0) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
    }
    for (;;) {
        const ssize_t n = sendmsg(sock, &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(size);
    }
}

// The request and its descriptors; the record's size, 0 at the end, -1 on error.
ssize_t receive_with_fds(int sock, void* data, size_t size, int* fds, int& count) {
    iovec iov{data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    count = 0;
    ssize_t n;
    do n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const int got = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            for (int i = 0; i < got; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (count < 2) fds[count++] = fd;
                else close(fd);
            }
        }
    if (n >= 0 && (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) n = -1;
    return n;
}

void reset_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the new child: only its link and the hand-over stay open, the guard's
// own descriptors (the display, the signal pipe, the helper's socket) go;
// it dies with its guard, and runs the program.
[[noreturn]] void become_saver(const Program& program, const StartRequest& r, int link, int known, pid_t guard) {
    const int high_link = fcntl(link, F_DUPFD, 100), high_known = fcntl(known, F_DUPFD, 100);
    if (high_link < 0 || high_known < 0 || dup2(high_link, kChildLinkFd) < 0 || dup2(high_known, kChildKnownFd) < 0) {
        report_errno("the saver cannot take its descriptors");
        _exit(1);
    }
    // A caller waiting for the lock (--background) keeps its socket in the
    // saver where the saver is the one that locks (Wayland's).
    int last_kept = kChildKnownFd;
    if (const char* locked = std::getenv(kLockedFdVariable)) {
        const int fd = std::atoi(locked);
        if (fd > 2 && fcntl(fd, F_GETFD) >= 0 && dup2(fd, kChildLockedFd) == kChildLockedFd) {
            setenv(kLockedFdVariable, std::to_string(kChildLockedFd).c_str(), 1);
            last_kept = kChildLockedFd;
        } else {
            unsetenv(kLockedFdVariable);
        }
    }
    close_range(last_kept + 1, ~0U, 0);
    reset_signals();
    prctl(PR_SET_NAME, "tolvane", 0, 0, 0);
    // Started by the helper, the child is the guard's once the process
    // between them has gone; it must not outlive the guard.
    for (int i = 0; i < 1000 && getppid() != guard; ++i) usleep(1000);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != guard) _exit(1);
    static Guarded guarded;
    guarded.link = std::make_unique<GuardLink>(kChildLinkFd);
    guarded.window = r.window;
    guarded.hold = {r.judged_at, r.hold_ms};
    g_guarded = &guarded;
    // The saver's hold after wrong passwords, in GetTickCount's 32 bits of
    // the clock both share, and each one it sets told to the guard at once,
    // before the saver shows its notice.
    keep_password_hold(static_cast<uint32_t>(r.judged_at), r.hold_ms, [](uint32_t judged, uint32_t delay) {
        const uint64_t now = now_ms();
        const uint64_t at = now - static_cast<uint32_t>(static_cast<uint32_t>(now) - judged);
        g_guarded->link->report_hold({at, delay}, now);
    });
    std::string error;
    if (!keep_known_profiles(kChildKnownFd, error)) {
        report("the saver cannot read what the one before it read of its profiles (" + error + "); it does not start");
        _exit(1);
    }
    const int status = program();
    std::fflush(nullptr);
    _exit(status & 0xFF);
}

// A saver goes first under memory pressure, never the guard: the helper
// sets that once, and every child inherits it. Only a dumpable process may
// write its own /proc entries.
void prefer_for_oom_killer() {
    if (prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) return;
    bool ok = false;
    if (FILE* f = std::fopen("/proc/self/oom_score_adj", "w")) ok = std::fputs("1000", f) >= 0, ok = std::fclose(f) == 0 && ok;
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (!ok) report_errno("cannot have the saver go first under memory pressure (oom_score_adj)");
}

// The helper: forked from the guard before any child, it starts each child
// as a grandchild that the guard, a subreaper, then adopts.
[[noreturn]] void serve_as_helper(int sock, const Program& program, pid_t guard, int display_fd) {
    if (display_fd >= 0) close(display_fd);
    close(g_signal_pipe[0]);
    close(g_signal_pipe[1]);
    reset_signals();
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != guard) _exit(0);
    prctl(PR_SET_NAME, "tolvane-helper", 0, 0, 0);
    prefer_for_oom_killer();
    for (;;) {
        StartRequest r{};
        int fds[2], count = 0;
        const ssize_t n = receive_with_fds(sock, &r, sizeof r, fds, count);
        if (n == 0) _exit(0);
        pid_t child = -1;
        if (n == static_cast<ssize_t>(sizeof r) && r.magic == kStartMagic && count == 2) {
            const pid_t middle = fork();
            if (middle == 0) {
                child = fork();
                if (child == 0) {
                    close(sock);
                    become_saver(program, r, fds[0], fds[1], guard);
                }
                send_with_fds(sock, &child, sizeof child, nullptr, 0);
                _exit(0);
            }
            if (middle > 0) {
                while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
                }
            } else {
                send_with_fds(sock, &child, sizeof child, nullptr, 0);
            }
        } else {
            send_with_fds(sock, &child, sizeof child, nullptr, 0);
        }
        for (int i = 0; i < count; ++i) close(fds[i]);
    }
}

// Why the guard's wait returned.
struct Wake {
    bool deadline = false;
    bool child = false;    // a child of the guard changed state
    bool words = false;    // the saver's link is readable
    bool display = false;  // the cover's display has news
    int signal = 0;        // SIGTERM or SIGINT
};

class Guard {
public:
    Guard(Cover& cover, const Program& program, int known) : m_cover(cover), m_program(program), m_known(known) {}
    ~Guard();
    int run();
    bool start_helper();

private:
    void start_child(uint64_t now);
    pid_t fork_child(const StartRequest& r, int link);
    void end_child();
    void read_child();
    bool reap();  // true when the run is over
    void forward(const backend::Event& e);
    Wake wait_for(uint64_t deadline);

    Cover& m_cover;
    const Program& m_program;
    int m_known;
    Supervisor m_supervisor{now_ms()};
    pid_t m_child = -1;
    std::unique_ptr<Link> m_link;
    pid_t m_helper = -1;
    int m_end_status = 0;  // what /s ends with once the run is over
    int m_helper_socket = -1;
    bool m_poll_failed = false;
};

Guard::~Guard() {
    if (m_helper_socket >= 0) close(m_helper_socket);
    if (m_helper > 0) {
        kill(m_helper, SIGKILL);
        while (waitpid(m_helper, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool Guard::start_helper() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        report_errno("cannot make the socket to the helper that starts the saver");
        return false;
    }
    const pid_t guard = getpid();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(sv[0]);
        serve_as_helper(sv[1], m_program, guard, m_cover.fd());
    }
    close(sv[1]);
    if (pid < 0) {
        report_errno("cannot start the helper that starts the saver");
        close(sv[0]);
        return false;
    }
    m_helper = pid;
    m_helper_socket = sv[0];
    return true;
}

int Guard::run() {
    std::string error;
    if (!m_cover.cover(error)) {
        report(error);
        return kCannotLockStatus;
    }
    for (;;) {
        if (m_supervisor.start_due(now_ms())) start_child(now_ms());
        std::vector<backend::Event> input;
        const Cover::Served served = m_cover.serve(input);
        if (served == Cover::Served::gone) {
            report("the display is gone, and the lock with it");
            end_child();
            return 1;
        }
        if (served == Cover::Served::renewed && m_child > 0) {
            report("the cover was made anew; its saver starts again");
            kill(m_child, SIGKILL);
        }
        for (const backend::Event& e : input) forward(e);
        const Wake wake = wait_for(m_supervisor.wake());
        if (wake.signal) {
            end_child();
            return 0;
        }
        // What the saver said before it ended counts: read it first.
        if (m_link) read_child();
        if (wake.child && reap()) return m_end_status;
        const Supervisor::Check check = m_supervisor.check(now_ms());
        if (check.hold_input) m_cover.hold_input();
        if (check.kill_silent && m_child > 0) {
            report("the saver is silent (hung or stopped); starting it again");
            kill(m_child, SIGKILL);
        }
    }
}

void Guard::start_child(uint64_t now) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        report_errno("cannot make the saver's socket");
        m_supervisor.start_failed(now);
        return;
    }
    auto link = std::make_unique<Link>(sv[0]);
    std::string error;
    if (!link->name_senders(error)) {
        report(error + "; the saver does not start");
        close(sv[1]);
        m_supervisor.start_failed(now);
        return;
    }
    StartRequest r{};
    r.magic = kStartMagic;
    r.window = m_cover.window();
    r.judged_at = m_supervisor.hold().judged_at;
    r.hold_ms = m_supervisor.hold().ms;
    const pid_t pid = fork_child(r, sv[1]);
    close(sv[1]);
    if (pid <= 0) {
        m_supervisor.start_failed(now);
        return;
    }
    link->accept_only(pid);
    m_link = std::move(link);
    m_child = pid;
    m_supervisor.started(now_ms());
}

// Through the helper; should it be gone or broken, the guard forks the
// child itself, as non-dumpable as the guard is, and says so.
pid_t Guard::fork_child(const StartRequest& r, int link) {
    const int fds[2] = {link, m_known};
    if (m_helper_socket >= 0) {
        pid_t pid = -1;
        pollfd p{m_helper_socket, POLLIN, 0};
        if (send_with_fds(m_helper_socket, &r, sizeof r, fds, 2) && poll(&p, 1, kHelperAnswerMs) == 1 &&
            recv(m_helper_socket, &pid, sizeof pid, 0) == static_cast<ssize_t>(sizeof pid) && pid > 0)
            return pid;
        report("the helper that starts the saver did not; the guard starts each saver itself");
        close(m_helper_socket);
        m_helper_socket = -1;
    }
    std::fflush(nullptr);
    const pid_t guard = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        if (m_cover.fd() >= 0) close(m_cover.fd());
        become_saver(m_program, r, link, m_known, guard);
    }
    if (pid < 0) report_errno("cannot start the saver");
    return pid;
}

void Guard::end_child() {
    if (m_child <= 0) return;
    kill(m_child, SIGKILL);
    while (waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_child = -1;
}

void Guard::read_child() {
    const Link::Read read = m_link->receive(sizeof(SaverRecord), [&](const unsigned char* data, long size) {
        const std::optional<Said> said = word_from_record(data, size);
        if (!said) return;
        m_supervisor.heard(*said, now_ms());
        if (said->word == SaverRecord::hide_cursor || said->word == SaverRecord::show_cursor)
            m_cover.show_cursor(said->word == SaverRecord::show_cursor);
    });
    if (m_link->foreign_records() > 0) {
        report("records on the saver's socket from another process were dropped");
        m_link.reset();
        if (m_child > 0) kill(m_child, SIGKILL);
        return;
    }
    if (read == Link::Read::failed) report_errno("cannot read the saver's socket");
    // At its end the child's socket stays readable: the SIGCHLD that
    // follows is what counts, so stop listening to it.
    if (read != Link::Read::drained) m_link.reset();
}

bool Guard::reap() {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return false;
        if (pid == m_helper) {
            report("the helper that starts the saver ended (" + describe(status) + ")");
            m_helper = -1;
            continue;
        }
        if (pid != m_child) continue;
        m_child = -1;
        m_link.reset();
        // A saver that locks by itself (Wayland's) says so when the lock
        // cannot be had at all (refused, or ended by the display server):
        // another would fare no better.
        if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotLockStatus) {
            m_end_status = kCannotLockStatus;
            return true;
        }
        if (m_supervisor.ended(status, now_ms())) return true;
        report("the saver " + describe(status) + "; the screen stays locked and it starts again");
        m_cover.clear();
    }
}

void Guard::forward(const backend::Event& e) {
    InputRecord r;
    // A saver that does not read (stopped) loses input, never the guard.
    if (m_link && record_from_event(e, r)) m_link->send(&r, sizeof r);
}

Wake Guard::wait_for(uint64_t deadline) {
    Wake wake;
    const uint64_t now = now_ms();
    const int timeout = deadline > now ? static_cast<int>(std::min<uint64_t>(deadline - now, INT_MAX)) : 0;
    pollfd fds[3] = {{g_signal_pipe[0], POLLIN, 0}, {m_link ? m_link->fd() : -1, POLLIN, 0}, {m_cover.fd(), POLLIN, 0}};
    const int n = poll(fds, 3, timeout);
    if (n < 0) {
        if (errno == EINTR) return wake;
        // Not a reason to give the screen back, nor to spin: said once, and
        // the next look comes after a pause.
        if (!m_poll_failed) report_errno("the guard's wait failed; it looks again every 100 ms");
        m_poll_failed = true;
        usleep(100 * 1000);
        return wake;
    }
    wake.deadline = n == 0;
    if (fds[0].revents) {
        unsigned char buf[64];
        for (ssize_t got; (got = read(g_signal_pipe[0], buf, sizeof buf)) > 0;)
            for (ssize_t i = 0; i < got; ++i) {
                if (buf[i] == SIGCHLD) wake.child = true;
                else wake.signal = buf[i];
            }
    }
    wake.words = fds[1].revents != 0;
    wake.display = fds[2].revents != 0;
    return wake;
}

bool install_signal_handlers() {
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        report_errno("cannot create the guard's signal pipe");
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGCHLD}) {
        sa.sa_flags = SA_RESTART | (signo == SIGCHLD ? SA_NOCLDSTOP : 0);
        if (sigaction(signo, &sa, nullptr) != 0) {
            report_errno("cannot set the guard's handler of signal " + std::to_string(signo));
            return false;
        }
    }
    return true;
}

void restore_signal_handlers() {
    reset_signals();
    close(g_signal_pipe[0]);
    close(g_signal_pipe[1]);
    g_signal_pipe[0] = g_signal_pipe[1] = -1;
}

// What each saver read of its profile files, handed on to the next one (see
// keep_known_profiles): without it a restarted saver would forget what the
// first one read, and settings removed while locked would read as none.
int make_hand_over() {
    int fd = memfd_create("tolvane-known-profiles", MFD_CLOEXEC);
    if (fd >= 0) return fd;
    report_errno("cannot make the saver's profile hand-over in memory (memfd_create)");
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    for (const char* d : {dir, "/tmp"}) {
        if (!d || !*d) continue;
        fd = open(d, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        report_errno(std::string("cannot make it as an unnamed file in ") + d);
    }
    return -1;
}

}  // namespace

Guarded* guarded() { return g_guarded; }
void set_guarded(Guarded* g) { g_guarded = g; }

int run_locked(Cover& cover, const Program& program) {
    // No other process of this user may read or trace the guard: it sees
    // every key typed.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        report_errno("cannot make the guard non-dumpable; it does not lock");
        return 2;
    }
    // The children the helper starts are the guard's.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
        report_errno("cannot adopt the savers the helper starts (PR_SET_CHILD_SUBREAPER); it does not lock");
        return 2;
    }
    const int known = make_hand_over();
    if (known < 0) {
        report("without a hand-over a restarted saver would forget its settings; it does not lock");
        return 2;
    }
    if (!install_signal_handlers()) {
        close(known);
        return 2;
    }
    int status = 2;
    {
        Guard guard(cover, program, known);
        guard.start_helper();
        status = guard.run();
    }
    close(known);
    restore_signal_handlers();
    return status;
}

}  // namespace platform::lock
