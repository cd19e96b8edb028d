// Painting: visible and update regions, what a change of the window tree
// uncovers, and the screen DCs handed out (the DC table is paint.cpp's).
// resize.cpp handles a change of the screen's size.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "core/geometry.h"
#include "user/window.h"

namespace platform::user {

// Records what is visible before a change of the window tree; finish() then
// invalidates (with erase) every part that the change uncovered.
class ExposeTracker {
public:
    ExposeTracker();
    void repaint_whole(const Window* w) { m_whole.push_back(w); }
    void finish();

private:
    std::vector<std::pair<HWND, Region>> m_before;
    std::vector<const Window*> m_whole;
    Region m_desktop_before;
};

Region visible_region(const Window* w, bool client);  // screen coordinates
void invalidate(Window* w, const Region& screen_region, bool erase);
// Erases what of the desktop's update region is visible.
void paint_desktop();

void release_window_dcs(HWND hwnd);
void update_screen_dcs();  // after the window tree changed: every DC's origin and clip again
void reset_dcs();  // forgets every DC handed out (a new start)

// The screen changed size: a window that covered it covers the new one, and
// everything is drawn again.
void screen_resized(Size size);

}  // namespace platform::user
