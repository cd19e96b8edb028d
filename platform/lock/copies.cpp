// Whether this `tolvane /s` is a second copy: the single-copy lock file says
// another process holds the screen, and the display says whether that is a
// live saver's guard.
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "kernel/instance.h"
#include "lock/lock.h"

namespace platform::lock {
namespace {

// A copy that has just taken the file covers and grabs before it marks the
// display; its grabs may take up to three seconds against another client's.
constexpr int kMarkWaitMs = 4000;
constexpr int kMarkLookMs = 50;

}  // namespace

Copy count_copies(Cover& cover, const std::string& backend_name, std::string& why) {
    const LockFile file = hold_lock_file(backend_name);
    if (!file.held_by_another) return Copy::first;
    std::optional<bool> marked = cover.marked_by_another();
    if (!marked) return Copy::second;
    for (int waited = 0; !*marked && waited < kMarkWaitMs; waited += kMarkLookMs) {
        usleep(kMarkLookMs * 1000);
        marked = cover.marked_by_another();
    }
    if (marked.value_or(false)) return Copy::second;
    if (!take_over_lock_file(file, why)) {
        why = file.path + " is held by a process that locks no screen of this display, and " + why;
        return Copy::refused;
    }
    std::fprintf(stderr, "tolvane: %s was held by a process that locks no screen of this display; took it over\n",
                 file.path.c_str());
    return Copy::first;
}

}  // namespace platform::lock
