// Bringing a surface's buffer up to date from the screen: only what is
// stale, from the surface's part of the screen, black off the screen.
#include "backend/wayland/buffers.h"

#include <gtest/gtest.h>

#include <vector>

#include "gdi/framebuffer.h"

namespace {

using platform::Framebuffer;
using platform::Rect;
using platform::Region;
using platform::Size;

constexpr uint32_t kPoison = 0xDEADBEEF;

// An 8 x 8 screen whose every pixel is its own: 0x00YY00XX.
Framebuffer numbered_screen() {
    Framebuffer fb(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) fb.row(y)[x] = static_cast<uint32_t>(y << 16 | x);
    fb.mark_drawn(fb.bounds());
    return fb;
}

// What the buffer must hold at (x, y): the screen's pixel where the stale
// region asks for it, black where that is off the screen, else untouched.
void expect_buffer(const std::vector<uint32_t>& buffer, Size size, platform::Point origin, const Region& stale,
                   const Framebuffer& screen, bool black_screen = false) {
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const int sx = x + origin.x, sy = y + origin.y;
            uint32_t want = kPoison;
            if (stale.contains({x, y}))
                want = screen.bounds().contains({sx, sy}) && !black_screen ? screen.pixel(sx, sy) : 0;
            ASSERT_EQ(buffer[static_cast<size_t>(y) * size.width + x], want) << "at " << x << "," << y;
        }
}

TEST(WaylandBuffers, OnlyTheStalePartIsCopiedFromTheSurfacesPartOfTheScreen) {
    const Framebuffer screen = numbered_screen();
    const Size size{4, 8};
    const platform::Point origin{4, 0};  // the right half of the screen
    std::vector<uint32_t> buffer(32, kPoison);
    Region stale(Rect{1, 1, 3, 3});
    stale.add(Rect{0, 6, 4, 7});
    platform::wayland::copy_from_screen(screen, origin, buffer.data(), size, stale, false);
    expect_buffer(buffer, size, origin, stale, screen);
}

TEST(WaylandBuffers, WhatLiesOffTheScreenIsBlack) {
    const Framebuffer screen = numbered_screen();
    const Size size{6, 6};
    const platform::Point origin{5, 4};  // overhangs the screen right and below
    std::vector<uint32_t> buffer(36, kPoison);
    const Region stale(Rect{0, 0, 6, 6});
    platform::wayland::copy_from_screen(screen, origin, buffer.data(), size, stale, false);
    expect_buffer(buffer, size, origin, stale, screen);
}

TEST(WaylandBuffers, ABlackBufferTakesOnlyThePaintedPart) {
    Framebuffer screen(8, 8);
    screen.fill(Region(Rect{2, 2, 4, 4}), 0x00FF00);
    std::vector<uint32_t> buffer(64, kPoison);
    platform::wayland::copy_from_screen(screen, {0, 0}, buffer.data(), {8, 8}, Region(screen.bounds()), true);
    // The painted square is copied; the black around it is left as the
    // buffer has it (here the poison, which stands for its black).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool painted = x >= 2 && x < 4 && y >= 2 && y < 4;
            ASSERT_EQ(buffer[y * 8 + x], painted ? 0x00FF00u : kPoison) << "at " << x << "," << y;
        }
}

}  // namespace

namespace {

// A buffer left unused for many ticks keeps a small stale region that still
// covers every change.
TEST(WaylandBuffers, AStaleRegionStaysSmallAndCoversEveryChange) {
    Region stale;
    std::vector<Rect> changes;
    for (int i = 0; i < 200; ++i) {
        const Rect r = Rect::from_size((i * 37) % 500, (i * 53) % 400, 3, 3);  // disjoint, scattered
        changes.push_back(r);
        platform::wayland::add_stale(stale, Region(r));
        ASSERT_LE(stale.rects().size(), 33u) << "after " << i + 1 << " changes";
    }
    for (const Rect& r : changes)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) ASSERT_TRUE(stale.contains({x, y})) << "lost " << x << "," << y;
}

}  // namespace
