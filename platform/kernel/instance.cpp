// The single-copy lock of savers: every saver that owns a screen holds a
// shared flock on a file named after that screen. A copy that gets the lock
// exclusively, for a moment, knows it is alone; a killed copy's lock goes
// with it. A settings dialog holds nothing: it is no lock of the screen, and
// a saver started beside one must still lock.
#include "instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "profile.h"

namespace platform {

namespace {

// The lock's directory must be this user's alone: another user who could
// hold the lock there would make every saver believe a copy runs and quit at
// once, leaving the screen unlocked.
bool private_directory(const std::string& dir) {
    struct stat st;
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The runtime directory, or where it is unset or others may write it, a
// directory of this user's own under /tmp. Empty when neither is private.
std::string lock_directory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && private_directory(runtime))
        return runtime;
    std::string dir = "/tmp/tolvane-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    if (private_directory(dir)) return dir;
    std::fprintf(stderr, "tolvane: %s is not this user's alone: savers of this screen are not counted\n",
                 dir.c_str());
    return {};
}

}  // namespace

// Screens belong to their server, and an empty host or "unix" is the local
// server's Unix socket. A host name, even "localhost", goes over TCP and may
// reach another server (an ssh tunnel's display is one), so it keeps its own
// name. Two names for one server only let two savers start, and the second
// cannot take the grabs and says so; one name for two servers would leave one
// of them unlocked.
std::string canonical_display(std::string_view display) {
    size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return std::string(display);
    std::string_view host = display.substr(0, colon);
    std::string_view server = display.substr(colon + 1);
    server = server.substr(0, server.find('.'));
    if (host == "unix" || host == "unix/") host = {};
    return std::string(host) + ":" + std::string(server);
}

LockFile hold_lock_file(const std::string& backend_name) {
    LockFile file;
    std::string dir = lock_directory();
    if (dir.empty()) return file;  // running beside another copy is safe; refusing to lock is not
    const char* display = std::getenv("DISPLAY");
    std::string screen = backend_name == "x11" ? canonical_display(display ? display : "") : windows_directory();
    // A Wayland display is a socket in the user's runtime directory.
    if (backend_name == "wayland") {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        screen = std::string(runtime ? runtime : "") + "/" + (wayland && *wayland ? wayland : "wayland-0");
    }
    std::string name = "tolvane-" + backend_name + "-";
    for (char c : screen) name += (c == '/' || c == ':' || c == '.') ? '_' : c;
    file.path = dir + "/" + name + ".lock";
    int fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return file;
    const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Kept, with fd, until the process ends; never waited for, as whatever
    // holds the file exclusively would hold this copy with it.
    ::flock(fd, LOCK_SH | LOCK_NB);
    file.held_by_another = !alone;
    return file;
}

bool another_saver_runs(const std::string& backend_name) { return hold_lock_file(backend_name).held_by_another; }

bool take_over_lock_file(const LockFile& file, std::string& error) {
    // The holder keeps the old file, which no copy opens again.
    if (::unlink(file.path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + file.path + ": " + std::strerror(errno);
        return false;
    }
    const int fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        error = "cannot make " + file.path + " again: " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    return true;
}

}  // namespace platform
