// Block transfers: PatBlt, BitBlt and StretchBlt with their raster operations,
// stretch modes and monochrome/colour conversions.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <type_traits>
#include <vector>

#include "gdi/device_context.h"
#include "gdi/lanes.h"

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
    switch (rop) {
    case BLACKNESS: fill_solid(t, rect, 0); return true;
    case WHITENESS: fill_solid(t, rect, kWhite); return true;
    case DSTINVERT: paint_rect(t, rect, [](uint32_t& p, int, int) { p ^= kWhite; }); return true;
    case PATCOPY:
        if (!dc.brush()->hollow) fill_solid(t, rect, t.surface.pixel_for(dc.brush()->colour));
        return true;
    default: return false;
    }
}

namespace {

// Gives scratch `v` room for n entries: it only grows, and what it holds
// stays, so a stamp zeroes nothing it will overwrite.
template <class T>
void make_room(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
}

struct Source {
    const uint32_t* pixels;
    int width;
    int height;
    const uint32_t* row(int y) const { return pixels + static_cast<size_t>(y) * width; }
};

// For each destination pixel along one axis, the run of source pixels
// [begin, end) it draws from; an empty run (outside the source) is skipped.
// Only the entries of the pixels drawn are set; past them, the arrays hold
// what an earlier map left.
struct Axis {
    int first = 0;  // device coordinate of entry 0
    std::vector<int> begin;
    std::vector<int> end;
    bool unit = false;  // each pixel draws from the next one source pixel

    // dst: [d0, d0 + dn) of which [lo, hi) is drawn; src: [s0, s0 + sn) in a
    // source `limit` pixels long. When shrinking, every source pixel belongs
    // to exactly one destination pixel, unless `sample` keeps only the first.
    void map(int d0, int dn, int s0, int sn, bool mirror, bool sample, int limit, int lo, int hi) {
        const int count = hi - lo;
        first = lo;
        make_room(begin, count);
        make_room(end, count);
        // Destination pixel j (counted from the far end when mirrored) starts
        // at source s0 + floor(j * sn / dn); the floors over the j drawn are
        // stepped in order without a division each.
        const int j0 = mirror ? d0 + dn - hi : lo - d0;
        const int64_t start = int64_t{j0} * sn;
        int q = static_cast<int>(start / dn), r = static_cast<int>(start % dn);
        const int step_q = sn / dn, step_r = sn % dn;
        const bool runs = sn > dn && !sample;
        for (int j = 0; j < count; ++j) {
            const int b = s0 + q;
            q += step_q;
            r += step_r;
            if (r >= dn) {
                r -= dn;
                ++q;
            }
            const int e = runs ? s0 + q : b + 1;
            const int at = mirror ? count - 1 - j : j;
            begin[at] = std::clamp(b, 0, limit);
            end[at] = std::clamp(e, begin[at], limit);
        }
        unit = true;
        for (int k = 0; k < count && unit; ++k)
            unit = end[k] == begin[k] + 1 && (k == 0 || begin[k] == begin[k - 1] + 1);
    }
};

// How a source pixel becomes a destination pixel between formats.
struct Same {
    uint32_t operator()(uint32_t v) const { return v; }
};
struct MonoToColour {
    uint32_t text;  // black source dots
    uint32_t bk;    // white source dots
    uint32_t operator()(uint32_t v) const { return v ? bk : text; }
};
struct ColourToMono {
    uint32_t bk;  // the source's background colour
    uint32_t operator()(uint32_t v) const { return v == bk ? kWhite : 0; }
};

struct Or {
    static constexpr lanes::Op op = lanes::Op::or_;
    uint32_t operator()(uint32_t a, uint32_t b) const { return a | b; }
};
struct And {
    static constexpr lanes::Op op = lanes::Op::and_;
    uint32_t operator()(uint32_t a, uint32_t b) const { return a & b; }
};
struct Copy {
    uint32_t operator()(uint32_t, uint32_t s) const { return s; }
};
struct Xor {
    uint32_t operator()(uint32_t a, uint32_t b) const { return a ^ b; }
};

// The length L when every run of [lo, hi) is L or L + 1 source pixels long,
// as the runs of an even shrink are; 0 when not (runs cut short or emptied
// by the source's edge).
int run_length_of(const Axis& xs, int lo, int hi) {
    int shortest = INT_MAX, longest = 0;
    for (int x = lo; x < hi; ++x) {
        int n = xs.end[x - xs.first] - xs.begin[x - xs.first];
        if (n == 0) return 0;
        shortest = std::min(shortest, n);
        longest = std::max(longest, n);
    }
    return longest <= shortest + 1 ? shortest : 0;
}

// The hot loop (the saver stamps a leaf each tick through it): per
// destination row, the source rows it covers are combined once into `line`
// (a single row is read in place). Every run along the row is then L or
// L + 1 pixels of that line, and both combines (OR, AND) give the same when
// a pixel is taken twice; so `runs` is made to hold, at c, the combine of
// the L pixels from c and, at c + n, of the L + 1 from c, by doubling
// windows in vectors. Each destination pixel is then one read of `runs`.
template <class Rop, class Combine, class Convert>
void transfer(const Target& t, const Rect& dst, const Source& src, const Axis& xs, const Axis& ys,
              Convert convert, Rop rop, Combine combine) {
    // Scratch, kept between calls for its room only: nothing in it outlives a call.
    static std::vector<uint32_t> line, runs;
    static std::vector<int> at;  // each pixel's place in `runs`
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
        const int n = hi - lo, width = part.width();
        make_room(line, n);
        const int length = xs.unit ? 0 : run_length_of(xs, part.left, part.right);
        if (length) {
            make_room(runs, 2 * static_cast<size_t>(n));
            make_room(at, width);
            for (int x = part.left; x < part.right; ++x) {
                int b = xs.begin[x - xs.first], e = xs.end[x - xs.first];
                at[x - part.left] = b - lo + (e - b > length ? n : 0);
            }
        }
        // Every destination row is written first: a fresh page of the
        // screen faults in, and is cleared by the system, before the rows'
        // scratch fills the cache, not between its uses.
        for (int y = part.top; y < part.bottom; ++y)
            if (ys.begin[y - ys.first] < ys.end[y - ys.first])
                lanes::touch_for_write(t.surface.row(y) + part.left, width);
        for (int y = part.top; y < part.bottom; ++y) {
            int yb = ys.begin[y - ys.first], ye = ys.end[y - ys.first];
            if (yb >= ye) continue;
            const uint32_t* row = src.row(yb) + lo;
            if (ye - yb > 1) {
                lanes::combine(line.data(), row, src.row(yb + 1) + lo, n, Combine::op);
                for (int sy = yb + 2; sy < ye; ++sy)
                    lanes::combine(line.data(), line.data(), src.row(sy) + lo, n, Combine::op);
                row = line.data();
            }
            uint32_t* d = t.surface.row(y) + part.left;
            if (xs.unit) {
                // lo is the source of part.left, and each next pixel's the next.
                if constexpr (std::is_same_v<Rop, Or> && std::is_same_v<Convert, Same>)
                    lanes::combine(d, d, row, width, lanes::Op::or_);  // the stamp at full size
                else
                    for (int i = 0; i < width; ++i) d[i] = rop(d[i], convert(row[i])) & kWhite;
                continue;
            }
            if (length) {
                // Windows of 1, 2, 4, ... up to the largest power of two w
                // within L, then L = two windows of w, and L + 1 one more.
                uint32_t* r = runs.data();
                const uint32_t* from = row;
                int w = 1;
                for (; 2 * w <= length; w *= 2, from = r) lanes::combine(r, from, from + w, n - w, Combine::op);
                if (w < length) lanes::combine(r, from, from + (length - w), n - length + 1, Combine::op);
                else if (from != r) std::copy(from, from + n, r);
                lanes::combine(r + n, r, row + length, n - length, Combine::op);
                const int* k = at.data();
                // The saver's stamp; pixels never have bits above white.
                if constexpr (std::is_same_v<Rop, Or> && std::is_same_v<Convert, Same>)
                    lanes::or_gathered(d, r, k, width);
                else
                    for (int i = 0; i < width; ++i) d[i] = rop(d[i], convert(r[k[i]])) & kWhite;
                continue;
            }
            for (int x = part.left; x < part.right; ++x) {
                int b = xs.begin[x - xs.first], e = xs.end[x - xs.first];
                if (b >= e) continue;
                uint32_t v = row[b - lo];
                for (int sx = b + 1; sx < e; ++sx) v = combine(v, row[sx - lo]);
                d[x - part.left] = rop(d[x - part.left], convert(v)) & kWhite;
            }
        }
        t.surface.touched(part);
    }
}

