// The process entry: answers the platform's own options, registers the
// program's resources, picks the backend, starts USER, builds WinMain's
// command line and previous-instance flag, and exits with WinMain's result.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "backend/select.h"
#include "core/command_line.h"
#include "kernel/profile.h"
#include "resources.h"
#include "user/start.h"

namespace {

constexpr HINSTANCE kInstance = 0x0100;  // what the loader gives the only task
constexpr HINSTANCE kPreviousInstance = 0x0101;

// Every running copy holds a shared lock on a file named after its display.
// A copy that gets the lock exclusively, for a moment, knows it is alone; a
// killed copy's lock goes with it.
// The lock's directory must be this user's alone: another user who could
// hold the lock there would make every saver believe a copy runs and quit at
// once, leaving the screen unlocked.
bool private_directory(const std::string& dir) {
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Empty when no private place for the lock exists.
std::string lock_path(const std::string& backend_name) {
    std::string dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        dir = runtime;
    } else {
        dir = "/tmp/tolvane-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
    }
    if (!private_directory(dir)) return {};
    std::string display = backend_name == "x11" ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
                                                : platform::windows_directory();
    std::string name = "tolvane-" + backend_name + "-";
    for (char c : display) name += (c == '/' || c == ':' || c == '.') ? '_' : c;
    return dir + "/" + name + ".lock";
}

// The platform must know a saver run before the program runs, as the saver
// covers the screen and holds the input from its first window on.
platform::backend::Presentation presentation(const platform::CommandLine& args) {
    if (args.host) return platform::backend::Presentation::hosted;
    return platform::is_saver_switch(args.program_line) ? platform::backend::Presentation::saver
                                                        : platform::backend::Presentation::desktop;
}

bool another_copy_runs(const std::string& path) {
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;  // no lock to be had: count this copy as the only one
    bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    flock(fd, LOCK_SH);  // kept, with fd, until the process ends
    return !alone;
}

}  // namespace

int main(int argc, char** argv) {
    platform::CommandLine args =
        platform::parse_command_line({argv + 1, argv + argc}, std::getenv("XSCREENSAVER_WINDOW"));
    if (args.exit_status) {
        std::fputs(args.output.c_str(), *args.exit_status == 0 ? stdout : stderr);
        return *args.exit_status;
    }
    if (args.display) setenv("DISPLAY", args.display->c_str(), 1);
    platform::set_host_window(args.host);

    std::string error;
    platform::backend::Selected selected = platform::backend::select_backend(presentation(args), error);
    if (!selected.backend) {
        std::fprintf(stderr, "tolvane: %s\n", error.c_str());
        return 2;
    }
    HINSTANCE previous = another_copy_runs(lock_path(selected.name)) ? kPreviousInstance : 0;
    resources::register_program_resources();
    platform::backend::set_current(std::move(selected.backend));
    if (!platform::user::start(platform::backend::current())) {
        platform::backend::set_current(nullptr);
        std::fprintf(stderr, "tolvane: the system window classes could not be registered\n");
        return 2;
    }

    int result = WinMain(kInstance, previous, args.program_line.data(), SW_SHOWNORMAL);
    platform::backend::set_current(nullptr);
    return static_cast<int16_t>(result & 0xFFFF);
}
