// The seam between USER and GDI for device contexts that draw on the screen:
// USER owns windows and their visible regions, GDI owns the DCs that paint them.
#pragma once

#include <windows.h>

#include "core/geometry.h"

namespace platform::gdi {

// A DC drawing on the screen: logical (0,0) is `origin` in screen coordinates;
// drawing is clipped to `clip` (screen coordinates). Returns 0 when the handle
// table is full.
HDC create_screen_dc(Point origin, const Region& clip);
// USER moves and clips it again after every change of the window tree (a
// move, a show or hide, a change of z-order); a handle that is not a screen
// DC is ignored.
void set_screen_dc(HDC hdc, Point origin, const Region& clip);
// False when `hdc` is not a screen DC.
bool delete_screen_dc(HDC hdc);

}  // namespace platform::gdi
