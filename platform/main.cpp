// The process entry: answers the platform's own options, registers the
// program's resources, picks the backend, starts USER, builds WinMain's
// command line and previous-instance flag, and exits with WinMain's result.
#include <sys/prctl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "backend/select.h"
#include "core/background.h"
#include "core/command_line.h"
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
int run_program(platform::CommandLine& args, platform::backend::Presentation mode) {
    std::string error;
    platform::backend::Selected selected = platform::backend::select_backend(mode, error);
    if (!selected.backend) {
        std::fprintf(stderr, "tolvane: %s\n", error.c_str());
        return selected.status;
    }
    // A saver drawing into a window another program gives it (XScreenSaver's)
    // owns no screen: that program counts its display modes itself.
    HINSTANCE previous = mode == platform::backend::Presentation::saver && platform::another_saver_runs(selected.name)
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
            switch (platform::lock::count_copies(*guard.cover, guard.name, error)) {
                case platform::lock::Copy::second: return 0;
                case platform::lock::Copy::refused:
                    std::fprintf(stderr, "tolvane: %s; the screen is not locked\n", error.c_str());
                    return 2;
                case platform::lock::Copy::first: break;
            }
            return platform::lock::run_locked(*guard.cover, [&] {
                return run_program(args, platform::backend::Presentation::guarded);
            });
        }
    }
    // No other process of this user may read or trace a saver, and it leaves
    // no core: its memory holds what is typed into the unlock dialog.
    if (mode != platform::backend::Presentation::desktop) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return run_program(args, mode);
}
