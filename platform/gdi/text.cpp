// Text: TextOut, DrawText's layout (alignment, word breaks, '&' prefixes)
// and GetTextExtent, all drawn from the embedded bitmap font.
#include "gdi/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/api_rect.h"
#include "gdi/device_context.h"
#include "gdi/font.h"

namespace platform {

// The two embedded faces are the whole choice, so a Font carries no size or name, just the bold
// flag that selects one.
const font::Face& Font::face() const { return bold ? font::bold() : font::regular(); }

namespace {

// A character to show, after '&' prefixes have been taken out.
struct Shown {
    uint8_t ch;
    bool underline;
};
using Line = std::vector<Shown>;

int advance(const font::Face& face, uint8_t ch) { return face.glyphs[ch].advance; }

// Sums advances over the half-open range first to last, so an empty range gives 0. Ink that a
// glyph's x_offset pushes outside its advance is not counted.
int width_of(const font::Face& face, const Shown* first, const Shown* last) {
    int w = 0;
    for (const Shown* s = first; s != last; ++s) w += advance(face, s->ch);
    return w;
}

// The result can be shorter than the input, so later indexes count shown characters, not bytes of
// `text`. With prefixes, "&File" gives an underlined F and then "ile"; "A&&B" gives A, & and B
// with no underline.
Line shown_text(const char* text, int n, bool prefixes) {
    Line out;
    for (int i = 0; i < n; ++i) {
        // Going through uint8_t keeps codes above 127 from turning into negative glyph indexes
        // where char is signed.
        auto ch = static_cast<uint8_t>(text[i]);
        if (prefixes && ch == '&') {
            if (++i == n) break;  // a lone '&' at the end shows nothing
            ch = static_cast<uint8_t>(text[i]);
            out.push_back({ch, ch != '&'});  // "&&" shows one '&'
            continue;
        }
        out.push_back({ch, false});
    }
    return out;
}

// Draws `line` with the top of its cells at `at` (device coordinates), inside
// `bounds` as well as the DC's clip.
void draw_text_line(const DeviceContext& dc, const Target& target, Point at, const Shown* first,
                    const Shown* last, const Rect& bounds) {
    const font::Face& face = dc.font()->face();
    // Glyph by glyph the pieces overlap; the screen hears of the line once.
    Target t = target;
    // The clip is narrowed on the copy, so the caller's target can serve the next line unchanged.
    t.clip.intersect(bounds);
    t.surface.screen = nullptr;
    const int width = width_of(face, first, last);
    // Starts as the cell box and grows with each glyph box, because x_offset can put ink left of
    // the pen or past the advance.
    Rect drawn = Rect::from_size(at.x, at.y, width, face.height);
    if (dc.bk_mode == OPAQUE) {
        uint32_t bk = t.surface.pixel_for(dc.bk_colour);
        // The whole background goes down before the first glyph. Filling cell by cell would wipe
        // ink that a neighbour had already put in the overlap.
        paint_rect(t, Rect::from_size(at.x, at.y, width, face.height), [bk](uint32_t& p, int, int) { p = bk; });
    }
    const uint32_t ink = t.surface.pixel_for(dc.text_colour);
    int pen = at.x;
    for (const Shown* s = first; s != last; ++s) {
        const font::Glyph& g = face.glyphs[s->ch];
        const int left = pen + g.x_offset;
        // Each glyph row is padded to whole bytes: a width of 9 takes (9 + 7) / 8 = 2 bytes.
        const int stride = (g.width + 7) / 8;
        const uint8_t* bits = face.bits + g.offset;
        drawn = drawn.unite(Rect::from_size(left, at.y, g.width, face.height));
        paint_rect(t, Rect::from_size(left, at.y, g.width, face.height), [&](uint32_t& p, int x, int y) {
            int col = x - left;
            // The leftmost dot is the top bit of its byte: column 10 is in byte 1, shifted right
            // by 7 - 2 = 5. Clear bits leave the pixel alone, which is what makes TRANSPARENT mode
            // work.
            if ((bits[(y - at.y) * stride + col / 8] >> (7 - col % 8)) & 1) p = ink;
        });
        if (s->underline) {
            // Clamped to the cell's last row, so a face whose ascent equals its height still gets
            // its underline inside the cell.
            int row = at.y + std::min(face.ascent, face.height - 1);
            paint_rect(t, {pen, row, pen + g.advance, row + 1}, [ink](uint32_t& p, int, int) { p = ink; });
        }
        pen += g.advance;
    }
    // Reported through the caller's target, whose screen pointer is still set, and cut to the
    // narrowed clip so that untouched pixels are not marked dirty.
    target.surface.touched(drawn.intersect(t.clip.bounds()));
}

// Breaks `text` into the lines DrawText shows: at line feeds unless single
// line, and at blanks (or, for a word too long, between characters) to fit
// `width` with DT_WORDBREAK.
struct Span {
    // Half-open indexes into the shown characters, not into the caller's string.
    size_t begin, end;
};

// Empty text still yields one empty line, so DrawText gives it one line of height. A line feed in
// the middle of a pair, as in "a\n\nb", yields an empty line of its own.
std::vector<Span> break_lines(const font::Face& face, const Line& text, UINT format, int width) {
    std::vector<Span> lines;
    auto wrap = [&](size_t begin, size_t end) {
        // Each pass emits one line and moves `begin` forward, which is what ends the loop.
        while (true) {
            size_t fit = begin;
            int w = 0;
            while (fit < end && w + advance(face, text[fit].ch) <= width) w += advance(face, text[fit++].ch);
            if (fit == end) {
                lines.push_back({begin, end});
                return;
            }
            // Break at the last blank that leaves the line fitting; drop the blanks.
            size_t blank = fit;
            while (blank > begin && text[blank].ch != ' ') --blank;
            // The second test covers a blank at `begin` itself, where the backward search stops
            // without having moved. With room for four equal characters, "ab cd" stops fitting at
            // index 4, breaks at the blank at 2 and goes on from 3.
            if (blank > begin || text[begin].ch == ' ') {
                size_t next = blank;
                while (next < end && text[next].ch == ' ') ++next;
                lines.push_back({begin, blank});
                if (next == end) return;
                begin = next;
            } else {
                // Takes at least one character even when `width` is narrower than a glyph or
                // negative; otherwise `begin` would stand still and the loop would not end.
                fit = std::max(fit, begin + 1);
                lines.push_back({begin, fit});
                begin = fit;
            }
        }
    };
    const bool single = format & DT_SINGLELINE;
    size_t start = 0;
    // Runs one step past the last character so that the text after the final break is emitted too.
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool at_end = i == text.size();
        const uint8_t ch = at_end ? 0 : text[i].ch;
        if (!at_end && (single || (ch != '\n' && ch != '\r'))) continue;
        if (at_end && start == i && !lines.empty()) break;  // a final line feed ends the text
        if (format & DT_WORDBREAK && !single)
            wrap(start, i);
        else
            lines.push_back({start, i});
        // Carriage return and line feed together count as one break, not two.
        if (!at_end && ch == '\r' && i + 1 < text.size() && text[i + 1].ch == '\n') ++i;
        start = i + 1;
    }
    return lines;
}

HFONT make_dialog_font(bool bold) {
    auto font = std::make_unique<Font>(bold);
    // Must be set before the move below, which hands the object over to the handle table.
    font->stock = true;
    return register_object(std::move(font));
}

}  // namespace

