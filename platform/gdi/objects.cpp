// GDI object lifetimes: creation, the stock objects, DeleteObject and GetObject.
#include "gdi/objects.h"

#include <array>
#include <cstring>

#include "core/verify.h"
#include "gdi/framebuffer.h"

namespace platform {

// A surface with no screen behind it reports nothing. Otherwise the framebuffer clips `r` and adds
// it to both its damage and its painted region; without the latter, a later fill with the
// background colour would skip these pixels.
void Surface::touched(const Rect& r) const {
    if (screen) screen->mark_drawn(r);
}

namespace {

// Holds a handle value that must never name a brush.
class ReservedHandle : public OfKind<Kind::reserved> {};

// FillRect reads 1..kSystemColourCount as system colours, so those values are
// taken out of circulation before the first GDI object is made. The table's
// cursor only comes back to them after wrapping round all 65535 values.
void reserve_system_colour_handles() {
    // The static initialiser runs the loop once per process. It calls handles().add directly,
    // because register_object would re-enter this initialisation.
    static const bool done = [] {
        for (;;) {
            uint16_t h = handles().add(std::make_unique<ReservedHandle>());
            if (h == 0) break;
            // The first value past the colours ends the loop and is given back; the lower ones
            // stay held, since nothing removes them.
            if (h > kSystemColourCount) {
                handles().remove(h);
                break;
            }
        }
        return true;
    }();
    (void)done;
}

// The handle table owns the object; the raw pointer stays usable because DeleteObject leaves
// objects marked `stock` in place. Registration happens inside PLATFORM_VERIFY, so the macro must
// evaluate its argument in every build.
template <class T>
T* make_stock(std::unique_ptr<T> object) {
    T* raw = object.get();
    raw->stock = true;
    PLATFORM_VERIFY(register_object(std::move(object)) != 0);
    return raw;
}

}  // namespace

// GDI objects must enter the table through here, not through handles().add, or one could get a
// value that brush_paint reads as a system colour.
uint16_t register_object(std::unique_ptr<HandleObject> object) {
    reserve_system_colour_handles();
    return handles().add(std::move(object));
}

Bitmap* default_bitmap() {
    static Bitmap* bitmap = make_stock(std::make_unique<Bitmap>(1, 1, true));
    return bitmap;
}

Brush* stock_brush(int index) {
    // The order must follow WHITE_BRUSH to NULL_BRUSH, since the constant itself is the index. The
    // last entry is the hollow one.
    static const std::array<Brush*, NULL_BRUSH + 1> brushes = {
        make_stock(std::make_unique<Brush>(RGB(255, 255, 255))),
        make_stock(std::make_unique<Brush>(RGB(192, 192, 192))),
        make_stock(std::make_unique<Brush>(RGB(128, 128, 128))),
        make_stock(std::make_unique<Brush>(RGB(64, 64, 64))),
        make_stock(std::make_unique<Brush>(RGB(0, 0, 0))),
        make_stock(std::make_unique<Brush>(RGB(0, 0, 0), true)),
    };
    PLATFORM_VERIFY(index >= WHITE_BRUSH && index <= NULL_BRUSH);
    return brushes[index];
}

Pen* stock_pen(int index) {
    static const std::array<Pen*, 3> pens = {
        make_stock(std::make_unique<Pen>(PS_SOLID, RGB(255, 255, 255))),
        make_stock(std::make_unique<Pen>(PS_SOLID, RGB(0, 0, 0))),
        make_stock(std::make_unique<Pen>(PS_NULL, RGB(0, 0, 0))),
    };
    PLATFORM_VERIFY(index >= WHITE_PEN && index <= NULL_PEN);
    // Pen constants continue after the brushes, so BLACK_PEN, 7, less WHITE_PEN, 6, picks entry 1.
    return pens[index - WHITE_PEN];
}

Font* system_font() {
    // The system font of Windows 3.1 is the bold face.
    static Font* font = make_stock(std::make_unique<Font>(true));
    return font;
}

Paint brush_paint(HBRUSH hbr) {
    // Colour values are one higher than their index, keeping 0 free for "no brush": 1 gives
    // GetSysColor(0). They are tested before the table, where these values belong to reserved
    // handles.
    if (hbr >= 1 && hbr <= kSystemColourCount) return {true, false, GetSysColor(hbr - 1)};
    Brush* brush = gdi_object<Brush>(hbr);
    if (!brush) return {};
    return {true, brush->hollow, brush->colour};
}

bool bitmap_size_ok(int64_t width, int64_t height) {
    // The sides are checked first, and the product is taken in 64 bits, so two large ints cannot
    // wrap round to a small pixel count.
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxBitmapPixels;
}

HBITMAP create_bitmap(int width, int height, bool mono) {
    if (!bitmap_size_ok(width, height)) return 0;
    return register_object(std::make_unique<Bitmap>(width, height, mono));
}

}  // namespace platform

