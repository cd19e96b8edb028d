// The framebuffer's pixels reach the server without a conversion pass or a
// copy of our own: an image over the framebuffer's rows lets Xlib pack a
// changed rectangle into its request as it writes it, a band of at most a
// megabyte at a time, one request and one write for a leaf. (A shared-memory
// segment would hold a second screen in memory.) The image is a header only,
// kept from frame to frame: a frame allocates nothing.
#include "backend/x11/image.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "gdi/framebuffer.h"

namespace platform::x11 {

bool visual_matches_framebuffer(Display* display, const Visual* visual, int depth) {
    if (visual->c_class != TrueColor || (depth != 24 && depth != 32)) return false;
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
    XFree(formats);
    return found;
}

namespace {
constexpr int kBandPixels = 1 << 18;
}

ImageSender::ImageSender(Display* display, Visual* visual, int depth)
    : m_display(display), m_visual(visual), m_depth(depth) {}

// Fills of one colour in a row go out as one request; the order of the
// fills is kept, since a later one may cover an earlier one.
void ImageSender::show(Drawable drawable, GC gc, const Framebuffer& screen, const Damage& damage, const Rect& shown,
                       bool& black) {
    const Rect visible = shown.intersect(screen.bounds());
    auto flush_fills = [&] {
        if (m_fills.empty()) return;
        XFillRectangles(m_display, drawable, gc, m_fills.data(), static_cast<int>(m_fills.size()));
        m_fills.clear();
    };
    for (const Damage::Fill& f : damage.fills) {
        const Rect part = f.rect.intersect(visible);
        if (part.empty() || (black && f.colour == 0)) continue;
        black = false;
        if (m_foreground != f.colour) {
            flush_fills();
            XSetForeground(m_display, gc, f.colour);  // the visual takes 0x00RRGGBB as it is
            m_foreground = f.colour;
        }
        m_fills.push_back({static_cast<short>(part.left - shown.left), static_cast<short>(part.top - shown.top),
                           static_cast<unsigned short>(part.width()), static_cast<unsigned short>(part.height())});
    }
    flush_fills();
    for (const Rect& r : damage.pixels.rects()) {
        const Rect part = r.intersect(visible);
        if (part.empty()) continue;
        black = false;
        send(drawable, gc, screen, part, part.left - shown.left, part.top - shown.top);
    }
}

XImage* ImageSender::image_of(const Framebuffer& screen) {
    const uint32_t* pixels = screen.row(0);
    if (m_image_pixels == pixels && m_image.width == screen.width() && m_image.height == screen.height())
        return &m_image;
    m_image = XImage{};
    m_image.width = screen.width();
    m_image.height = screen.height();
    m_image.format = ZPixmap;
    m_image.data = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels));  // Xlib only reads it
    m_image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    m_image.bitmap_unit = 32;
    m_image.bitmap_bit_order = m_image.byte_order;
    m_image.bitmap_pad = 32;
    m_image.depth = m_depth;
    m_image.bytes_per_line = screen.width() * 4;
    m_image.bits_per_pixel = 32;
    m_image.red_mask = m_visual->red_mask;
    m_image.green_mask = m_visual->green_mask;
    m_image.blue_mask = m_visual->blue_mask;
    m_image_pixels = XInitImage(&m_image) ? pixels : nullptr;
    return m_image_pixels ? &m_image : nullptr;
}

void ImageSender::send(Drawable drawable, GC gc, const Framebuffer& screen, const Rect& r, int dst_x, int dst_y) {
    if (r.empty()) return;
    XImage* image = image_of(screen);
    if (!image) {
        // The pixels stay in the framebuffer; an expose of that part shows them again.
        if (!m_told_no_image)
            std::fprintf(stderr, "tolvane: no image of %dx%d pixels could be made; frames are not shown\n",
                         screen.width(), screen.height());
        m_told_no_image = true;
        return;
    }
    const int width = r.width();
    // Bands bound the scratch buffer Xlib packs a request in.
    const int rows = std::max(1, kBandPixels / width);
    for (int top = r.top; top < r.bottom; top += rows) {
        const int n = std::min(rows, r.bottom - top);
        XPutImage(m_display, drawable, gc, image, r.left, top, dst_x, dst_y + (top - r.top), width, n);
    }
}

}  // namespace platform::x11
