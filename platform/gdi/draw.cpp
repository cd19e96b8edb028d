// Filled and outlined shapes, lines and single pixels.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "core/api_rect.h"
#include "gdi/device_context.h"

namespace platform {
namespace {


void fill(const Target& t, const Rect& device_rect, COLORREF colour) {
    fill_solid(t, device_rect, t.surface.pixel_for(colour));
}

// Fills the one-pixel border of `r` (device coordinates), each pixel once.
template <class Fn>
void paint_border(const Target& t, const Rect& r, Fn&& fn) {
    if (r.empty()) return;
    paint_rect(t, {r.left, r.top, r.right, r.top + 1}, fn);
    if (r.height() > 1) paint_rect(t, {r.left, r.bottom - 1, r.right, r.bottom}, fn);
    paint_rect(t, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, fn);
    if (r.width() > 1) paint_rect(t, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, fn);
}

// A one-pixel line from `from` to `to`, the end point excluded (so lines
// joined end to start draw each pixel once). Dotted pens alternate pen and
// gap pixels; gaps take the background colour in OPAQUE mode.
void draw_line(const DeviceContext& dc, const Target& t, Point from, Point to) {
    const Pen& pen = *dc.pen();
    if (pen.style == PS_NULL) return;
    uint32_t ink = t.surface.pixel_for(pen.colour);
    uint32_t gap = t.surface.pixel_for(dc.bk_colour);
    bool fill_gaps = pen.style == PS_DOT && dc.bk_mode == OPAQUE;
    int x = from.x + t.origin.x, y = from.y + t.origin.y;
    const int x1 = to.x + t.origin.x, y1 = to.y + t.origin.y;
    const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    int err = dx + dy;
    Rect touched;
    for (int n = 0; x != x1 || y != y1; ++n) {
        bool on = pen.style == PS_SOLID || n % 2 == 0;
        if ((on || fill_gaps) && t.clip.contains({x, y})) {
            t.surface.row(y)[x] = on ? ink : gap;
            touched = touched.unite({x, y, x + 1, y + 1});
        }
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    t.surface.touched(touched);
}

}  // namespace
}  // namespace platform

using namespace platform;

int WINAPI FillRect(HDC hdc, LPCRECT lprc, HBRUSH hbr) {
    DeviceContext* dc = device_context(hdc);
    Paint paint = brush_paint(hbr);
    if (!dc || !lprc || !paint.valid) return FALSE;
    Target t = dc->target();
    if (!paint.hollow) fill(t, t.to_device(from_api(*lprc)), paint.colour);
    return TRUE;
}

int WINAPI FrameRect(HDC hdc, LPCRECT lprc, HBRUSH hbr) {
    DeviceContext* dc = device_context(hdc);
    Paint paint = brush_paint(hbr);
    if (!dc || !lprc || !paint.valid) return FALSE;
    Target t = dc->target();
    if (paint.hollow) return TRUE;
    uint32_t p = t.surface.pixel_for(paint.colour);
    paint_border(t, t.to_device(from_api(*lprc)), [p](uint32_t& px, int, int) { px = p; });
    return TRUE;
}

void WINAPI InvertRect(HDC hdc, LPCRECT lprc) {
    DeviceContext* dc = device_context(hdc);
    if (!dc || !lprc) return;
    Target t = dc->target();
    pattern_blit(*dc, t, t.to_device(from_api(*lprc)), DSTINVERT);
}

void WINAPI DrawFocusRect(HDC hdc, LPCRECT lprc) {
    DeviceContext* dc = device_context(hdc);
    if (!dc || !lprc) return;
    Target t = dc->target();
    // Every other pixel of the border, inverted: a second call takes it away.
    // The dots keep to the DC's own grid, so neighbouring rectangles line up.
    Point o = t.origin;
    paint_border(t, t.to_device(from_api(*lprc)), [o](uint32_t& px, int x, int y) {
        if (((x - o.x + y - o.y) & 1) == 0) px ^= kWhite;
    });
}

BOOL WINAPI Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return FALSE;
    Target t = dc->target();
    Rect r{std::min(nLeftRect, nRightRect), std::min(nTopRect, nBottomRect), std::max(nLeftRect, nRightRect),
           std::max(nTopRect, nBottomRect)};
    if (r.empty()) return TRUE;
    bool outlined = dc->pen()->style != PS_NULL;
    // Without an outline the inside stops a pixel short at the right and
    // bottom, as documented for the null pen.
    Rect inside = outlined ? Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}
                           : Rect{r.left, r.top, r.right - 1, r.bottom - 1};
    if (!dc->brush()->hollow) fill(t, t.to_device(inside), dc->brush()->colour);
    if (outlined) {
        Point corners[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
        for (int i = 0; i < 4; ++i) draw_line(*dc, t, corners[i], corners[(i + 1) % 4]);
        if (r.width() == 1 && r.height() == 1) fill(t, t.to_device(r), dc->pen()->colour);
    }
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int nXEnd, int nYEnd) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return FALSE;
    draw_line(*dc, dc->target(), dc->position, {nXEnd, nYEnd});
    dc->position = {nXEnd, nYEnd};
    return TRUE;
}

COLORREF WINAPI SetPixel(HDC hdc, int nXPos, int nYPos, COLORREF clrref) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return 0xFFFFFFFF;
    Target t = dc->target();
    Point p{nXPos + t.origin.x, nYPos + t.origin.y};
    if (!t.clip.contains(p)) return 0xFFFFFFFF;
    uint32_t v = t.surface.pixel_for(clrref);
    t.surface.row(p.y)[p.x] = v;
    t.surface.touched({p.x, p.y, p.x + 1, p.y + 1});
    return colorref_of(v);
}

COLORREF WINAPI GetPixel(HDC hdc, int nXPos, int nYPos) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return 0xFFFFFFFF;
    Target t = dc->target();
    Point p{nXPos + t.origin.x, nYPos + t.origin.y};
    if (!t.clip.contains(p)) return 0xFFFFFFFF;
    return colorref_of(t.surface.row(p.y)[p.x]);
}
