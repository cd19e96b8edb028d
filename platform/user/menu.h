// The system menu's side that the dialog manager needs.
#pragma once

#include <windows.h>

namespace platform::user {

// Drops the window's own copy of the system menu (it is going away).
void forget_system_menu(HWND hwnd);

}  // namespace platform::user
