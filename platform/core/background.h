// --background: a locker that returns once the session is locked, for an
// idle daemon's hook before sleep, while the lock goes on in a process of
// its own.
#pragma once

namespace platform {

// Hands a run's processes the socket on which the one that holds the lock
// says so.
inline constexpr const char* kLockedFdVariable = "TOLVANE_LOCKED_FD";

// In the calling process: the run goes on in a child, in a session of its
// own, and this returns there. The caller waits, and exits 0 once the run
// says the session is locked, or with the run's own status if it ends
// first. False, with errno, when there is no child.
bool go_to_background();

// The run says the session is now locked; only the first word counts, and
// without a caller waiting this does nothing.
void tell_locked();

}  // namespace platform
