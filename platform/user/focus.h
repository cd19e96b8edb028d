// Activation, the keyboard focus and the mouse capture, inside the program
// and as the desktop gives and takes the program's focus. Their state is
// focus.cpp's.
#pragma once

#include <windows.h>

#include "user/window.h"

namespace platform::user {

HWND active_window();
HWND focus_window();
HWND capture_window();

bool activate(Window* w, WORD how);  // false when the old window refused
// `leaving` (the active window) is being hidden or destroyed: its owner, or
// else the topmost other window that can be, becomes active.
void activate_next_after(Window* leaving);
void window_disabled(Window* w);
void app_activated(bool active);
void focus_lost_with(Window* w);  // w and its children are going away or hidden
void activate_neighbour(bool next);
// The window is freed: no capture or remembered activation points at it.
void forget_focus_of(HWND hwnd);
void reset_focus();  // nothing active, focused or captured (a new start)

}  // namespace platform::user
