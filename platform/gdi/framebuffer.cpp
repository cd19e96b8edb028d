// The process's screen, its damage bookkeeping and the painted region that
// lets a fill with the screen's own colour skip what has it.
#include "gdi/framebuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace platform {

Framebuffer::Framebuffer(int width, int height, uint32_t fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<uint32_t*>(std::calloc(static_cast<size_t>(m_width) * m_height + 1, sizeof(uint32_t)))),
      m_background(fill) {
    if (!m_pixels) throw std::bad_alloc();
    if (fill) fill_rect(bounds(), fill);
    else add_fill(bounds(), 0);  // calloc's zeroed pages are black already: no pass over them
}

namespace {
// A pile of 15 leaves is some 25 rectangles, rarely more than 60; a pile of
// thousands would cost more to track than to refill (or to show as fills).
constexpr size_t kMaxPaintedRects = 128;
}  // namespace

Region Damage::region() const {
    Region all = pixels;
    for (const Fill& f : fills) all.add(f.rect);
    return all;
}

// Painted may hold more than was drawn (it is refilled, never shown as such),
// so many scattered rectangles become the one that bounds them.
void Framebuffer::bound_painted() {
    if (m_painted.rects().size() > kMaxPaintedRects) m_painted = Region(m_painted.bounds());
}

void Framebuffer::mark_drawn(const Rect& r) {
    Rect on_screen = r.intersect(bounds());
    m_dirty.pixels.add(on_screen);
    m_painted.add(on_screen);
    bound_painted();
}

void Framebuffer::fill_rect(const Rect& r, uint32_t colour) {
    if (r.empty()) return;
    add_fill(r, colour);
    const size_t n = static_cast<size_t>(r.width());
    // Black, the clear of every pile, is the C library's memset, the
    // fastest store this processor has.
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* p = row(y) + r.left;
        if (colour == 0) std::memset(p, 0, n * sizeof *p);
        else std::fill_n(p, n, colour);
    }
}

// What a fill covers is shown as the fill, not as the pixels drawn there
// before; a fill wholly under this one is not shown at all.
void Framebuffer::add_fill(const Rect& r, uint32_t colour) {
    if (r.empty()) return;
    m_dirty.pixels.subtract(r);
    std::erase_if(m_dirty.fills, [&](const Damage::Fill& f) { return f.rect.intersect(r) == f.rect; });
    if (m_dirty.fills.size() >= kMaxPaintedRects) {
        // Shown as pixels instead, which are copied last and always right.
        m_dirty.pixels.add(m_dirty.fills.front().rect);
        m_dirty.fills.erase(m_dirty.fills.begin());
    }
    m_dirty.fills.push_back({r, colour});
}

void Framebuffer::fill(const Region& area, uint32_t colour) {
    int64_t covered = 0;
    for (const Rect& a : area.rects()) {
        PLATFORM_VERIFY(a.intersect(bounds()) == a);
        covered += int64_t{a.width()} * a.height();
    }
    const bool whole = covered > 0 && covered == int64_t{m_width} * m_height;
    if (colour == m_background) {
        for (const Rect& p : m_painted.rects())
            for (const Rect& a : area.rects()) fill_rect(p.intersect(a), colour);
        if (whole) {
            m_painted.clear();
        } else {
            for (const Rect& a : area.rects()) m_painted.subtract(a);
            bound_painted();
        }
        return;
    }
    for (const Rect& a : area.rects()) fill_rect(a, colour);
    if (whole) {
        m_background = colour;
        m_painted.clear();
    } else {
        for (const Rect& a : area.rects()) m_painted.add(a);
        bound_painted();
    }
}

Damage Framebuffer::take_dirty() { return std::exchange(m_dirty, Damage{}); }

Damage Framebuffer::as_shown(const Region& area) const {
    Damage d;
    for (const Rect& a : area.rects())
        if (Rect r = a.intersect(bounds()); !r.empty()) d.fills.push_back({r, m_background});
    for (const Rect& p : m_painted.rects())
        for (const Rect& a : area.rects()) d.pixels.add(p.intersect(a));
    return d;
}

Framebuffer& screen() {
    static Framebuffer framebuffer;
    return framebuffer;
}

bool init_screen(Size size) {
    try {
        screen() = Framebuffer(size.width, size.height);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace platform
