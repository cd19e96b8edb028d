// Shapes, lines, pixels and the system colours, on the 8 x 8 screen.
#include "gdi_fixture.h"

namespace gdi_test {
namespace {

// Draws a picture from rows of characters: '.' black, '#' white, 'r' red...
Pixels art(std::initializer_list<const char*> rows) {
    // Rows are joined with no check of their length, so a row one character short shifts every
    // later pixel. An 8 x 8 picture needs 64 characters in all.
    Pixels out;
    for (const char* row : rows)
        for (const char* c = row; *c; ++c)
            out.push_back(*c == '#' ? W : *c == 'r' ? R : *c == 'g' ? G : *c == 'b' ? B : *c == 'n' ? 0x000080 : K);
    return out;
}

TEST_F(Screen, FillRectWithBrushOrSystemColour) {
    // Right and bottom are excluded: {1, 1, 4, 3} covers columns 1 to 3 of rows 1 and 2, six
    // pixels.
    RECT rc = {1, 1, 4, 3};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    EXPECT_TRUE(FillRect(dc, &rc, red));
    RECT rc2 = {5, 4, 7, 6};
    // A system colour travels in the brush argument as its index plus one, which keeps index 0
    // apart from a null handle. The 'n' pixels are this call's RGB(0, 0, 128).
    EXPECT_TRUE(FillRect(dc, &rc2, static_cast<HBRUSH>(COLOR_ACTIVECAPTION + 1)));
    RECT inverted = {3, 7, 1, 8};  // right before left: empty
    // An empty rectangle counts as success but paints nothing, so row 7 stays black in the picture
    // below.
    EXPECT_TRUE(FillRect(dc, &inverted, red));
    // The null brush also succeeds without painting; the red from the first call must still be
    // there.
    EXPECT_TRUE(FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    // A number that is no brush handle and a missing rectangle are both refused, and neither call
    // may touch the screen.
    EXPECT_FALSE(FillRect(dc, &rc, 54321));
    EXPECT_FALSE(FillRect(dc, nullptr, red));
    EXPECT_PIXELS(screen_pixels(), art({"........",
                                        ".rrr....",
                                        ".rrr....",
                                        "........",
                                        ".....nn.",
                                        ".....nn.",
                                        "........",
                                        "........"}),
                  8);
    DeleteObject(red);
}

TEST_F(Screen, FramesAndInversions) {
    RECT frame = {0, 0, 4, 3};
    EXPECT_TRUE(FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    // The inversion overlaps the frame's lower right corner on purpose. In row 2 the white pixels
    // at columns 2 and 3 turn black while the black ones at 4 and 5 turn white.
    RECT invert = {2, 2, 6, 4};
    InvertRect(dc, &invert);
    EXPECT_PIXELS(screen_pixels(), art({"####....",
                                        "#..#....",
                                        "##..##..",
                                        "..####..",
                                        "........",
                                        "........",
                                        "........",
                                        "........"}),
                  8);
}

TEST_F(Screen, FocusRectIsDottedAndUndoneByASecondCall) {
    // Border pixels are lit where x + y is even: (1,1) and (6,2) are, (6,1) and (1,2) are not. The
    // dots therefore run on around the corners instead of starting afresh on each side.
    RECT rc = {1, 1, 7, 6};
    DrawFocusRect(dc, &rc);
    EXPECT_PIXELS(screen_pixels(), art({"........",
                                        ".#.#.#..",
                                        "......#.",
                                        ".#......",
                                        "......#.",
                                        ".#.#.#..",
                                        "........",
                                        "........"}),
                  8);
    // The dots are made by inverting, so only a second call with the same rectangle puts back what
    // was there.
    DrawFocusRect(dc, &rc);
    EXPECT_PIXELS(screen_pixels(), Pixels(64, K), 8);
}

TEST_F(Screen, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // With a pen the outline lies inside the given box: columns 0 to 4 and rows 0 to 3, of which
    // the brush fills columns 1 to 3 of rows 1 and 2.
    EXPECT_TRUE(Rectangle(dc, 0, 0, 5, 4));
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The box is 3 x 3 but only columns 5 and 6 of rows 5 and 6 are filled.
    EXPECT_TRUE(Rectangle(dc, 5, 5, 8, 8));  // without a pen: a pixel short
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, pen);
    EXPECT_TRUE(Rectangle(dc, 0, 5, 3, 8));  // hollow inside
    EXPECT_PIXELS(screen_pixels(), art({"rrrrr...",
                                        "r###r...",
                                        "r###r...",
                                        "rrrrr...",
                                        "........",
                                        "rrr..##.",
                                        "r.r..##.",
                                        "rrr....."}),
                  8);
    // The red pen is still selected here, and deleting a selected object fails, so the old pen has
    // to go back before DeleteObject.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(Screen, LinesLeaveTheirEndAndDotsFillGapsWhenOpaque) {
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, dotted);
    // In transparent mode the gaps of the dotted pen keep what is on the screen, so row 0 shows
    // black between its dots.
    SetBkMode(dc, TRANSPARENT);
    MoveTo(dc, 0, 0);
    // The end point is not drawn: dots fall on columns 0, 2, 4 and 6, and column 7 stays black.
    EXPECT_TRUE(LineTo(dc, 7, 0));
    SetBkMode(dc, OPAQUE);
    // In opaque mode the background colour is drawn into the gaps, which gives the red pixels at
    // columns 1, 3 and 5 of row 2.
    SetBkColor(dc, RGB(255, 0, 0));
    MoveTo(dc, 0, 2);
    LineTo(dc, 6, 2);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // MoveTo returns the position it replaces, x in the low word and y in the high one. It is (6,
    // 2), the end of the last line, although that pixel was never drawn.
    EXPECT_EQ(MoveTo(dc, 0, 4), static_cast<DWORD>(MAKELONG(6, 2)));
    LineTo(dc, 3, 7);  // a diagonal, end excluded
    // This line starts at (3, 7), the point the diagonal left out, so the joint is drawn once. It
    // covers columns 3 to 6.
    LineTo(dc, 7, 7);
    EXPECT_PIXELS(screen_pixels(), art({"#.#.#.#.",
                                        "........",
                                        "#r#r#r..",
                                        "........",
                                        "#.......",
                                        ".#......",
                                        "..#.....",
                                        "...####."}),
                  8);
    SelectObject(dc, old);
    DeleteObject(dotted);
}

TEST_F(Screen, PixelsAreClippedAndReadBack) {
    // The origin moves logical coordinates, while the region is given in screen coordinates. Only
    // screen pixels 2 and 3 each way can be reached, which are logical 1 and 2.
    HDC clipped = platform::gdi::create_screen_dc({1, 1}, platform::Region({2, 2, 4, 4}));
    EXPECT_EQ(SetPixel(clipped, 1, 1, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(clipped, 1, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(10, 20, 30)) << "logical (1,1) is screen (2,2)";
    // Logical (0,0) is screen (1,1), outside the region. The failure value is no colour, and the
    // read of (1,1) through the full DC further down shows nothing was written.
    EXPECT_EQ(SetPixel(clipped, 0, 0, RGB(1, 1, 1)), 0xFFFFFFFFu);
    EXPECT_EQ(GetPixel(clipped, 5, 5), 0xFFFFFFFFu);
    // Column 8 is just past the 8-pixel screen, so reading fails even in a DC that covers all of
    // it.
    EXPECT_EQ(GetPixel(dc, 8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
    platform::gdi::delete_screen_dc(clipped);

    // A monochrome bitmap takes the nearer of black and white.
    MemoryDC mono(CreateBitmap(1, 1, 1, 1, nullptr));
    // The return value is the colour stored, not the one asked for, so a caller can see the
    // rounding.
    EXPECT_EQ(SetPixel(mono.dc, 0, 0, RGB(200, 200, 100)), RGB(255, 255, 255));
    EXPECT_EQ(SetPixel(mono.dc, 0, 0, RGB(100, 100, 100)), RGB(0, 0, 0));
}

TEST(SystemColours, Windows31DefaultScheme) {
    struct Case {
        int index;
        COLORREF colour;
    } cases[] = {
        {COLOR_WINDOW, RGB(255, 255, 255)},       {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
        {COLOR_BTNFACE, RGB(192, 192, 192)},      {COLOR_BTNSHADOW, RGB(128, 128, 128)},
        {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_ACTIVECAPTION, RGB(0, 0, 128)},
        {COLOR_CAPTIONTEXT, RGB(255, 255, 255)},  {COLOR_INACTIVECAPTION, RGB(255, 255, 255)},
        {COLOR_INACTIVECAPTIONTEXT, RGB(0, 0, 0)}, {COLOR_GRAYTEXT, RGB(128, 128, 128)},
        {COLOR_WINDOWFRAME, RGB(0, 0, 0)},        {COLOR_HIGHLIGHT, RGB(0, 0, 128)},
        {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}, {COLOR_BTNTEXT, RGB(0, 0, 0)},
    };
    // The index is printed on failure because the loop gives every case the same source line.
    for (const Case& c : cases) EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
    // An index outside the table gives 0, which is also black, so the result alone cannot tell a
    // bad index from a black system colour.
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT + 1), 0u);
}

}  // namespace
}  // namespace gdi_test
