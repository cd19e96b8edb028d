// Non-client areas: the frame and caption around the client area, what a
// point on them hits, and their drawing.
#pragma once

#include <windows.h>

#include "core/geometry.h"
#include "user/window.h"

namespace platform::user {

Rect client_from_window(const Window* w, const Rect& window_rect);  // same coordinates as the input
bool has_frame(const Window* w);
int hit_test(const Window* w, Point screen_pt);
void paint_nonclient(Window* w);  // sends WM_NCPAINT
void draw_nonclient(Window* w);  // DefWindowProc(WM_NCPAINT)
void erase_desktop(const Region& screen_region);

}  // namespace platform::user
