// The mouse cursor: where it is on the screen, its shape and its display
// count. Its state is cursor.cpp's.
#pragma once

#include <windows.h>

#include "backend/backend.h"
#include "core/geometry.h"
#include "user/window.h"

namespace platform::user {

Point cursor_position();
void set_cursor_position(Point p);  // where the pointer now is, as input reports it
void default_set_cursor(Window* w, WORD hit);
HCURSOR arrow_cursor();
// The arrow, shown, at the backend's pointer (a new start).
void reset_cursor(backend::Backend& b);

}  // namespace platform::user
