// The help engine's file side, for WinHelp and its tests.
#pragma once

#include <windows.h>

#include <string>

namespace platform::user {

// Where a help file name leads: a bare name is looked for in the Windows
// directory, then in the program's installed data. Empty when not found.
std::string find_help_file(const std::string& name);

// The help window while it is up, else 0.
HWND help_window();

}  // namespace platform::user
