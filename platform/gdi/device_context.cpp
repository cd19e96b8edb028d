// Device contexts: memory DCs for the program, screen DCs for USER's windows,
// selection of objects and the per-DC state setters.
#include "gdi/device_context.h"

#include <utility>

#include "gdi/dc.h"
#include "gdi/framebuffer.h"

namespace platform {

// Keeps what a DC draws with and turns it into a Target: the surface, clip and origin that drawing
// code paints through. The public constructors meet in the private one, which selects the starting
// objects and counts them as in use. The API functions look the handle up first, give 0 or FALSE
// when it names no DC, and otherwise work through select() or swap a field and hand back its old
// value. Screen DCs hold no bitmap; they draw into the framebuffer and are created, moved and
// deleted through the gdi functions.
DeviceContext::DeviceContext() : DeviceContext(false, {0, 0}, Region{}) {}

DeviceContext::DeviceContext(Point origin, const Region& clip) : DeviceContext(true, origin, clip) {}

DeviceContext::DeviceContext(bool on_screen, Point origin, const Region& clip)
    : m_screen(on_screen), m_origin(origin), m_clip(clip), m_bitmap(on_screen ? nullptr : default_bitmap()),
      m_brush(stock_brush(WHITE_BRUSH)), m_pen(stock_pen(BLACK_PEN)), m_font(system_font()) {
    for (GdiObject* o : selected())
        if (o) ++o->selections;
}

// Uncounts what is selected now, which may differ from what the constructor chose; swap_in() keeps
// the counts balanced in between.
DeviceContext::~DeviceContext() {
    for (GdiObject* o : selected())
        if (o) --o->selections;
}

// Builds a snapshot, so fetch a new Target after select() or set_screen_view().
Target DeviceContext::target() const {
    if (m_screen) {
        Framebuffer& fb = screen();
        Surface s{fb.width() ? fb.row(0) : nullptr, fb.width(), fb.height(), false, &fb};
        Region clip = m_clip;
        // USER's clip may reach past the screen, and paint_rect() indexes rows unchecked: on a
        // 640-pixel-wide screen, a clip spanning 600 to 700 is cut to 600 to 640.
        clip.intersect(s.bounds());
        return {s, clip, m_origin};
    }
    Surface s = m_bitmap->surface();
    return {s, Region(s.bounds()), m_origin};
}

void fill_solid(const Target& t, const Rect& r, uint32_t colour) {
    if (!t.surface.screen) {
        paint_rect(t, r, [colour](uint32_t& p, int, int) { p = colour; });
        return;
    }
    Region area = t.clip;
    area.intersect(r);
    t.surface.screen->fill(area, colour);
}

// `slot` must already hold an object. Selecting the same one again lowers and raises its count,
// leaving it unchanged.
template <class T>
T* DeviceContext::swap_in(T*& slot, T* object) {
    T* old = slot;
    --old->selections;
    ++object->selections;
    slot = object;
    return old;
}

GdiObject* DeviceContext::select(GdiObject* object) {
    switch (object->kind()) {
    case Kind::bitmap: {
        auto* bitmap = static_cast<Bitmap*>(object);
        // The bitmap slot of a screen DC is null, which swap_in() would dereference.
        if (m_screen) return nullptr;
        // A bitmap is drawn on through one DC at a time; the default bitmap
        // is shared by them all.
        if (bitmap->selections > 0 && bitmap != m_bitmap && bitmap != default_bitmap()) return nullptr;
        return swap_in(m_bitmap, bitmap);
    }
    case Kind::brush: return swap_in(m_brush, static_cast<Brush*>(object));
    case Kind::pen: return swap_in(m_pen, static_cast<Pen*>(object));
    case Kind::font: return swap_in(m_font, static_cast<Font*>(object));
    default: return nullptr;
    }
}

namespace gdi {

HDC create_screen_dc(Point origin, const Region& clip) {
    return register_object(std::make_unique<DeviceContext>(origin, clip));
}

void set_screen_dc(HDC hdc, Point origin, const Region& clip) {
    DeviceContext* dc = device_context(hdc);
    if (dc && dc->on_screen()) dc->set_screen_view(origin, clip);
}

bool delete_screen_dc(HDC hdc) {
    DeviceContext* dc = device_context(hdc);
    if (!dc || !dc->on_screen()) return false;
    handles().remove(hdc);
    return true;
}

}  // namespace gdi
}  // namespace platform

using namespace platform;

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    // A null handle is accepted; otherwise the DC is only checked, and doesn't influence the new
    // one.
    if (hdc && !device_context(hdc)) return 0;
    return register_object(std::make_unique<DeviceContext>());
}

BOOL WINAPI DeleteDC(HDC hdc) {
    // Screen DCs belong to USER, which gives them back through ReleaseDC.
    DeviceContext* dc = device_context(hdc);
    if (!dc || dc->on_screen()) return FALSE;
    handles().remove(hdc);
    return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
    DeviceContext* dc = device_context(hdc);
    GdiObject* object = gdi_object<GdiObject>(hgdiobj);
    if (!dc || !object) return 0;
    GdiObject* old = dc->select(object);
    return old ? old->handle() : 0;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return 0;
    // Compatible with a memory DC means like the bitmap selected in it: a
    // fresh memory DC gives a monochrome bitmap, as on the original.
    bool mono = !dc->on_screen() && dc->bitmap()->mono;
    // An empty size gives a 1 x 1 monochrome bitmap whatever the DC holds.
    if (nWidth == 0 || nHeight == 0) return create_bitmap(1, 1, true);
    return create_bitmap(nWidth, nHeight, mono);
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF clrref) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return 0;
    // Drops the top byte: 0x02FF0000 is stored as 0x00FF0000.
    return std::exchange(dc->text_colour, clrref & 0xFFFFFF);
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF clrref) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return 0;
    return std::exchange(dc->bk_colour, clrref & 0xFFFFFF);
}

int WINAPI SetBkMode(HDC hdc, int fnBkMode) {
    DeviceContext* dc = device_context(hdc);
    if (!dc || (fnBkMode != OPAQUE && fnBkMode != TRANSPARENT)) return 0;
    return std::exchange(dc->bk_mode, fnBkMode);
}

int WINAPI SetStretchBltMode(HDC hdc, int fnStretchMode) {
    DeviceContext* dc = device_context(hdc);
    if (!dc || fnStretchMode < BLACKONWHITE || fnStretchMode > COLORONCOLOR) return 0;
    return std::exchange(dc->stretch_mode, fnStretchMode);
}

int WINAPI GetStretchBltMode(HDC hdc) {
    DeviceContext* dc = device_context(hdc);
    return dc ? dc->stretch_mode : 0;
}

DWORD WINAPI MoveTo(HDC hdc, int nXPos, int nYPos) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return 0;
    Point old = std::exchange(dc->position, Point{nXPos, nYPos});
    // Packs the low 16 bits of each coordinate, x in the low word: (5, 7) returns 0x00070005. The
    // stored position keeps full ints for LineTo.
    return MAKELONG(old.x, old.y);
}
