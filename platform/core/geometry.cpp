// Region arithmetic on lists of disjoint rectangles. The lists stay short
// (a few windows, a few dirty leaves), so plain splitting is enough.
#include "geometry.h"

namespace platform {

namespace {

// Appends the parts of r that lie outside cut (at most four bands).
void split_outside(const Rect& r, const Rect& cut, std::vector<Rect>& out) {
    Rect c = r.intersect(cut);
    if (c.empty()) {
        out.push_back(r);
        return;
    }
    if (r.top < c.top) out.push_back({r.left, r.top, r.right, c.top});
    if (c.bottom < r.bottom) out.push_back({r.left, c.bottom, r.right, r.bottom});
    if (r.left < c.left) out.push_back({r.left, c.top, c.left, c.bottom});
    if (c.right < r.right) out.push_back({c.right, c.top, r.right, c.bottom});
}

}  // namespace

Rect Region::bounds() const {
    Rect b;
    for (const Rect& r : m_rects) b = b.unite(r);
    return b;
}

bool Region::contains(Point p) const {
    return std::any_of(m_rects.begin(), m_rects.end(), [p](const Rect& r) { return r.contains(p); });
}

void Region::add(const Rect& r) {
    if (r.empty()) return;
    // Keep the rectangles disjoint: add only the parts of r not yet covered.
    // Most additions meet nothing, or lie within one rectangle already held.
    auto meets = [&r](const Rect& have) { return !have.intersect(r).empty(); };
    auto first = std::find_if(m_rects.begin(), m_rects.end(), meets);
    if (first == m_rects.end()) {
        m_rects.push_back(r);
        return;
    }
    if (first->intersect(r) == r) return;
    std::vector<Rect> pieces{r}, next;
    for (auto have = first; have != m_rects.end() && !pieces.empty(); ++have) {
        next.clear();
        for (const Rect& p : pieces) split_outside(p, *have, next);
        pieces.swap(next);
    }
    m_rects.insert(m_rects.end(), pieces.begin(), pieces.end());
}

void Region::subtract(const Rect& r) {
    if (r.empty()) return;
    std::vector<Rect> next;
    for (const Rect& have : m_rects) split_outside(have, r, next);
    m_rects.swap(next);
}

void Region::intersect(const Rect& r) {
    std::vector<Rect> next;
    for (const Rect& have : m_rects) {
        Rect c = have.intersect(r);
        if (!c.empty()) next.push_back(c);
    }
    m_rects.swap(next);
}

void Region::offset(int dx, int dy) {
    for (Rect& r : m_rects) r = r.offset(dx, dy);
}

}  // namespace platform
