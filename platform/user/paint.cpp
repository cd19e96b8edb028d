// Painting: visible regions, update regions and the DCs windows draw with.
// There is no backing store: whatever a change of the window tree uncovers
// is invalidated, with erase, in the windows that now show there.
#include "backend/backend.h"
#include "core/api_rect.h"
#include "gdi/dc.h"
#include "gdi/framebuffer.h"
#include "user/paint.h"

#include <optional>

#include "user/input.h"
#include "user/nonclient.h"
#include "user/queue.h"

namespace platform::user {

namespace {
// The screen DCs handed out and not yet released; each one's view of the
// screen follows its window through every change of the window tree.
struct ScreenDC {
    HDC hdc;
    HWND hwnd;
    bool whole_window;  // GetWindowDC: the frame too
    std::optional<Region> paint;  // BeginPaint: what may be painted, in the DC's coordinates
};

std::vector<ScreenDC>& dcs() {
    static std::vector<ScreenDC> table;
    return table;
}

// Works out which screen pixels each window may draw on, records what needs redrawing and keeps
// open DCs in step. Update regions are held in screen coordinates; invalidate adds to them, and
// BeginPaint empties them into a DC clipped to that area. An ExposeTracker records the visible
// regions before a change of the window tree, and its finish, called after the change, invalidates
// what was uncovered. DCs handed out are listed in the shared state, so update_screen_dcs can move
// and clip them again.
void subtract(Region& from, const Region& what) {
    for (const Rect& r : what.rects()) from.subtract(r);
}

// Region is cut by one rectangle at a time, so `a` is cut by each rectangle of `b` and the pieces
// gathered. If either is empty, so is the result.
Region intersection(const Region& a, const Region& b) {
    Region out;
    for (const Rect& r : b.rects()) {
        Region piece = a;
        piece.intersect(r);
        for (const Rect& p : piece.rects()) out.add(p);
    }
    return out;
}

Region desktop_visible() {
    Region r(screen().bounds());
    for (Window* t : top_levels())
        if (t->style & WS_VISIBLE) r.subtract(t->rect);
    return r;
}

}  // namespace

// A transparent child (a group box) is drawn over what lies under it, so it
// hides neither its siblings nor its parent.
static bool hides_others(const Window* w) { return (w->style & WS_VISIBLE) && !(w->exstyle & WS_EX_TRANSPARENT); }

// Starts from the window's own rectangle, clips it to the screen and to each ancestor's client
// area, then takes out whatever lies in front. A hidden window gets an empty region.
Region visible_region(const Window* w, bool client) {
    if (!is_visible(w)) return {};
    Rect own = client ? client_rect_screen(w) : window_rect_screen(w);
    Region region(own.intersect(screen().bounds()));
    for (const Window* p = w->parent; p && !p->is_desktop(); p = p->parent) region.intersect(client_rect_screen(p));
    // Children are listed front to back, so only siblings before `a` cover it: with A, B, C,
    // window B loses only A's area. The walk goes up the tree because whatever covers a parent
    // covers its children too.
    for (const Window* a = w; a->parent; a = a->parent) {
        for (const Window* sibling : a->parent->children) {
            if (sibling == a) break;
            if (hides_others(sibling)) region.subtract(window_rect_screen(sibling));
        }
    }
    Rect client_area = client_rect_screen(w);
    // Clipping to the client area stops a child that overhangs it from cutting into its parent's
    // frame.
    for (const Window* c : w->children)
        if (hides_others(c)) region.subtract(window_rect_screen(c).intersect(client_area));
    return region;
}

// Hidden parts are dropped here; they are invalidated when a later change uncovers them. The erase
// flag is only ever set, so a later call without erase does not cancel an earlier request.
void invalidate(Window* w, const Region& screen_region, bool erase) {
    Region part = intersection(visible_region(w, true), screen_region);
    if (part.empty()) return;
    for (const Rect& r : part.rects()) w->update.add(r);
    if (erase) w->erase_pending = true;
}

// Must be constructed before the tree changes. It keeps handles, not pointers, because a window
// may be destroyed before finish runs.
ExposeTracker::ExposeTracker() {
    for (Window* w : all_windows()) m_before.emplace_back(w->hwnd(), visible_region(w, false));
    m_desktop_before = desktop_visible();
}

void ExposeTracker::finish() {
    for (auto& [hwnd, before] : m_before) {
        Window* w = find_window(hwnd);
        if (!w) continue;
        Region now = visible_region(w, false);
        bool whole = false;
        // A window listed in m_whole, or with an ancestor there, has all its visible area redrawn,
        // not just the new part.
        for (const Window* x = w; x && !x->is_desktop(); x = x->parent)
            whole = whole || std::find(m_whole.begin(), m_whole.end(), x) != m_whole.end();
        // A window visible from 0 to 100 before and 0 to 150 now keeps only 100 to 150 to redraw.
        if (!whole) subtract(now, before);
        if (now.empty()) continue;
        invalidate(w, now, true);
        Region frame = now;
        frame.subtract(client_rect_screen(w));
        // The frame is not part of the update region, which covers the client area only, so it is
        // painted at once.
        if (!frame.empty() && has_frame(w))
            paint_nonclient(w);
    }
    Region desktop = desktop_visible();
    subtract(desktop, m_desktop_before);
    if (!desktop.empty()) erase_desktop(desktop);
    // Has to wait until the tree has its new shape; DCs still held would otherwise keep drawing at
    // the old place with the old clip.
    update_screen_dcs();
    refresh_cursor();
}

void paint_desktop() {
    Window* root = desktop();
    if (!root || root->update.empty()) return;
    const Region part = intersection(desktop_visible(), root->update);
    root->update.clear();
    if (!part.empty()) erase_desktop(part);
}

void release_window_dcs(HWND hwnd) {
    std::erase_if(dcs(), [hwnd](const ScreenDC& d) {
        if (d.hwnd != hwnd) return false;
        gdi::delete_screen_dc(d.hdc);
        return true;
    });
}

// A DC kept from before a new start draws nowhere again: its handle goes.
void reset_dcs() {
    for (const ScreenDC& d : dcs()) gdi::delete_screen_dc(d.hdc);
    dcs().clear();
}

namespace {
struct View {
    Point origin;
    Region clip;
};

// Where a DC of `w` draws now: the desktop's DC draws over the whole screen.
View view_of(const Window* w, bool whole_window, const std::optional<Region>& paint) {
    Rect r = whole_window ? window_rect_screen(w) : client_rect_screen(w);
    View v{{r.left, r.top}, w->is_desktop() ? Region(screen().bounds()) : visible_region(w, !whole_window)};
    if (paint) {
        // The paint region is kept relative to the window, so it follows when the window moves;
        // here it goes back to screen coordinates.
        Region part = *paint;
        part.offset(r.left, r.top);
        v.clip = intersection(v.clip, part);
    }
    return v;
}
}  // namespace

void update_screen_dcs() {
    for (const ScreenDC& d : dcs())
        if (const Window* w = handles().get<Window>(d.hwnd)) {
            View v = view_of(w, d.whole_window, d.paint);
            gdi::set_screen_dc(d.hdc, v.origin, v.clip);
        }
}

namespace {
HDC take_dc(Window* w, bool whole_window, std::optional<Region> paint = std::nullopt) {
    View v = view_of(w, whole_window, paint);
    HDC hdc = gdi::create_screen_dc(v.origin, v.clip);
    if (hdc) dcs().push_back({hdc, w->hwnd(), whole_window, std::move(paint)});
    return hdc;
}

bool give_back_dc(HDC hdc) {
    auto& table = dcs();
    auto it = std::find_if(table.begin(), table.end(), [hdc](const ScreenDC& d) { return d.hdc == hdc; });
    if (it == table.end()) return false;
    table.erase(it);
    gdi::delete_screen_dc(hdc);
    return true;
}

// A null rectangle means the whole client area.
Region to_screen(const Window* w, LPCRECT lprc) {
    Rect c = client_rect_screen(w);
    if (!lprc) return Region(c);
    return Region(from_api(*lprc).offset(c.left, c.top));
}
}  // namespace

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

void WINAPI InvalidateRect(HWND hwnd, LPCRECT lprc, BOOL fErase) {
    Window* w = find_window(hwnd);
    if (!w) return;
    invalidate(w, to_screen(w, lprc), fErase != FALSE);
}

void WINAPI ValidateRect(HWND hwnd, LPCRECT lprc) {
    Window* w = find_window(hwnd);
    if (!w) return;
    subtract(w->update, to_screen(w, lprc));
    // The erase request lasts while any part is still invalid.
    if (w->update.empty()) w->erase_pending = false;
}

void WINAPI UpdateWindow(HWND hwnd) {
    Window* w = find_window(hwnd);
    // Sent straight to the window, so painting is done before this returns; with nothing to
    // update, no message goes out.
    if (w && !w->update.empty()) send(w, WM_PAINT, 0, 0);
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT lpps) {
    Window* w = find_window(hwnd);
    if (!w || !lpps) return 0;
    Rect client = client_rect_screen(w);
    Region paint = intersection(visible_region(w, true), w->update);
    bool erase = w->erase_pending;
    // Cleared before WM_ERASEBKGND is sent, so that anything invalidated while erasing or painting
    // is kept for the next WM_PAINT.
    w->update.clear();
    w->erase_pending = false;
    // With the client area at x = 100, an update from 120 to 150 gives an rcPaint from 20 to 50.
    Rect bounds = paint.bounds().offset(-client.left, -client.top);
    paint.offset(-client.left, -client.top);
    HDC hdc = take_dc(w, false, paint);
    *lpps = PAINTSTRUCT{};
    lpps->hdc = hdc;
    lpps->rcPaint = to_api(bounds);
    // fErase tells the window to erase itself: the default processing of
    // WM_ERASEBKGND answered that it did not.
    if (erase && hdc) lpps->fErase = send(w, WM_ERASEBKGND, hdc, 0) == 0;
    return hdc;
}

void WINAPI EndPaint(HWND, const PAINTSTRUCT FAR* lpps) {
    // Only the DC is given back; BeginPaint has already emptied the update region.
    if (lpps) give_back_dc(lpps->hdc);
}

HDC WINAPI GetDC(HWND hwnd) {
    Window* w = hwnd ? find_window(hwnd) : desktop();
    return w ? take_dc(w, false) : 0;
}

HDC WINAPI GetWindowDC(HWND hwnd) {
    Window* w = hwnd ? find_window(hwnd) : desktop();
    return w ? take_dc(w, true) : 0;
}

int WINAPI ReleaseDC(HWND, HDC hdc) { return give_back_dc(hdc) ? 1 : 0; }
