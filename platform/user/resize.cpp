// A change of the screen's size (a monitor added, the host window of a
// display mode resized): the screen is made again at the new size, and
// every window and DC follows it.
#include <cstdio>

#include "gdi/framebuffer.h"
#include "user/nonclient.h"
#include "user/paint.h"
#include "user/window.h"

namespace platform::user {

// A window that covered the old screen covers the new one, and everything
// is drawn again, since the new screen starts black.
void screen_resized(Size size) {
    const Rect old_screen = screen().bounds();
    if (!init_screen(size)) {
        std::fprintf(stderr, "tolvane: no memory for a %dx%d screen; it stays %dx%d\n", size.width, size.height,
                     old_screen.width(), old_screen.height());
        return;
    }
    desktop()->rect = screen().bounds();
    for (Window* w : top_levels())
        if (window_rect_screen(w) == old_screen)
            SetWindowPos(w->hwnd(), 0, 0, 0, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
    for (Window* w : all_windows()) {
        if (!is_visible(w)) continue;
        invalidate(w, visible_region(w, true), true);
        if (!w->is_child()) paint_nonclient(w);
    }
    desktop()->update = Region(screen().bounds());
    update_screen_dcs();
}

}  // namespace platform::user
