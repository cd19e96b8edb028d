// The outputs laid out as one screen, and our desktop windows kept apart on it.
#include "backend/wayland/layout.h"

#include <algorithm>
#include <climits>

namespace platform::wayland {

ScreenLayout lay_out_outputs(const std::vector<Rect>& logical) {
    Rect bounds;
    for (const Rect& r : logical) bounds = bounds.unite(r);
    ScreenLayout out;
    out.origin = {bounds.left, bounds.top};
    out.size = {bounds.width(), bounds.height()};
    // An empty output still gets its entry, since relayout() pairs shown[i] with m_outputs[i].
    // With 1920-wide outputs at x -1920 and 0, the origin is -1920 and the parts start at 0 and
    // 1920.
    for (const Rect& r : logical) out.shown.push_back(r.empty() ? Rect{} : r.offset(-bounds.left, -bounds.top));
    return out;
}

std::optional<Point> place_apart(const Rect& current, const std::vector<Rect>& others, Size screen) {
    const Rect whole = Rect::from_size(0, 0, screen.width, screen.height);
    auto fits = [&](const Rect& r) {
        if (r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom) return false;
        for (const Rect& o : others)
            if (!r.intersect(o).empty()) return false;
        return true;
    };
    // `others` must leave out the window itself, or its own rectangle would count as an overlap.
    if (fits(current)) return std::nullopt;
    // With one other window of 1000x800 at the top-left, a 500x400 one fails at (0, 0) and gets
    // (1000, 0).
    std::vector<int> xs{0}, ys{0};
    for (const Rect& o : others) xs.push_back(o.right), ys.push_back(o.bottom);
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (int y : ys)
        for (int x : xs)
            if (fits(Rect::from_size(x, y, current.width(), current.height()))) return Point{x, y};
    // The lowest bottom edge clears every other window, though the place may reach past the
    // screen.
    int below = 0;
    for (const Rect& o : others) below = std::max(below, o.bottom);
    return Point{0, below};
}

}  // namespace platform::wayland