namespace gdi {

HFONT dialog_font(bool bold) {
    // Both handles are made once, on the first call, so repeated calls use up no further table
    // entries.
    static const HFONT regular = make_dialog_font(false), heavy = make_dialog_font(true);
    return bold ? heavy : regular;
}

Size dialog_base_units() {
    const font::Face& face = font::regular();
    return {face.average_width, face.height};
}

}  // namespace gdi
}  // namespace platform

using namespace platform;

BOOL WINAPI TextOut(HDC hdc, int nXStart, int nYStart, LPCSTR lpszString, int cbString) {
    DeviceContext* dc = device_context(hdc);
    // A null string is accepted with a count of 0, since nothing is then read from it.
    if (!dc || cbString < 0 || (cbString > 0 && !lpszString)) return FALSE;
    Target t = dc->target();
    Line line = shown_text(lpszString, cbString, false);
    Point at{nXStart + t.origin.x, nYStart + t.origin.y};
    draw_text_line(*dc, t, at, line.data(), line.data() + line.size(), t.surface.bounds());
    return TRUE;
}

// Strips prefixes, breaks lines, then either measures or draws. The order matters: widths are
// taken from shown characters, so a removed '&' takes no room.
int WINAPI DrawText(HDC hdc, LPCSTR lpsz, int cb, LPRECT lprc, UINT fuFormat) {
    DeviceContext* dc = device_context(hdc);
    // A null string with a negative count is refused here too, before strlen could see it.
    if (!dc || !lprc || (!lpsz && cb != 0)) return 0;
    if (cb < 0) cb = static_cast<int>(std::strlen(lpsz));
    const font::Face& face = dc->font()->face();
    const Rect box = from_api(*lprc);
    Line text = shown_text(lpsz, cb, !(fuFormat & DT_NOPREFIX));
    std::vector<Span> lines = break_lines(face, text, fuFormat, box.width());
    const int height = static_cast<int>(lines.size()) * face.height;

    if (fuFormat & DT_CALCRECT) {
        int widest = 0;
        for (const Span& l : lines)
            widest = std::max(widest, width_of(face, text.data() + l.begin, text.data() + l.end));
        lprc->right = static_cast<INT16>(box.left + widest);
        lprc->bottom = static_cast<INT16>(box.top + height);
        return static_cast<int>(height);
    }

    Target t = dc->target();
    int y = box.top;
    if (fuFormat & DT_SINGLELINE) {
        // Centring a 16-row face in a 20-row box starts 2 rows down; in a 10-row box it starts 3
        // rows above the top. DT_VCENTER wins if DT_BOTTOM is set as well.
        if (fuFormat & DT_VCENTER) y = box.top + (box.height() - face.height) / 2;
        else if (fuFormat & DT_BOTTOM) y = box.bottom - face.height;
    }
    // DT_NOCLIP lifts the limit of the box but not the DC's own clip, which draw_text_line still
    // applies.
    const Rect bounds = fuFormat & DT_NOCLIP ? t.surface.bounds() : t.to_device(box);
    for (const Span& l : lines) {
        const Shown* first = text.data() + l.begin;
        const Shown* last = text.data() + l.end;
        const int w = width_of(face, first, last);
        int x = box.left;
        if (fuFormat & DT_CENTER) x = box.left + (box.width() - w) / 2;
        else if (fuFormat & DT_RIGHT) x = box.right - w;
        // Layout stays in the DC's coordinates up to here; the origin is added once, at the call.
        draw_text_line(*dc, t, {x + t.origin.x, y + t.origin.y}, first, last, bounds);
        y += face.height;
    }
    return height;
}

DWORD WINAPI GetTextExtent(HDC hdc, LPCSTR lpszString, int cbString) {
    DeviceContext* dc = device_context(hdc);
    if (!dc || cbString < 0 || (cbString > 0 && !lpszString)) return 0;
    const font::Face& face = dc->font()->face();
    Line line = shown_text(lpszString, cbString, false);
    // Width in the low word, height in the high. An empty string has width 0 but still carries the
    // face's height.
    return MAKELONG(width_of(face, line.data(), line.data() + line.size()), face.height);
}
