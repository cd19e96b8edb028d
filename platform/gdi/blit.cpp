// Block transfers: PatBlt, BitBlt and StretchBlt with their raster operations,
// stretch modes and monochrome/colour conversions.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "gdi/device_context.h"

namespace platform {
namespace {

// The operations that take no source: true when `rop` is one of them.
bool is_pattern_rop(DWORD rop) {
    return rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT;
}

// A rectangle from a corner and signed extents; a negative extent reaches
// back from the corner.
Rect normalized(int x, int y, int w, int h) {
    return {std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
}

}  // namespace

// Also the engine of FillRect, InvertRect and the like: `rect` is in device
// coordinates.
bool pattern_blit(const DeviceContext& dc, const Target& t, const Rect& rect, DWORD rop) {
    const uint32_t white = kWhite;
    switch (rop) {
    case BLACKNESS: paint_rect(t, rect, [](uint32_t& p, int, int) { p = 0; }); return true;
    case WHITENESS: paint_rect(t, rect, [white](uint32_t& p, int, int) { p = white; }); return true;
    case DSTINVERT: paint_rect(t, rect, [white](uint32_t& p, int, int) { p ^= white; }); return true;
    case PATCOPY: {
        if (dc.brush()->hollow) return true;
        uint32_t colour = t.surface.pixel_for(dc.brush()->colour);
        paint_rect(t, rect, [colour](uint32_t& p, int, int) { p = colour; });
        return true;
    }
    default: return false;
    }
}

namespace {

struct Source {
    const uint32_t* pixels;
    int width;
    int height;
    const uint32_t* row(int y) const { return pixels + static_cast<size_t>(y) * width; }
};

// For each destination pixel along one axis, the run of source pixels
// [begin, end) it draws from; an empty run (outside the source) is skipped.
struct Axis {
    int first = 0;  // device coordinate of entry 0
    std::vector<int> begin;
    std::vector<int> end;

