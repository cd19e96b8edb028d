// The screen: one 32-bit framebuffer (0x00RRGGBB) that every window draws
// into, with the rectangles changed since the backend last showed them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/verify.h"

namespace platform {

class Framebuffer {
public:
    Framebuffer() = default;
    Framebuffer(int width, int height, uint32_t fill = 0);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rect bounds() const { return {0, 0, m_width, m_height}; }
    uint32_t* row(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    const uint32_t* row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    uint32_t pixel(int x, int y) const {
        PLATFORM_VERIFY(bounds().contains({x, y}));
        return row(y)[x];
    }

    // Drawing code reports what it touched; the backend takes it when it shows.
    void mark_dirty(const Rect& r) { m_dirty.add(r.intersect(bounds())); }
    const Region& dirty() const { return m_dirty; }
    Region take_dirty();

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
    Region m_dirty;
};

// The screen of the running process; its size comes from the backend.
Framebuffer& screen();
// Gives the screen its size, all black and all dirty. USER calls it at start
// with the backend's screen size; a 0 x 0 screen is valid and draws nothing.
void init_screen(Size size);

}  // namespace platform
