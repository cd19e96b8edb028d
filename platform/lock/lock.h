// The lock: `tolvane /s` as a small guard process that holds the screen and
// runs the saver as its child, and what a saver its guard started knows of it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lock/cover.h"
#include "lock/link.h"

namespace platform::lock {

// The saver program, run in each child: returns its exit status.
using Program = std::function<int()>;
// The status of a saver that locks by itself and cannot: the run ends with
// it instead of starting another saver. The status of /s when the cover
// cannot be had, too.
inline constexpr int kCannotLockStatus = 3;

// Holds the screen with `cover` and runs `program` in a child, again and
// again, until one says it may end and exits 0; then gives the screen back.
// Any other end of a child (a signal, a crash, a lost connection, a
// silence) leaves the screen held and starts a new one. Returns the exit
// status of /s. The process is made non-dumpable first.
int run_locked(Cover& cover, const Program& program);

// Whether this /s is the first copy for its display, which then holds the
// single-copy lock file; a second, where a live saver holds the screen (the
// file is held, and the display's mark owned, if it has one); or refused,
// with the reason, where the file is held by something that locks nothing
// and cannot be taken from it. It never takes a held file for a lock on the
// screen unless the display agrees.
enum class Copy { first, second, refused };
Copy count_copies(Cover& cover, const std::string& backend_name, std::string& why);

// A saver its guard started: its end of the link, the window to draw into
// (0: its own), and the hold after wrong passwords it goes on from.
struct Guarded {
    std::unique_ptr<GuardLink> link;
    unsigned long window = 0;
    Hold hold;
};
// Null in any process but a saver its guard started.
Guarded* guarded();
// What makes this process such a saver (or, with null, no longer one): the
// child does it at its start, before the program runs.
void set_guarded(Guarded* g);

}  // namespace platform::lock
