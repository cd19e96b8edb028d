// Showing the framebuffer's damage in X windows: fills as fill requests,
// pixels with XPutImage straight from the framebuffer's rows.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"

namespace platform {
class Framebuffer;
struct Damage;
}

namespace platform::x11 {

// True when the visual takes the framebuffer's 0x00RRGGBB words unchanged:
// TrueColor, depth 24 or 32, 8 bits per channel, 32 bits per pixel.
bool visual_matches_framebuffer(Display* display, const Visual* visual, int depth);

class ImageSender {
public:
    ImageSender(Display* display, Visual* visual, int depth);
    ImageSender(const ImageSender&) = delete;
    ImageSender& operator=(const ImageSender&) = delete;

    // Shows in `drawable`, which shows rectangle `shown` of the screen, what
    // of `damage` falls in it. While `black` (the drawable is all black),
    // black fills are left out; drawing anything else ends it.
    void show(Drawable drawable, GC gc, const Framebuffer& screen, const Damage& damage, const Rect& shown,
              bool& black);
private:
    // Sends rect `r` of the screen to `drawable` at (dst_x, dst_y).
    void send(Drawable drawable, GC gc, const Framebuffer& screen, const Rect& r, int dst_x, int dst_y);
    // The image over all of the screen's rows, made again only when the
    // screen is another; null when Xlib takes no image of it.
    XImage* image_of(const Framebuffer& screen);

    Display* m_display;
    Visual* m_visual;
    int m_depth;
    std::vector<XRectangle> m_fills;  // one fill request's rectangles
    std::optional<uint32_t> m_foreground;  // the GC's, once we set it
    XImage m_image{};
    const uint32_t* m_image_pixels = nullptr;  // what m_image is over, while it is good
    bool m_told_no_image = false;  // a failed image is said once
};

}  // namespace platform::x11
