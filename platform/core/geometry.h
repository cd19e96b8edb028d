// Points, sizes and rectangles inside the platform: plain ints, half-open
// rectangles (right and bottom excluded), as the API's RECT is.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace platform {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static Rect from_size(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect intersect(const Rect& o) const {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        return r.empty() ? Rect{} : r;
    }
    // The smallest rectangle holding both; an empty side does not count.
    Rect unite(const Rect& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A set of pixels as non-overlapping rectangles: what a window may draw on,
// what changed on the screen. A region of a few rectangles (a window's
// clip, the damage of a tick) is held in place: making or copying one
// allocates nothing.
class Region {
public:
    Region() = default;
    explicit Region(const Rect& r) { add(r); }
    Region(const Region&) = default;
    Region& operator=(const Region&) = default;
    // A region moved from is left empty.
    Region(Region&& o) noexcept : m_in_place(o.m_in_place), m_more(std::move(o.m_more)), m_size(o.m_size) { o.clear(); }
    Region& operator=(Region&& o) noexcept {
        if (&o == this) return *this;
        m_in_place = o.m_in_place;
        m_more = std::move(o.m_more);
        m_size = o.m_size;
        o.clear();
        return *this;
    }

    bool empty() const { return m_size == 0; }
    std::span<const Rect> rects() const { return {data(), m_size}; }
    Rect bounds() const;
    bool contains(Point p) const;

    void add(const Rect& r);        // union with r
    void subtract(const Rect& r);   // remove r
    void intersect(const Rect& r);  // keep only what lies in r
    void offset(int dx, int dy);
    void clear() {
        m_more.clear();
        m_size = 0;
    }

private:
    static constexpr size_t kInPlace = 4;

    Rect* data() { return m_size > kInPlace ? m_more.data() : m_in_place.data(); }
    const Rect* data() const { return m_size > kInPlace ? m_more.data() : m_in_place.data(); }
    void push(const Rect& r);
    void split_outside(const Rect& r, const Rect& cut);

    // Up to kInPlace rectangles live in m_in_place; past that, all of them
    // in m_more, which is otherwise empty.
    std::array<Rect, kInPlace> m_in_place{};
    std::vector<Rect> m_more;
    size_t m_size = 0;
};

}  // namespace platform
