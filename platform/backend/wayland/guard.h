// The guard of a Wayland lock: the compositor keeps the session locked when
// the saver that locked it dies, so the guard holds no connection of its
// own. It runs the saver program as its child and starts it again, for as
// long as it takes, until one ends having unlocked the session; each new
// saver takes the abandoned lock over.
#pragma once

namespace platform::wayland {

// The saver's end of its guard's socket, in a saver the guard started.
inline constexpr const char* kGuardFdVariable = "TOLVANE_WAYLAND_GUARD_FD";
// The saver beats about this often; the guard takes a longer silence for a
// hung or stopped saver, kills it and starts another.
inline constexpr int kHeartbeatMs = 2000;
inline constexpr int kSilenceMs = 5000;

// What a saver tells its guard, one byte a packet.
enum GuardWord : char { heartbeat = 'b', locked_word = 'l', unlocked_word = 'u' };

// Runs the guard for `tolvane /s` (this binary, with `argv`); returns the
// exit status.
int run_guard(char** argv);

}  // namespace platform::wayland