using namespace platform;

HGDIOBJ WINAPI GetStockObject(int fnObject) {
    if (fnObject >= WHITE_BRUSH && fnObject <= NULL_BRUSH) return stock_brush(fnObject)->handle();
    if (fnObject >= WHITE_PEN && fnObject <= NULL_PEN) return stock_pen(fnObject)->handle();
    if (fnObject == SYSTEM_FONT) return system_font()->handle();
    return 0;
}

BOOL WINAPI DeleteObject(HGDIOBJ hgdiobj) {
    GdiObject* object = gdi_object<GdiObject>(hgdiobj);
    if (!object) return FALSE;
    // Deleting a stock object reports success but keeps it, because the stock functions hold its
    // pointer for the life of the process.
    if (object->stock) return TRUE;
    // A selected object is refused, as removing it would leave its user with a dangling pointer.
    if (object->selections > 0) return FALSE;
    handles().remove(hgdiobj);
    return TRUE;
}

int WINAPI GetObject(HGDIOBJ hgdiobj, int cbBuffer, void FAR* lpvObject) {
    Bitmap* bitmap = gdi_object<Bitmap>(hgdiobj);
    if (!bitmap || cbBuffer <= 0 || !lpvObject) return 0;
    BITMAP bm{};
    bm.bmWidth = static_cast<INT16>(bitmap->width);
    bm.bmHeight = static_cast<INT16>(bitmap->height);
    // Monochrome scan lines are padded to a 16-bit word, as the original's are.
    bm.bmWidthBytes = static_cast<INT16>(bitmap->mono ? (bitmap->width + 15) / 16 * 2 : bitmap->width * 4);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = bitmap->mono ? 1 : 32;
    // A short buffer gets only the leading bytes of the structure, and the result is the number
    // copied.
    int n = std::min<int>(cbBuffer, sizeof bm);
    std::memcpy(lpvObject, &bm, n);
    return n;
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT cbPlanes, UINT cbBits, const void FAR* lpvBits) {
    bool mono = cbPlanes == 1 && cbBits == 1;
    if (!mono && !(cbPlanes == 1 && cbBits == 32)) return 0;
    // The size check in here also guards the loops below: past it, both sides are positive and
    // bounded.
    HBITMAP h = create_bitmap(nWidth, nHeight, mono);
    if (!h || !lpvBits) return h;
    Bitmap* bitmap = gdi_object<Bitmap>(h);
    const auto* bits = static_cast<const uint8_t*>(lpvBits);
    // A row 17 pixels wide takes (17 + 15) / 16 * 2 = 4 bytes in monochrome and 68 in colour.
    const size_t stride = mono ? (nWidth + 15) / 16 * 2 : static_cast<size_t>(nWidth) * 4;
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* src = bits + y * stride;
        uint32_t* dst = bitmap->pixels.data() + static_cast<size_t>(y) * nWidth;
        for (int x = 0; x < nWidth; ++x) {
            if (mono) {
                // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
                // Monochrome pixels are still stored as one 32-bit value each.
                dst[x] = (src[x / 8] >> (7 - x % 8)) & 1 ? kWhite : 0;
            } else {
                const uint8_t* p = src + 4 * x;  // blue, green, red, unused
                // Bytes 10 20 30 (hex) become 0x302010; dropping the fourth keeps the top byte
                // zero.
                dst[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            }
        }
    }
    return h;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF clrref) {
    // The mask drops the top byte of a COLORREF, which holds flags rather than colour.
    return register_object(std::make_unique<Brush>(clrref & 0xFFFFFF));
}

HPEN WINAPI CreatePen(int fnPenStyle, int nWidth, COLORREF clrref) {
    (void)nWidth;  // every pen draws one pixel wide
    if (fnPenStyle != PS_SOLID && fnPenStyle != PS_DOT && fnPenStyle != PS_NULL) return 0;
    return register_object(std::make_unique<Pen>(fnPenStyle, clrref & 0xFFFFFF));
}
