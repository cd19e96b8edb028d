// Timers: the timer table is timer.cpp's; the queue asks it for the next
// deadline and the due tick.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace platform::user {

// The earliest deadline of the timers a GetMessage with this filter takes,
// passed or not; nothing when there is none.
std::optional<uint64_t> next_timer_deadline(HWND filter, UINT first, UINT last);
// The due timer tick that matches the filter; removes it when `remove`.
bool take_timer(MSG& msg, HWND filter, UINT first, UINT last, bool remove);
TIMERPROC timer_proc(HWND hwnd, UINT id);
void kill_timers_of(HWND hwnd);
void reset_timers();  // no timers (a new start)

}  // namespace platform::user
