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
    bool unit = false;  // each pixel draws from the next one source pixel

    // dst: [d0, d0 + dn) of which [lo, hi) is drawn; src: [s0, s0 + sn) in a
    // source `limit` pixels long. When shrinking, every source pixel belongs
    // to exactly one destination pixel, unless `sample` keeps only the first.
    void map(int d0, int dn, int s0, int sn, bool mirror, bool sample, int limit, int lo, int hi) {
        first = lo;
        begin.resize(hi - lo);
        end.resize(hi - lo);
        // Destination pixel j starts at source s0 + floor(j * sn / dn): the
        // floors over the j drawn, stepped without a division each.
        const int64_t j0 = mirror ? d0 + dn - hi : lo - d0;
        const int64_t n = hi - lo + 1;
        edge.resize(static_cast<size_t>(n));
        int64_t q = j0 * sn / dn, r = j0 * sn % dn;
        const int64_t step_q = sn / dn, step_r = sn % dn;
        for (int64_t k = 0; k < n; ++k) {
            edge[k] = q;
            q += step_q;
            r += step_r;
            if (r >= dn) {
                r -= dn;
                ++q;
            }
        }
        unit = true;
        for (int i = lo; i < hi; ++i) {
            const int64_t k = (mirror ? d0 + dn - 1 - i : i - d0) - j0;
            int64_t b = s0 + edge[k];
            int64_t e = sn > dn && !sample ? s0 + edge[k + 1] : b + 1;
            b = std::max<int64_t>(b, 0);
            e = std::min<int64_t>(e, limit);
            begin[i - lo] = static_cast<int>(b);
            end[i - lo] = static_cast<int>(std::max(b, e));
            unit = unit && e == b + 1 && (i == lo || b == begin[i - lo - 1] + 1);
        }
    }

private:
    std::vector<int64_t> edge;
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

// line[k] = combine(line[k], s[k]) for k < n, eight at a time: the loads
// come first, so the compiler may do them four at once.
template <class Combine>
void combine_into(uint32_t* line, const uint32_t* s, int n, Combine combine) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        uint32_t v[8];
        for (int m = 0; m < 8; ++m) v[m] = s[k + m];
        for (int m = 0; m < 8; ++m) line[k + m] = combine(line[k + m], v[m]);
    }
    for (; k < n; ++k) line[k] = combine(line[k], s[k]);
}

// The longest power of two no longer than any of the runs of [lo, hi) when
// two such windows cover every run; 0 when none does (runs cut short or
// emptied by the source's edge).
int window_of(const Axis& xs, int lo, int hi) {
    int shortest = INT_MAX, longest = 0;
    for (int x = lo; x < hi; ++x) {
        int n = xs.end[x - xs.first] - xs.begin[x - xs.first];
        if (n == 0) return 0;
        shortest = std::min(shortest, n);
        longest = std::max(longest, n);
    }
    int window = 1;
    while (window * 2 <= shortest) window *= 2;
    return longest <= 2 * window ? window : 0;
}

// The hot loop (the saver stamps a leaf each tick through it): per
// destination row, the source rows it covers are combined once into `line`
// (a single row is read in place), then each destination pixel combines its
// run of that line. Both combines (OR, AND) give the same when a pixel is
// taken twice, so a run is the combine of two overlapping windows of the
// same length, and the line is first turned into its windows by doubling:
// two reads a pixel however long the runs.
template <class Rop, class Combine, class Convert>
void transfer(const Target& t, const Rect& dst, const Source& src, const Axis& xs, const Axis& ys,
              Convert convert, Rop rop, Combine combine) {
    static std::vector<uint32_t> line;
    static std::vector<int> first, last;  // each pixel's two windows, from lo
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
        const int width = part.width();
        const int window = xs.unit ? 1 : window_of(xs, part.left, part.right);
        if (window) {
            first.resize(width);
            last.resize(width);
            for (int x = part.left; x < part.right; ++x) {
                first[x - part.left] = xs.begin[x - xs.first] - lo;
                last[x - part.left] = xs.end[x - xs.first] - lo - window;
            }
        }
        for (int y = part.top; y < part.bottom; ++y) {
            int yb = ys.begin[y - ys.first], ye = ys.end[y - ys.first];
            if (yb >= ye) continue;
            const uint32_t* row = src.row(yb) + lo;
            if (ye - yb > 1) {
                std::copy(row, row + (hi - lo), line.begin());
                for (int sy = yb + 1; sy < ye; ++sy) combine_into(line.data(), src.row(sy) + lo, hi - lo, combine);
                row = line.data();
            }
            uint32_t* d = t.surface.row(y);
            if (xs.unit) {
                // lo is the source of part.left, and each next pixel's the next.
                uint32_t* p = d + part.left;
                for (int i = 0; i < width; ++i) p[i] = rop(p[i], convert(row[i])) & kWhite;
                continue;
            }
            if (window > 1) {
                if (row != line.data()) std::copy(row, row + (hi - lo), line.begin());
                for (int q = 1; q < window; q *= 2) combine_into(line.data(), line.data() + q, hi - lo - q, combine);
                row = line.data();
            }
            if (window) {
                uint32_t* p = d + part.left;
                const int* f = first.data();
                const int* l = last.data();
                for (int i = 0; i < width; ++i) p[i] = rop(p[i], convert(combine(row[f[i]], row[l[i]]))) & kWhite;
                continue;
            }
            for (int x = part.left; x < part.right; ++x) {
                int b = xs.begin[x - xs.first], e = xs.end[x - xs.first];
                if (b >= e) continue;
                uint32_t v = row[b - lo];
                for (int sx = b + 1; sx < e; ++sx) v = combine(v, row[sx - lo]);
                d[x] = rop(d[x], convert(v)) & kWhite;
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
