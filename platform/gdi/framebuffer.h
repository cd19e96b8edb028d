// The screen: one 32-bit framebuffer (0x00RRGGBB) that every window draws
// into, with what changed since the backend last showed it (the damage) and
// the rectangles drawn since the whole screen was last one solid colour.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/geometry.h"
#include "core/verify.h"

namespace platform {

// What changed on the screen since it was last shown. A backend shows the
// fills first, in their order, then copies the pixels of `pixels` from the
// framebuffer: the fills are rectangles that hold one colour now, except
// where a later fill or `pixels` covers them, so a server can be sent a fill
// request of a few bytes instead of the pixels.
struct Damage {
    struct Fill {
        Rect rect;
        uint32_t colour;
        friend bool operator==(const Fill&, const Fill&) = default;
    };
    std::vector<Fill> fills;
    Region pixels;

    bool empty() const { return fills.empty() && pixels.empty(); }
    // Every pixel that changed, however it is shown.
    Region region() const;
};

class Framebuffer {
public:
    Framebuffer() = default;
    Framebuffer(int width, int height, uint32_t fill = 0);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rect bounds() const { return {0, 0, m_width, m_height}; }
    uint32_t* row(int y) { return m_pixels.get() + static_cast<size_t>(y) * m_width; }
    const uint32_t* row(int y) const { return m_pixels.get() + static_cast<size_t>(y) * m_width; }
    uint32_t pixel(int x, int y) const {
        PLATFORM_VERIFY(bounds().contains({x, y}));
        return row(y)[x];
    }

    // Drawing code that wrote pixels itself reports where; the backend takes
    // the damage when it shows.
    void mark_drawn(const Rect& r);
    // Sets `area` (disjoint rectangles on the screen, as a clip is) to one
    // colour. Where the screen already has that colour nothing is written or
    // reported, so clearing a black screen with a few leaves on it costs the
    // leaves, not the screen.
    void fill(const Region& area, uint32_t colour);
    const Damage& dirty() const { return m_dirty; }
    Damage take_dirty();
    // `area` shown again as it stands (the server lost it): the unpainted
    // part as a fill of the background, the rest as pixels.
    Damage as_shown(const Region& area) const;

    // Every pixel outside painted() is background().
    uint32_t background() const { return m_background; }
    const Region& painted() const { return m_painted; }

private:
    void fill_rect(const Rect& r, uint32_t colour);
    void add_fill(const Rect& r, uint32_t colour);
    void bound_painted();

    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };

    int m_width = 0;
    int m_height = 0;
    // From calloc: a large screen starts as the system's zeroed pages, black
    // without a pass over them.
    std::unique_ptr<uint32_t[], Free> m_pixels;
    Damage m_dirty;
    uint32_t m_background = 0;
    Region m_painted;
};

// The screen of the running process; its size comes from the backend.
Framebuffer& screen();
// Gives the screen its size, all black and all to be shown as one black
// fill. USER calls it at start with the backend's screen size; a 0 x 0
// screen is valid and draws nothing. False, with the old screen kept, when
// there is no memory for the new one.
[[nodiscard]] bool init_screen(Size size);

}  // namespace platform
