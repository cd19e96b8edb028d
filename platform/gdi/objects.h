// GDI's objects behind HBITMAP, HBRUSH, HPEN and HFONT, the stock objects,
// and the pixel formats they share with the screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/geometry.h"
#include "core/handles.h"

namespace platform {

class Framebuffer;

namespace font {
struct Face;
}

// Device pixels are 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
constexpr uint32_t kWhite = 0xFFFFFF;
inline uint32_t pixel_of(COLORREF c) {
    return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}
inline COLORREF colorref_of(uint32_t p) { return RGB(p >> 16, p >> 8, p); }
// A monochrome surface holds only black (0) and white; a colour lands on the
// nearer of the two.
inline uint32_t mono_of(uint32_t p) {
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) >= 384 ? kWhite : 0;
}

// Pixels that drawing can reach: a bitmap's or the screen's. Monochrome
// bitmaps keep one 32-bit pixel per dot too, so every blit reads one format.
struct Surface {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool mono = false;
    Framebuffer* screen = nullptr;  // set when drawing must be reported dirty

    Rect bounds() const { return {0, 0, width, height}; }
    uint32_t* row(int y) const { return pixels + static_cast<size_t>(y) * width; }
    uint32_t pixel_for(COLORREF c) const { return mono ? mono_of(pixel_of(c)) : pixel_of(c); }
    void touched(const Rect& r) const;
};

// Everything DeleteObject and SelectObject deal with. Stock objects are never
// deleted; an object selected into a DC cannot be.
class GdiObject : public HandleObject {
public:
    static bool holds(Kind k) { return k == Kind::bitmap || k == Kind::brush || k == Kind::pen || k == Kind::font; }
    bool stock = false;
    int selections = 0;  // how many DCs hold it selected

protected:
    using HandleObject::HandleObject;
};

class Bitmap : public OfKind<Kind::bitmap, GdiObject> {
public:
    Bitmap(int width, int height, bool mono)
        : width(width), height(height), mono(mono), pixels(static_cast<size_t>(width) * height, 0) {}
    Surface surface() { return {pixels.data(), width, height, mono, nullptr}; }

    int width;
    int height;
    bool mono;
    std::vector<uint32_t> pixels;  // top row first
};

class Brush : public OfKind<Kind::brush, GdiObject> {
public:
    explicit Brush(COLORREF colour, bool hollow = false) : colour(colour), hollow(hollow) {}
    COLORREF colour;
    bool hollow;  // NULL_BRUSH: paints nothing
};

class Pen : public OfKind<Kind::pen, GdiObject> {
public:
    Pen(int style, COLORREF colour) : style(style), colour(colour) {}
    int style;  // PS_SOLID, PS_DOT or PS_NULL
    COLORREF colour;
};

class Font : public OfKind<Kind::font, GdiObject> {
public:
    explicit Font(bool bold) : bold(bold) {}
    const font::Face& face() const;
    bool bold;
};

// Registers a new object; 0 when the handle table is full.
uint16_t register_object(std::unique_ptr<HandleObject> object);

template <class T>
T* gdi_object(HANDLE h) {
    return handles().get<T>(h);
}

// The 1 x 1 monochrome bitmap every new memory DC starts with; like a stock
// object it may be selected into any number of DCs at once.
Bitmap* default_bitmap();
Brush* stock_brush(int index);
Pen* stock_pen(int index);
Font* system_font();

// The brush FillRect and friends take: a brush handle, or COLOR_x + 1 for
// a system colour. No brush is ever given a handle in that range.
constexpr int kSystemColourCount = COLOR_BTNHIGHLIGHT + 1;
struct Paint {
    bool valid = false;   // false: neither a brush nor a system colour
    bool hollow = false;  // NULL_BRUSH: paints nothing
    COLORREF colour = 0;
};
Paint brush_paint(HBRUSH hbr);

// Bitmaps larger than this fail to be made (the INT16 fields of BITMAP, and
// memory).
constexpr int kMaxBitmapSide = 32767;
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;
bool bitmap_size_ok(int64_t width, int64_t height);
// A new bitmap's handle, or 0 for a bad size or a full table.
HBITMAP create_bitmap(int width, int height, bool mono);

}  // namespace platform
