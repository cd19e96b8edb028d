// Sending parts of the framebuffer to X windows with XPutImage, a band of
// rows at a time.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "core/geometry.h"

namespace platform {
class Framebuffer;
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

    // Sends rect `r` of the screen to `drawable` at (dst_x, dst_y).
    void send(Drawable drawable, GC gc, const Framebuffer& screen, const Rect& r, int dst_x, int dst_y);
    // Hands everything sent to the server without waiting for it to be
    // drawn; a server that falls behind holds the next frame back through
    // the socket.
    void finish();

private:
    Display* m_display;
    Visual* m_visual;
    int m_depth;
    std::vector<uint32_t> m_band;  // the rows of one request, packed
};

}  // namespace platform::x11
