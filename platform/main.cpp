// The process entry: answers the platform's own options, registers the
// program's resources, picks the backend, starts USER, builds WinMain's
// command line and previous-instance flag, and exits with WinMain's result.
#include <sys/prctl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "backend/select.h"
#include "core/background.h"
#include "core/command_line.h"
#ifdef TOLVANE_HAVE_WAYLAND
#include "backend/wayland/guard.h"
#endif
#include "kernel/instance.h"
#include "kernel/profile.h"
#include "lock/lock.h"
#include "resources.h"
#include "user/start.h"

namespace {

constexpr HINSTANCE kInstance = 0x0100;  // what the loader gives the only task
constexpr HINSTANCE kPreviousInstance = 0x0101;

// The platform must know a saver run before the program runs, as the saver
// covers the screen and holds the input from its first window on.
platform::backend::Presentation presentation(const platform::CommandLine& args) {
    if (args.host) return platform::backend::Presentation::hosted;
    return platform::is_saver_switch(args.program_line) ? platform::backend::Presentation::saver
                                                        : platform::backend::Presentation::desktop;
}

// The program on the chosen backend, from USER's start to WinMain's end.
int run_program(platform::CommandLine& args, platform::backend::Presentation mode, bool wayland_saver) {
    std::string error;
    platform::backend::Selected selected = platform::backend::select_backend(mode, error);
    if (!selected.backend) {
        std::fprintf(stderr, "tolvane: %s\n", error.c_str());
        return selected.status;
    }
    // A saver drawing into a window another program gives it (XScreenSaver's)
    // owns no screen: that program counts its display modes itself.
    HINSTANCE previous = mode == platform::backend::Presentation::saver && !wayland_saver &&
                                 platform::another_saver_runs(selected.name)
                             ? kPreviousInstance
                             : 0;
    resources::register_program_resources();
    platform::backend::set_current(std::move(selected.backend));
    if (!platform::user::start(platform::backend::current(), error)) {
        platform::backend::set_current(nullptr);
        std::fprintf(stderr, "tolvane: %s\n", error.c_str());
        return 2;
    }

    int result = WinMain(kInstance, previous, args.program_line.data(), SW_SHOWNORMAL);
    platform::backend::current().finish();
    platform::backend::set_current(nullptr);
    return static_cast<int16_t>(result & 0xFFFF);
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
    // Before any connection: a display's connection is no good across fork.
    if (args.background) {
        if (!platform::go_to_background()) {
            std::perror("tolvane: cannot start the lock in the background");
            return 2;
        }
        // The Wayland guard starts its savers with this command line: they
        // are in the background already.
        char** kept = argv + 1;
        for (char** a = argv + 1; *a; ++a)
            if (std::strcmp(*a, "--background") != 0 && std::strcmp(*a, "-background") != 0) *kept++ = *a;
        *kept = nullptr;
    }
    platform::set_host_window(args.host);

    const auto mode = presentation(args);
    // On a desktop the saver runs under the lock's guard, which holds the
    // screen and counts the copies; each saver it starts draws into the
    // guard's cover.
    if (mode == platform::backend::Presentation::saver) {
        std::string error;
        platform::backend::SelectedCover guard = platform::backend::select_cover(error);
        if (!guard.ok) {
            std::fprintf(stderr, "tolvane: %s\n", error.c_str());
            return 2;
        }
        if (guard.cover) {
            if (platform::another_saver_runs(guard.name)) return 0;
            return platform::lock::run_locked(*guard.cover, [&] {
                return run_program(args, platform::backend::Presentation::guarded, false);
            });
        }
    }
#ifdef TOLVANE_HAVE_WAYLAND
    // A saver the Wayland guard started goes on from what the one before it
    // read, and goes first under memory pressure, never the guard. Set now:
    // once the process is not dumpable its /proc entries are root's.
    const bool wayland_guarded = std::getenv(platform::wayland::kGuardFdVariable) != nullptr;
    if (wayland_guarded) {
        if (const char* fd = std::getenv(platform::kKnownProfilesVariable)) {
            char* end = nullptr;
            long n = std::strtol(fd, &end, 10);
            std::string error;
            if (!*fd || *end || n <= 2 || n >= 65536 || !platform::keep_known_profiles(static_cast<int>(n), error)) {
                std::fprintf(stderr, "tolvane: the saver cannot read what the one before it read (%s)\n", error.c_str());
                return 1;
            }
        }
        if (FILE* f = std::fopen("/proc/self/oom_score_adj", "w")) std::fputs("1000", f), std::fclose(f);
        // Started as /proc/self/exe, it would show in ps and top as "exe".
        prctl(PR_SET_NAME, "tolvane", 0, 0, 0);
    }
#else
    const bool wayland_guarded = false;
#endif
    // No other process of this user may read or trace a saver, and it leaves
    // no core: its memory holds what is typed into the unlock dialog.
    if (mode != platform::backend::Presentation::desktop) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A second lock of a Wayland session is refused by the compositor: the
    // session is locked already, as the caller asked.
    const bool wayland_saver =
        mode == platform::backend::Presentation::saver && platform::backend::chosen_backend_name() == "wayland";
    if (wayland_saver && !wayland_guarded && platform::another_saver_runs("wayland")) {
        platform::tell_locked();
        return 0;
    }
#ifdef TOLVANE_HAVE_WAYLAND
    // The compositor holds a Wayland lock; the guard only keeps a saver
    // holding it, and needs no connection for that.
    if (wayland_saver && !wayland_guarded) return platform::wayland::run_guard(argv);
#endif
    return run_program(args, mode, wayland_saver);
}
