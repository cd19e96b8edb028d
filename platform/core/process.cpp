// The clock and the quit signals' pipe.
#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The handler only records the signal's number and writes one byte to a non-blocking pipe.
// install() opens that pipe before it sets the handlers; a loop then polls reader() or calls
// arrives_within(), and drain() empties it. The pipe and last number are process-wide, so the
// static methods need no object.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_last = 0;

void on_signal(int signo) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    g_last = signo;
    const char byte = 0;
    // A full pipe makes this fail rather than block; the bytes already there still wake a poll.
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

uint64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 345678901 ns give 2345.
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

bool QuitSignals::install(std::string& error) {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot create the signal pipe";
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &sa, &m_old_term) != 0 || sigaction(SIGINT, &sa, &m_old_int) != 0) {
        error = std::string("cannot catch SIGTERM and SIGINT: ") + std::strerror(errno);
        sigaction(SIGTERM, &m_old_term, nullptr);
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    m_installed = true;
    return true;
}

QuitSignals::~QuitSignals() {
    if (!m_installed) return;
    // Handlers go back before the pipe closes, so on_signal cannot write to a closed descriptor.
    sigaction(SIGTERM, &m_old_term, nullptr);
    sigaction(SIGINT, &m_old_int, nullptr);
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int QuitSignals::reader() { return g_pipe[0]; }
int QuitSignals::last() { return g_last; }

bool QuitSignals::arrives_within(int ms) {
    pollfd p{g_pipe[0], POLLIN, 0};
    // Reads nothing, so the byte stays until drain().
    return poll(&p, 1, ms) > 0;
}

bool QuitSignals::drain() {
    bool any = false;
    char buf[16];
    while (read(g_pipe[0], buf, sizeof buf) > 0) any = true;
    return any;
}

}  // namespace platform
