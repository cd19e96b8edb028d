// The device context: what a DC holds (selected objects, colours, modes, the
// pen position) and where its drawing lands (a bitmap or the screen, clipped).
#pragma once

#include <windows.h>

#include <array>

#include "core/geometry.h"
#include "gdi/objects.h"

namespace platform {

// Where a DC's drawing goes, in device coordinates.
struct Target {
    Surface surface;
    Region clip;  // within surface.bounds()
    Point origin;  // device position of logical (0,0)

    Rect to_device(const Rect& r) const { return r.offset(origin.x, origin.y); }
};

class DeviceContext : public OfKind<Kind::dc> {
public:
    // A memory DC starts with the default 1 x 1 monochrome bitmap; a screen
    // DC draws on the screen at `origin`, clipped to `clip`.
    DeviceContext();
    DeviceContext(Point origin, const Region& clip);
    ~DeviceContext() override;

    bool on_screen() const { return m_screen; }
    Target target() const;
    Point origin() const { return m_origin; }
    void set_screen_view(Point origin, const Region& clip) {
        m_origin = origin;
        m_clip = clip;
    }

    // Puts `object` in place of the one of its kind; returns the old one, or
    // nullptr when it cannot be selected here.
    GdiObject* select(GdiObject* object);

    Bitmap* bitmap() const { return m_bitmap; }
    Brush* brush() const { return m_brush; }
    Pen* pen() const { return m_pen; }
    Font* font() const { return m_font; }

    COLORREF text_colour = RGB(0, 0, 0);
    COLORREF bk_colour = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    int stretch_mode = BLACKONWHITE;
    Point position;

private:
    DeviceContext(bool on_screen, Point origin, const Region& clip);
    std::array<GdiObject*, 4> selected() const { return {m_bitmap, m_brush, m_pen, m_font}; }
    template <class T>
    T* swap_in(T*& slot, T* object);

    bool m_screen = false;
    Point m_origin;
    Region m_clip;  // screen DCs only: screen coordinates
    Bitmap* m_bitmap = nullptr;
    Brush* m_brush = nullptr;
    Pen* m_pen = nullptr;
    Font* m_font = nullptr;
};

// Calls fn(pixel, x, y) for every pixel of `r` (device coordinates) that the
// clip lets through, and reports what it touched.
template <class Fn>
void paint_rect(const Target& t, const Rect& r, Fn&& fn) {
    for (const Rect& c : t.clip.rects()) {
        Rect part = r.intersect(c);
        if (part.empty()) continue;
        for (int y = part.top; y < part.bottom; ++y) {
            uint32_t* row = t.surface.row(y);
            for (int x = part.left; x < part.right; ++x) fn(row[x], x, y);
        }
        t.surface.touched(part);
    }
}

// Sets every pixel of `r` (device coordinates) that the clip lets through
// to `colour`. On the screen the framebuffer does it, skipping what already
// has that colour.
void fill_solid(const Target& t, const Rect& r, uint32_t colour);

// The operations without a source (PATCOPY with the DC's brush, BLACKNESS,
// WHITENESS, DSTINVERT) over `rect` in device coordinates; false for others.
bool pattern_blit(const DeviceContext& dc, const Target& t, const Rect& rect, DWORD rop);

inline DeviceContext* device_context(HDC hdc) { return handles().get<DeviceContext>(hdc); }

}  // namespace platform