template <class Convert, class Combine>
bool transfer_rop(DWORD rop, const Target& t, const Rect& dst, const Source& src, const Axis& xs,
                  const Axis& ys, Convert convert, Combine combine) {
    switch (rop) {
    case SRCCOPY: transfer(t, dst, src, xs, ys, convert, Copy{}, combine); return true;
    case SRCPAINT: transfer(t, dst, src, xs, ys, convert, Or{}, combine); return true;
    case SRCAND: transfer(t, dst, src, xs, ys, convert, And{}, combine); return true;
    case SRCINVERT: transfer(t, dst, src, xs, ys, convert, Xor{}, combine); return true;
    default: return false;
    }
}

// BLACKONWHITE keeps black lines through a shrink by ANDing what it drops;
// WHITEONBLACK keeps bright ones by ORing.
template <class Convert>
bool transfer_mode(int mode, DWORD rop, const Target& t, const Rect& dst, const Source& src, const Axis& xs,
                   const Axis& ys, Convert convert) {
    if (mode == WHITEONBLACK) return transfer_rop(rop, t, dst, src, xs, ys, convert, Or{});
    return transfer_rop(rop, t, dst, src, xs, ys, convert, And{});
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

    if (st.surface.mono && !t.surface.mono) {
        // Black dots take the destination's text colour, white dots its
        // background colour.
        MonoToColour convert{pixel_of(dst->text_colour), pixel_of(dst->bk_colour)};
        return transfer_mode(mode, rop, t, dst_rect, src, axis_x, axis_y, convert);
    }
    if (!st.surface.mono && t.surface.mono) {
        // The source's background colour turns white, everything else black.
        return transfer_mode(mode, rop, t, dst_rect, src, axis_x, axis_y, ColourToMono{pixel_of(srcdc->bk_colour)});
    }
    return transfer_mode(mode, rop, t, dst_rect, src, axis_x, axis_y, Same{});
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
