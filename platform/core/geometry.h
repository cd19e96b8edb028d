// Points, sizes and rectangles inside the platform: plain ints, half-open
// rectangles (right and bottom excluded), as the API's RECT is.
#pragma once

#include <algorithm>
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
// what changed on the screen.
class Region {
public:
    Region() = default;
    explicit Region(const Rect& r) { add(r); }

    bool empty() const { return m_rects.empty(); }
    const std::vector<Rect>& rects() const { return m_rects; }
    Rect bounds() const;
    bool contains(Point p) const;

    void add(const Rect& r);        // union with r
    void subtract(const Rect& r);   // remove r
    void intersect(const Rect& r);  // keep only what lies in r
    void offset(int dx, int dy);
    void clear() { m_rects.clear(); }

private:
    std::vector<Rect> m_rects;
};

}  // namespace platform
