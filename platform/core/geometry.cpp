// Region arithmetic on lists of disjoint rectangles. The lists stay short
// (a few windows, a few dirty leaves), so plain splitting is enough.
#include "geometry.h"

namespace platform {

void Region::push(const Rect& r) {
    if (m_size < kInPlace) {
        m_in_place[m_size++] = r;
        return;
    }
    if (m_size == kInPlace) m_more.assign(m_in_place.begin(), m_in_place.end());
    m_more.push_back(r);
    ++m_size;
}

// Adds the parts of r that lie outside cut (at most four bands).
void Region::split_outside(const Rect& r, const Rect& cut) {
    Rect c = r.intersect(cut);
    if (c.empty()) {
        push(r);
        return;
    }
    if (r.top < c.top) push({r.left, r.top, r.right, c.top});
    if (c.bottom < r.bottom) push({r.left, c.bottom, r.right, r.bottom});
    if (r.left < c.left) push({r.left, c.top, c.left, c.bottom});
    if (c.right < r.right) push({c.right, c.top, r.right, c.bottom});
}

Rect Region::bounds() const {
    Rect b;
    for (const Rect& r : rects()) b = b.unite(r);
    return b;
}

bool Region::contains(Point p) const {
    return std::ranges::any_of(rects(), [p](const Rect& r) { return r.contains(p); });
}

void Region::add(const Rect& r) {
    if (r.empty()) return;
    // Keep the rectangles disjoint: add only the parts of r not yet covered.
    // Most additions meet nothing, or lie within one rectangle already held.
    const std::span<const Rect> have = rects();
    auto first = std::ranges::find_if(have, [&r](const Rect& h) { return !h.intersect(r).empty(); });
    if (first == have.end()) {
        push(r);
        return;
    }
    if (first->intersect(r) == r) return;
    Region pieces(r);
    for (auto h = first; h != have.end() && !pieces.empty(); ++h) {
        Region next;
        for (const Rect& p : pieces.rects()) next.split_outside(p, *h);
        pieces = std::move(next);
    }
    for (const Rect& p : pieces.rects()) push(p);
}

void Region::subtract(const Rect& r) {
    if (r.empty()) return;
    Region next;
    for (const Rect& have : rects()) next.split_outside(have, r);
    *this = std::move(next);
}

void Region::intersect(const Rect& r) {
    Region next;
    for (const Rect& have : rects()) {
        Rect c = have.intersect(r);
        if (!c.empty()) next.push(c);
    }
    *this = std::move(next);
}

void Region::offset(int dx, int dy) {
    for (Rect& r : std::span<Rect>(data(), m_size)) r = r.offset(dx, dy);
}

}  // namespace platform
