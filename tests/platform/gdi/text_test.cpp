// Text: DrawText's layout through DT_CALCRECT and by pixels, prefixes,
// clipping, TextOut's background modes and GetTextExtent.
#include <numeric>

#include "gdi/font.h"
#include "gdi/text.h"
#include "gdi_fixture.h"

namespace gdi_test {
namespace {

// Checks text drawing and measuring against widths and heights summed from the font's own glyph
// table, so the expected boxes follow the font and not fixed numbers. The fixture selects the
// regular dialog font into the DC; the tests that draw then bring up a small screen and point the
// DC at it first. What was drawn is judged by the box of pixels that differ from a known ground
// colour, or pixel by pixel, and layout by the rectangle DT_CALCRECT hands back.
const platform::font::Face& face() { return platform::font::regular(); }

// Sums the advances with no special meaning for '&' or a newline. The cast keeps a byte above 127
// from becoming a negative index where char is signed.
int width_of(const std::string& s) {
    return std::accumulate(s.begin(), s.end(), 0,
                           [](int w, char c) { return w + face().glyphs[static_cast<uint8_t>(c)].advance; });
}

// A DC with the regular dialog font on the screen.
struct Text : Screen {
    void SetUp() override {
        Screen::SetUp();
        SelectObject(dc, platform::gdi::dialog_font(false));
    }
    // The box of pixels that are no longer `ground`.
    platform::Rect changed(uint32_t ground) {
        // Starts empty and grows by one 1 x 1 box per differing pixel. Pixels drawn in the ground
        // colour are not seen, so a caller picks a ground that the text or its background stands
        // out from.
        platform::Rect box;
        const platform::Framebuffer& fb = platform::screen();
        for (int y = 0; y < fb.height(); ++y)
            for (int x = 0; x < fb.width(); ++x)
                if (fb.pixel(x, y) != ground) box = box.unite({x, y, x + 1, y + 1});
        return box;
    }
    void fill(COLORREF colour) {
        // 32767 is the largest signed 16-bit coordinate, so the fill covers a screen of whatever
        // size the test set up.
        RECT all = {0, 0, 32767, 32767};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
};

TEST_F(Text, CalcRectLaysOutLines) {
    struct Case {
        const char* text;
        int width;
        UINT format;
        std::vector<std::string> lines;  // as shown
    } cases[] = {
        {"aa bb cc", width_of("aa bb"), DT_WORDBREAK, {"aa bb", "cc"}},
        {"aa bb cc", 1000, DT_WORDBREAK, {"aa bb cc"}},
        {"aa  bb", width_of("bb"), DT_WORDBREAK, {"aa", "bb"}},  // "bb" is the wider
        {"bbbbbb", width_of("bb") + 1, DT_WORDBREAK, {"bb", "bb", "bb"}},
        {"aa\nbb", 1000, 0, {"aa", "bb"}},
        {"aa\r\nbb\n", 1000, DT_WORDBREAK, {"aa", "bb"}},
        {"a\n\nb", 1000, 0, {"a", "", "b"}},
        {"aa\nbb", 1000, DT_SINGLELINE, {"aa\nbb"}},
        {"&File", 1000, DT_SINGLELINE, {"File"}},
        {"&File", 1000, DT_SINGLELINE | DT_NOPREFIX, {"&File"}},
        {"a&&b&", 1000, DT_SINGLELINE, {"a&b"}},
        {"x &y z", width_of("x y"), DT_WORDBREAK, {"x y", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The corner is off the origin, so a layout that ignored left and top would show. The
        // bottom of 30 is a mere start value: two lines must give 20 + 2 * height.
        RECT rc = {10, 20, static_cast<INT16>(10 + c.width), 30};
        int widest = 0;
        // The right edge must shrink to the widest line shown, even where the width offered was
        // 1000.
        for (const std::string& line : c.lines) widest = std::max(widest, width_of(line));
        const int height = static_cast<int>(c.lines.size()) * face().height;
        EXPECT_EQ(DrawText(dc, c.text, -1, &rc, c.format | DT_CALCRECT), height);
        EXPECT_EQ(rc.left, 10);
        EXPECT_EQ(rc.top, 20);
        EXPECT_EQ(rc.right, 10 + widest);
        EXPECT_EQ(rc.bottom, 20 + height);
    }
    EXPECT_EQ(screen_pixels(), Pixels(64, K)) << "DT_CALCRECT draws nothing";
}

TEST_F(Text, AlignmentPlacesTheLine) {
    ASSERT_TRUE(platform::init_screen({40, 30}));
    platform::gdi::set_screen_dc(dc, {0, 0}, platform::Region({0, 0, 40, 30}));
    const int w = width_of("ab"), h = face().height;
    struct Case {
        UINT format;
        int x, y;
    } cases[] = {
        {DT_SINGLELINE, 2, 1},
        {DT_SINGLELINE | DT_CENTER, 2 + (36 - w) / 2, 1},
        {DT_SINGLELINE | DT_RIGHT, 38 - w, 1},
        {DT_SINGLELINE | DT_VCENTER | DT_CENTER, 2 + (36 - w) / 2, 1 + (28 - h) / 2},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 38 - w, 29 - h},
        {DT_VCENTER, 2, 1},  // centring needs a single line
    };
    SetBkColor(dc, RGB(255, 255, 255));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Painted afresh for each case; otherwise the cells of the case before would count as
        // changed too.
        fill(RGB(255, 0, 0));
        RECT rc = {2, 1, 38, 29};
        // The result is the height of the line alone, also when DT_VCENTER or DT_BOTTOM moves it
        // down.
        EXPECT_EQ(DrawText(dc, "ab", 2, &rc, c.format), h);
        // OPAQUE: the line's cells are exactly what changed.
        EXPECT_EQ(changed(R), (platform::Rect{c.x, c.y, c.x + w, c.y + h}));
    }
}

TEST_F(Text, PrefixUnderlinesAndGlyphsComeFromTheFont) {
    ASSERT_TRUE(platform::init_screen({16, 14}));
    platform::gdi::set_screen_dc(dc, {0, 0}, platform::Region({0, 0, 16, 14}));
    fill(RGB(255, 0, 0));
    RECT rc = {0, 0, 16, 14};
    SetBkColor(dc, RGB(255, 255, 255));
    DrawText(dc, "&i", -1, &rc, DT_SINGLELINE);
    const platform::font::Glyph& i = face().glyphs['i'];
    // The loop below compares bitmap column x with screen column x, which holds only for a glyph
    // without an offset.
    ASSERT_EQ(i.x_offset, 0);
    // Glyph rows are one bit per pixel, padded to whole bytes: a width of 9 takes (9 + 7) / 8 = 2
    // bytes.
    const int stride = (i.width + 7) / 8;
    for (int y = 0; y < face().height; ++y)
        for (int x = 0; x < i.advance; ++x) {
            // The leftmost pixel is the top bit: x = 10 is byte 1, shifted right by 5. Columns
            // from the width up to the advance have no bits and must show the background.
            bool ink = x < i.width && (face().bits[i.offset + y * stride + x / 8] >> (7 - x % 8)) & 1;
            if (y == face().ascent) ink = true;  // the underline
            EXPECT_EQ(platform::screen().pixel(x, y), ink ? K : W) << x << "," << y;
        }
    EXPECT_EQ(changed(R), (platform::Rect{0, 0, i.advance, face().height})) << "no '&' drawn";
}

TEST_F(Text, ClippedToTheRectangleUnlessNoClip) {
    ASSERT_TRUE(platform::init_screen({40, 14}));
    platform::gdi::set_screen_dc(dc, {0, 0}, platform::Region({0, 0, 40, 14}));
    RECT rc = {0, 0, 4, 14};
    DrawText(dc, "WWW", -1, &rc, DT_SINGLELINE);
    // The text is as black as the ground, so what the box measures is the white background of the
    // cells, cut off at x = 4.
    EXPECT_EQ(changed(K), (platform::Rect{0, 0, 4, face().height}));
    DrawText(dc, "WWW", -1, &rc, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(changed(K), (platform::Rect{0, 0, width_of("WWW"), face().height}));
}

TEST_F(Text, TextOutBackgroundModesAndExtent) {
    ASSERT_TRUE(platform::init_screen({40, 14}));
    platform::gdi::set_screen_dc(dc, {0, 0}, platform::Region({0, 0, 40, 14}));
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(TextOut(dc, 1, 0, "ab", 2));
    platform::Rect ink = changed(K);
    EXPECT_FALSE(ink.empty());
    for (uint32_t p : screen_pixels()) EXPECT_TRUE(p == K || p == B);
    EXPECT_LT(ink.height(), face().height) << "transparent: only the glyphs";
    SetBkMode(dc, OPAQUE);
    // Empties the record of changed areas, so that the bounds checked below come from the second
    // TextOut alone.
    platform::screen().take_dirty();
    EXPECT_TRUE(TextOut(dc, 1, 0, "ab", 2));
    const platform::Rect line{1, 0, 1 + width_of("ab"), face().height};
    EXPECT_EQ(changed(K), line);
    EXPECT_EQ(platform::screen().dirty().region().bounds(), line);

    EXPECT_EQ(GetTextExtent(dc, "ab", 2), static_cast<DWORD>(MAKELONG(width_of("ab"), face().height)));
    EXPECT_EQ(GetTextExtent(dc, "&a", 2), static_cast<DWORD>(MAKELONG(width_of("&a"), face().height)))
        << "no prefixes outside DrawText";
    SelectObject(dc, platform::gdi::dialog_font(true));
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "W", 1)), platform::font::bold().glyphs['W'].advance);
    // 999 stands for no DC, and the extent is then 0.
    EXPECT_EQ(GetTextExtent(999, "ab", 2), 0u);
    EXPECT_FALSE(TextOut(dc, 0, 0, nullptr, 3));
}

TEST(DialogFont, TwoFacesThatAreNeverDeleted) {
    HFONT regular = platform::gdi::dialog_font(false), bold = platform::gdi::dialog_font(true);
    EXPECT_NE(regular, 0);
    EXPECT_NE(regular, bold);
    EXPECT_TRUE(DeleteObject(regular));
    EXPECT_EQ(platform::gdi::dialog_font(false), regular);
    HDC dc = CreateCompatibleDC(0);
    EXPECT_EQ(SelectObject(dc, regular), GetStockObject(SYSTEM_FONT));
    // SelectObject returns the font it replaces, so this shows that the handle was still
    // selectable after DeleteObject reported success.
    EXPECT_EQ(SelectObject(dc, bold), regular);
    DeleteDC(dc);
}

}  // namespace
}  // namespace gdi_test
