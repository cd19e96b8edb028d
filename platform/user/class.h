// Window classes and the atom table: what RegisterClass fills, looked up by
// name with the letter case ignored. The table is class.cpp's.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace platform::user {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbWndExtra = 0;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
};

std::shared_ptr<WindowClass> find_class(const char* name);

// The atom of `name` (letter case ignored), added when `add`; 0 when it is
// not there or the table is full. Class names and registered message names
// share the table, as on Windows: both are numbered from 0xC000 by their
// place in it.
ATOM find_atom(const char* name, bool add);

// No classes and no atoms (a new start).
void reset_classes();

}  // namespace platform::user
