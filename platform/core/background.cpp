// The caller of a --background run waits for one byte from the run.
#include "core/background.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

bool go_to_background() {
    int sv[2];
    // A socket, not a pipe: a run that says so once its caller is gone must
    // not die of SIGPIPE (send takes MSG_NOSIGNAL).
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(sv[0]);
        close(sv[1]);
        return false;
    }
    if (pid == 0) {
        close(sv[0]);
        setsid();
        // Every process of the run keeps it, so that it closes only when
        // the run is over; high, out of the way of the descriptors a guard
        // hands its saver (3 and up).
        const int fd = fcntl(sv[1], F_DUPFD, 64);
        close(sv[1]);
        if (fd >= 0) setenv(kLockedFdVariable, std::to_string(fd).c_str(), 1);
        return true;
    }
    close(sv[1]);
    char byte = 0;
    ssize_t n;
    do n = read(sv[0], &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1) _exit(0);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

void tell_locked() {
    const char* value = std::getenv(kLockedFdVariable);
    if (!value) return;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    const bool valid = *value && !*end && fd > 2 && fd < 65536;
    unsetenv(kLockedFdVariable);
    if (!valid) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = send(static_cast<int>(fd), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(static_cast<int>(fd));
}

}  // namespace platform