    // dst: [d0, d0 + dn) of which [lo, hi) is drawn; src: [s0, s0 + sn) in a
    // source `limit` pixels long. When shrinking, every source pixel belongs
    // to exactly one destination pixel, unless `sample` keeps only the first.
    void map(int d0, int dn, int s0, int sn, bool mirror, bool sample, int limit, int lo, int hi) {
        first = lo;
        begin.resize(hi - lo);
        end.resize(hi - lo);
        for (int i = lo; i < hi; ++i) {
            int64_t j = mirror ? d0 + dn - 1 - i : i - d0;
            int64_t b = s0 + j * sn / dn;
            int64_t e = sn > dn && !sample ? s0 + (j + 1) * sn / dn : b + 1;
            b = std::max<int64_t>(b, 0);
            e = std::min<int64_t>(e, limit);
            begin[i - lo] = static_cast<int>(b);
            end[i - lo] = static_cast<int>(std::max(b, e));
        }
    }
};

// How a source pixel becomes a destination pixel between formats.
struct Convert {
    enum { none, mono_to_colour, colour_to_mono } kind = none;
    uint32_t text = 0;  // destination text colour: black source dots
    uint32_t bk = 0;    // mono_to_colour: destination background (white dots);
                        // colour_to_mono: the source background colour
    uint32_t operator()(uint32_t v) const {
        switch (kind) {
        case mono_to_colour: return v ? bk : text;
        case colour_to_mono: return v == bk ? kWhite : 0;
        default: return v;
        }
    }
};

struct Or {
    uint32_t operator()(uint32_t a, uint32_t b) const { return a | b; }
};
struct And {
    uint32_t operator()(uint32_t a, uint32_t b) const { return a & b; }
};
struct Copy {
    uint32_t operator()(uint32_t, uint32_t s) const { return s; }
};
struct Xor {
    uint32_t operator()(uint32_t a, uint32_t b) const { return a ^ b; }
};

// The hot loop (the saver stamps a leaf each tick through it): per
// destination row, the source rows it covers are combined once into `line`,
// then each destination pixel combines its run of that line.
template <class Rop, class Combine>
void transfer(const Target& t, const Rect& dst, const Source& src, const Axis& xs, const Axis& ys,
              const Convert& convert, Rop rop, Combine combine) {
    static std::vector<uint32_t> line;
    for (const Rect& c : t.clip.rects()) {
        Rect part = dst.intersect(c);
        if (part.empty()) continue;
        int lo = INT_MAX, hi = INT_MIN;
        for (int x = part.left; x < part.right; ++x) {
            int k = x - xs.first;
            if (xs.begin[k] < xs.end[k]) {
                lo = std::min(lo, xs.begin[k]);
                hi = std::max(hi, xs.end[k]);
            }
        }
        if (lo >= hi) continue;
        line.resize(hi - lo);
        for (int y = part.top; y < part.bottom; ++y) {
            int yb = ys.begin[y - ys.first], ye = ys.end[y - ys.first];
            if (yb >= ye) continue;
            std::copy(src.row(yb) + lo, src.row(yb) + hi, line.begin());
            for (int sy = yb + 1; sy < ye; ++sy) {
                const uint32_t* s = src.row(sy) + lo;
                for (int k = 0; k < hi - lo; ++k) line[k] = combine(line[k], s[k]);
            }
            uint32_t* d = t.surface.row(y);
            for (int x = part.left; x < part.right; ++x) {
                int b = xs.begin[x - xs.first], e = xs.end[x - xs.first];
                if (b >= e) continue;
                uint32_t v = line[b - lo];
                for (int sx = b + 1; sx < e; ++sx) v = combine(v, line[sx - lo]);
                d[x] = rop(d[x], convert(v)) & kWhite;
            }
        }
        t.surface.touched(part);
    }
}

template <class Combine>
bool transfer_rop(DWORD rop, const Target& t, const Rect& dst, const Source& src, const Axis& xs,
                  const Axis& ys, const Convert& convert, Combine combine) {
    switch (rop) {
    case SRCCOPY: transfer(t, dst, src, xs, ys, convert, Copy{}, combine); return true;
    case SRCPAINT: transfer(t, dst, src, xs, ys, convert, Or{}, combine); return true;
    case SRCAND: transfer(t, dst, src, xs, ys, convert, And{}, combine); return true;
    case SRCINVERT: transfer(t, dst, src, xs, ys, convert, Xor{}, combine); return true;
    default: return false;
    }
}

// A signed extent from a corner as a start and a length, noting a mirror:
// a negative extent covers the pixels from corner + extent + 1 to the corner.
int unmirror(int& pos, int len, bool& mirror) {
    if (len >= 0) return len;
    mirror = !mirror;
    pos += len + 1;
    return -len;
}

bool stretch_blt(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs,
                 DWORD rop, bool stretching) {
    DeviceContext* dst = device_context(hdcDest);
    if (!dst) return false;
    Target t = dst->target();
    if (is_pattern_rop(rop)) return pattern_blit(*dst, t, t.to_device(normalized(xd, yd, wd, hd)), rop);
    if (rop != SRCCOPY && rop != SRCPAINT && rop != SRCAND && rop != SRCINVERT) return false;
    DeviceContext* srcdc = device_context(hdcSrc);
    if (!srcdc) return false;
    if (wd == 0 || hd == 0 || ws == 0 || hs == 0) return true;

    bool mirror_x = false, mirror_y = false;
    wd = unmirror(xd, wd, mirror_x);
    hd = unmirror(yd, hd, mirror_y);
    ws = unmirror(xs, ws, mirror_x);
    hs = unmirror(ys, hs, mirror_y);

    Rect dst_rect = t.to_device(Rect::from_size(xd, yd, wd, hd));
    Rect drawn = dst_rect.intersect(t.clip.bounds());
    if (drawn.empty()) return true;

    Target st = srcdc->target();
    // Copying within one surface reads from a snapshot, so overlapping
    // rectangles do not smear.
    static std::vector<uint32_t> snapshot;
    Source src{st.surface.pixels, st.surface.width, st.surface.height};
    if (st.surface.pixels == t.surface.pixels) {
        snapshot.assign(src.pixels, src.pixels + static_cast<size_t>(src.width) * src.height);
        src.pixels = snapshot.data();
    }

    int mode = stretching ? dst->stretch_mode : COLORONCOLOR;
    bool sample = mode == COLORONCOLOR;
    static Axis axis_x, axis_y;
    axis_x.map(dst_rect.left, wd, xs + st.origin.x, ws, mirror_x, sample, src.width, drawn.left, drawn.right);
    axis_y.map(dst_rect.top, hd, ys + st.origin.y, hs, mirror_y, sample, src.height, drawn.top, drawn.bottom);

    Convert convert;
    if (st.surface.mono && !t.surface.mono) {
        // Black dots take the destination's text colour, white dots its
        // background colour.
        convert = {Convert::mono_to_colour, pixel_of(dst->text_colour), pixel_of(dst->bk_colour)};
    } else if (!st.surface.mono && t.surface.mono) {
        // The source's background colour turns white, everything else black.
        convert = {Convert::colour_to_mono, 0, pixel_of(srcdc->bk_colour)};
    }
    // BLACKONWHITE keeps black lines through a shrink by ANDing what it
    // drops; WHITEONBLACK keeps bright ones by ORing.
    if (mode == WHITEONBLACK) return transfer_rop(rop, t, dst_rect, src, axis_x, axis_y, convert, Or{});
    return transfer_rop(rop, t, dst_rect, src, axis_x, axis_y, convert, And{});
}

}  // namespace
}  // namespace platform

using namespace platform;

BOOL WINAPI PatBlt(HDC hdc, int nLeft, int nTop, int nWidth, int nHeight, DWORD fdwRop) {
    DeviceContext* dc = device_context(hdc);
    if (!dc) return FALSE;
    Target t = dc->target();
    return pattern_blit(*dc, t, t.to_device(normalized(nLeft, nTop, nWidth, nHeight)), fdwRop);
}

BOOL WINAPI BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc,
                   int nYSrc, DWORD dwRop) {
    return stretch_blt(hdcDest, nXDest, nYDest, nWidth, nHeight, hdcSrc, nXSrc, nYSrc, nWidth, nHeight, dwRop,
                       false);
}

BOOL WINAPI StretchBlt(HDC hdcDest, int nXOriginDest, int nYOriginDest, int nWidthDest, int nHeightDest,
                       HDC hdcSrc, int nXOriginSrc, int nYOriginSrc, int nWidthSrc, int nHeightSrc,
                       DWORD dwRop) {
    return stretch_blt(hdcDest, nXOriginDest, nYOriginDest, nWidthDest, nHeightDest, hdcSrc, nXOriginSrc,
                       nYOriginSrc, nWidthSrc, nHeightSrc, dwRop, true);
}
