// BitBlt, StretchBlt and PatBlt: raster operations, stretch modes, format
// conversions and clipping, on tiny bitmaps checked pixel by pixel.
#include "gdi_fixture.h"

#include <algorithm>
#include <random>

namespace gdi_test {
namespace {

const Pixels kDest = {0x000000, 0xFF00FF, 0x00FF00, 0x123456};
const Pixels kSource = {0xFFFFFF, 0x00FFFF, 0x0F0F0F, 0x000000};

TEST(RasterOps, EachOperationOnTwoByTwo) {
    struct Case {
        const char* name;
        DWORD rop;
        Pixels expected;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, kSource},
        {"SRCPAINT", SRCPAINT, {0xFFFFFF, 0xFFFFFF, 0x0FFF0F, 0x123456}},
        {"SRCAND", SRCAND, {0x000000, 0x0000FF, 0x000F00, 0x000000}},
        {"SRCINVERT", SRCINVERT, {0xFFFFFF, 0xFFFF00, 0x0FF00F, 0x123456}},
        {"BLACKNESS", BLACKNESS, {K, K, K, K}},
        {"WHITENESS", WHITENESS, {W, W, W, W}},
        {"DSTINVERT", DSTINVERT, {0xFFFFFF, 0x00FF00, 0xFF00FF, 0xEDCBA9}},
        {"PATCOPY", PATCOPY, {0x010203, 0x010203, 0x010203, 0x010203}},
    };
    for (const Case& c : cases) {
        for (bool stretch : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stretch ? " StretchBlt" : " BitBlt"));
            MemoryDC dst(colour_bitmap(2, 2, kDest));
            MemoryDC src(colour_bitmap(2, 2, kSource));
            HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
            HGDIOBJ old = SelectObject(dst.dc, brush);
            BOOL ok = stretch ? StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, c.rop)
                              : BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop);
            EXPECT_TRUE(ok);
            EXPECT_PIXELS(dst.pixels(), c.expected, 2);
            SelectObject(dst.dc, old);
            DeleteObject(brush);
        }
    }
}

TEST(RasterOps, PatBltTakesOnlySourcelessOperations) {
    MemoryDC dst(colour_bitmap(2, 2, kDest));
    EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 1, 2, DSTINVERT));
    EXPECT_PIXELS(dst.pixels(), (Pixels{0xFFFFFF, 0xFF00FF, 0xFF00FF, 0x123456}), 2);
    EXPECT_FALSE(PatBlt(dst.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 2, dst.dc, 0, 0, 0x00123456));
    EXPECT_FALSE(PatBlt(0, 0, 0, 2, 2, BLACKNESS));
    // A negative extent reaches back from the corner.
    EXPECT_TRUE(PatBlt(dst.dc, 2, 2, -1, -1, BLACKNESS));
    EXPECT_PIXELS(dst.pixels(), (Pixels{0xFFFFFF, 0xFF00FF, 0xFF00FF, 0x000000}), 2);
}

// A 4 x 4 source shrunk to 2 x 2: each destination pixel stands for a 2 x 2
// block, of which COLORONCOLOR keeps the top-left pixel.
TEST(StretchModes, ShrinkCombinesOrDropsRowsAndColumns) {
    auto with_row = [](uint32_t ground, uint32_t line, int row) {
        Pixels p(16, ground);
        for (int x = 0; x < 4; ++x) p[row * 4 + x] = line;
        return p;
    };
    auto with_column = [](uint32_t ground, uint32_t line, int col) {
        Pixels p(16, ground);
        for (int y = 0; y < 4; ++y) p[y * 4 + col] = line;
        return p;
    };
    struct Case {
        const char* name;
        int mode;
        Pixels source;
        Pixels expected;
    } cases[] = {
        {"bright row kept by WHITEONBLACK", WHITEONBLACK, with_row(K, G, 1), {G, G, K, K}},
        {"bright row dropped by BLACKONWHITE", BLACKONWHITE, with_row(K, G, 1), {K, K, K, K}},
        {"bright row dropped by COLORONCOLOR", COLORONCOLOR, with_row(K, G, 1), {K, K, K, K}},
        {"sampled row kept by COLORONCOLOR", COLORONCOLOR, with_row(K, G, 2), {K, K, G, G}},
        {"bright column kept by WHITEONBLACK", WHITEONBLACK, with_column(K, G, 3), {K, G, K, G}},
        {"dark row kept by BLACKONWHITE", BLACKONWHITE, with_row(W, K, 3), {W, W, K, K}},
        {"dark row dropped by WHITEONBLACK", WHITEONBLACK, with_row(W, K, 3), {W, W, W, W}},
        {"colours ORed by WHITEONBLACK", WHITEONBLACK, with_column(R, B, 0), {R | B, R, R | B, R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDC dst(colour_bitmap(2, 2, {K, K, K, K}));
        MemoryDC src(colour_bitmap(4, 4, c.source));
        EXPECT_EQ(SetStretchBltMode(dst.dc, c.mode), BLACKONWHITE);
        EXPECT_EQ(GetStretchBltMode(dst.dc), c.mode);
        EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 4, 4, SRCCOPY));
        EXPECT_PIXELS(dst.pixels(), c.expected, 2);
    }
}

// The saver's stamp: SRCPAINT through WHITEONBLACK onto what is there.
TEST(StretchModes, PaintedShrinkOrsOntoTheDestination) {
    MemoryDC dst(colour_bitmap(3, 1, {0x800000, 0x800000, 0x800000}));
    MemoryDC src(colour_bitmap(6, 2, {K, K, K, K, K, K, K, G, K, K, K, K}));
    SetStretchBltMode(dst.dc, WHITEONBLACK);
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 6, 2, SRCPAINT));
    EXPECT_PIXELS(dst.pixels(), (Pixels{0x80FF00, 0x800000, 0x800000}), 3);
}

TEST(StretchModes, GrowingDuplicatesAndNegativeExtentsMirror) {
    MemoryDC src(colour_bitmap(2, 2, {R, G, B, W}));
    {
        MemoryDC dst(colour_bitmap(4, 4, Pixels(16, K)));
        EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
        EXPECT_PIXELS(dst.pixels(), (Pixels{R, R, G, G, R, R, G, G, B, B, W, W, B, B, W, W}), 4);
    }
    {
        // From the corner back: x 1 with width -2 covers columns 0 and 1.
        MemoryDC dst(colour_bitmap(2, 2, Pixels(4, K)));
        EXPECT_TRUE(StretchBlt(dst.dc, 1, 0, -2, 2, src.dc, 0, 0, 2, 2, SRCCOPY));
        EXPECT_PIXELS(dst.pixels(), (Pixels{G, R, W, B}), 2);
        EXPECT_TRUE(StretchBlt(dst.dc, 0, 1, 2, -2, src.dc, 0, 0, 2, 2, SRCCOPY));
        EXPECT_PIXELS(dst.pixels(), (Pixels{B, W, R, G}), 2);
        // Both signs negative: no mirror.
        EXPECT_TRUE(StretchBlt(dst.dc, 1, 1, -2, -2, src.dc, 1, 1, -2, -2, SRCCOPY));
        EXPECT_PIXELS(dst.pixels(), (Pixels{R, G, B, W}), 2);
    }
}

// Each source column and row lights its own bit, so an ORing shrink shows in
// every destination pixel exactly which columns and rows it was made from:
// destination pixel j of n, from m source pixels, takes [j*m/n, (j+1)*m/n)
// when shrinking and j*m/n alone when growing; a mirror counts j from the
// far end. Odd ratios, one axis alone, and a destination cut by its edge.
TEST(StretchModes, EveryDestinationPixelTakesItsRunOfSourcePixels) {
    constexpr int kW = 7, kH = 5;
    Pixels bits;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) bits.push_back((1u << x) | (1u << (8 + y)));
    MemoryDC src(colour_bitmap(kW, kH, bits));
    auto run = [](int j, int n, int m) {
        uint32_t v = 0;
        const int b = j * m / n, e = m > n ? (j + 1) * m / n : b + 1;
        for (int s = b; s < e; ++s) v |= 1u << s;
        return v;
    };
    struct Case {
        int x, w, h;  // destination left, width (negative: mirrored), height
    } cases[] = {{0, 7, 5}, {0, 3, 2}, {0, 5, 4}, {0, 2, 5}, {0, 7, 2}, {0, 1, 1},
                 {0, 10, 8}, {0, 12, 3}, {2, -3, 4}, {6, -7, 5}, {-2, 5, 3}, {-3, 7, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", " << c.w << " x " << c.h);
        const int w = std::abs(c.w), left = c.w < 0 ? c.x + c.w + 1 : c.x;
        MemoryDC dst(colour_bitmap(12, 8, Pixels(96, K)));
        SetStretchBltMode(dst.dc, WHITEONBLACK);
        EXPECT_TRUE(StretchBlt(dst.dc, c.x, 0, c.w, c.h, src.dc, 0, 0, kW, kH, SRCPAINT));
        Pixels expected(96, K);
        for (int y = 0; y < c.h; ++y)
            for (int i = 0; i < w; ++i) {
                if (left + i < 0 || left + i >= 12) continue;
                const int j = c.w < 0 ? w - 1 - i : i;
                expected[y * 12 + left + i] = run(j, w, kW) | run(y, c.h, kH) << 8;
            }
        EXPECT_PIXELS(dst.pixels(), expected, 12);
    }
}

// The same along one wide row, where runs are long and rows long enough for
// the vector loops: every width from 1 to the source's 24, either way round.
TEST(StretchModes, LongRunsTakeTheirSourcePixelsToo) {
    constexpr int kW = 24;
    Pixels bits;
    for (int x = 0; x < kW; ++x) bits.push_back(1u << x);
    MemoryDC src(colour_bitmap(kW, 1, bits));
    for (int w = -kW; w <= kW; ++w) {
        if (w == 0) continue;
        SCOPED_TRACE(testing::Message() << "width " << w);
        const int n = std::abs(w);
        MemoryDC dst(colour_bitmap(kW, 1, Pixels(kW, K)));
        SetStretchBltMode(dst.dc, WHITEONBLACK);
        EXPECT_TRUE(StretchBlt(dst.dc, w < 0 ? n - 1 : 0, 0, w, 1, src.dc, 0, 0, kW, 1, SRCPAINT));
        Pixels expected(kW, K);
        for (int i = 0; i < n; ++i) {
            const int j = w < 0 ? n - 1 - i : i;
            uint32_t v = 0;
            for (int s = j * kW / n; s < (j + 1) * kW / n; ++s) v |= 1u << s;
            expected[i] = v;
        }
        EXPECT_PIXELS(dst.pixels(), expected, kW);
    }
}

// Random stretches, shrinks and mirrors, sources read partly past their
// edges and destinations cut by theirs, in every mode and raster operation,
// against the rule worked out pixel by pixel: destination pixel j of n takes
// the source pixels [s + j*m/n, s + (j+1)*m/n) of m when shrinking except
// with COLORONCOLOR, s + j*m/n alone otherwise, those inside the source only.
TEST(StretchModes, RandomBlitsMatchThePixelByPixelRule) {
    std::mt19937 random(2026);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    struct Run {
        int begin, end;
    };
    // Along one axis: for each destination pixel from the corner x of extent
    // w (negative: reaching back), the run it takes from source start sx,
    // extent sw, in a source `limit` long.
    auto runs = [](int x, int w, int sx, int sw, int limit, bool sample, std::vector<int>& at, std::vector<Run>& run) {
        bool mirror = false;
        if (w < 0) mirror = !mirror, x += w + 1, w = -w;
        if (sw < 0) mirror = !mirror, sx += sw + 1, sw = -sw;
        at.clear();
        run.clear();
        for (int i = 0; i < w; ++i) {
            const int j = mirror ? w - 1 - i : i;
            const int b = sx + j * sw / w, e = sw > w && !sample ? sx + (j + 1) * sw / w : b + 1;
            at.push_back(x + i);
            run.push_back({std::clamp(b, 0, limit), std::clamp(e, std::clamp(b, 0, limit), limit)});
        }
    };
    const int modes[] = {WHITEONBLACK, BLACKONWHITE, COLORONCOLOR};
    const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND, SRCINVERT};
    for (int trial = 0; trial < 400; ++trial) {
        const int sw = between(1, 60), sh = between(1, 12), dw = between(1, 40), dh = between(1, 10);
        const int mode = modes[between(0, 2)];
        // A bit or two a source pixel (their complement for the ANDing
        // mode), so that a combine shows which pixels went into it.
        Pixels source(sw * sh), dest(dw * dh);
        for (uint32_t& p : source) {
            p = (1u << between(0, 23)) | (between(0, 3) == 0 ? 1u << between(0, 23) : 0);
            if (mode == BLACKONWHITE) p ^= 0xFFFFFF;
        }
        for (uint32_t& p : dest) p = random() & 0xFFFFFF;
        const DWORD rop = rops[between(0, 3)];
        const int xd = between(-10, dw + 5), yd = between(-3, dh + 2), wd = between(-60, 60), hd = between(-12, 12);
        const int xs = between(-5, sw + 2), ys = between(-2, sh + 1), ws = between(-70, 70), hs = between(-14, 14);
        if (wd == 0 || hd == 0 || ws == 0 || hs == 0) continue;
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << sw << "x" << sh << " onto " << dw << "x" << dh
                                        << ", mode " << mode << ", rop " << std::hex << rop << std::dec << ", dest "
                                        << xd << "," << yd << " " << wd << "x" << hd << ", source " << xs << ","
                                        << ys << " " << ws << "x" << hs);
        MemoryDC src(colour_bitmap(sw, sh, source));
        MemoryDC dst(colour_bitmap(dw, dh, dest));
        SetStretchBltMode(dst.dc, mode);
        EXPECT_TRUE(StretchBlt(dst.dc, xd, yd, wd, hd, src.dc, xs, ys, ws, hs, rop));

        const bool sample = mode == COLORONCOLOR;
        std::vector<int> cols, rows;
        std::vector<Run> across, down;
        runs(xd, wd, xs, ws, sw, sample, cols, across);
        runs(yd, hd, ys, hs, sh, sample, rows, down);
        Pixels expected = dest;
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < cols.size(); ++c) {
                if (cols[c] < 0 || cols[c] >= dw || rows[r] < 0 || rows[r] >= dh) continue;
                if (across[c].begin >= across[c].end || down[r].begin >= down[r].end) continue;
                uint32_t v = mode == BLACKONWHITE ? 0xFFFFFF : 0;
                for (int y = down[r].begin; y < down[r].end; ++y)
                    for (int x = across[c].begin; x < across[c].end; ++x)
                        v = mode == BLACKONWHITE ? v & source[y * sw + x] : v | source[y * sw + x];
                uint32_t& d = expected[rows[r] * dw + cols[c]];
                d = rop == SRCCOPY ? v : rop == SRCPAINT ? d | v : rop == SRCAND ? d & v : d ^ v;
            }
        EXPECT_PIXELS(dst.pixels(), expected, dw);
        if (HasFailure()) break;
    }
}

TEST(StretchModes, ZeroSizesDrawNothing) {
    MemoryDC src(colour_bitmap(2, 2, {W, W, W, W}));
    MemoryDC dst(colour_bitmap(2, 2, {K, K, K, K}));
    int sizes[][4] = {{0, 2, 2, 2}, {2, 0, 2, 2}, {2, 2, 0, 2}, {2, 2, 2, 0}};
    for (auto& s : sizes) EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, s[0], s[1], src.dc, 0, 0, s[2], s[3], SRCCOPY));
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 0, 2, src.dc, 0, 0, SRCCOPY));
    EXPECT_PIXELS(dst.pixels(), (Pixels{K, K, K, K}), 2);
}

TEST(Conversions, MonochromeAndColourMeetThroughTheDcColours) {
    // Mono to colour: black dots take the text colour, white the background.
    const uint8_t bits[] = {0x80, 0x00, 0x40, 0x00};  // rows: white black / black white
    MemoryDC mono(CreateBitmap(2, 2, 1, 1, bits));
    MemoryDC colour(colour_bitmap(2, 2, Pixels(4, K)));
    SetTextColor(colour.dc, RGB(255, 0, 0));
    SetBkColor(colour.dc, RGB(0, 0, 255));
    EXPECT_TRUE(BitBlt(colour.dc, 0, 0, 2, 2, mono.dc, 0, 0, SRCCOPY));
    EXPECT_PIXELS(colour.pixels(), (Pixels{B, R, R, B}), 2);

    // Colour to mono: the source's background colour turns white, the rest black.
    MemoryDC picture(colour_bitmap(2, 2, {G, R, R, G}));
    SetBkColor(picture.dc, RGB(0, 255, 0));
    EXPECT_TRUE(BitBlt(mono.dc, 0, 0, 2, 2, picture.dc, 0, 0, SRCCOPY));
    EXPECT_PIXELS(mono.pixels(), (Pixels{W, K, K, W}), 2);
}

TEST_F(Screen, ClippedByTheRegionAndTheScreenEdge) {
    MemoryDC src(colour_bitmap(4, 4, Pixels(16, G)));
    // Logical (0,0) at screen (2,2); only screen [3,6) x [3,6) may be drawn.
    HDC clipped = platform::gdi::create_screen_dc({2, 2}, platform::Region({3, 3, 6, 6}));
    EXPECT_TRUE(BitBlt(clipped, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY));
    Pixels expected(64, K);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x) expected[y * 8 + x] = G;
    EXPECT_PIXELS(screen_pixels(), expected, 8);
    EXPECT_EQ(platform::screen().dirty().region().bounds(), (platform::Rect{3, 3, 6, 6}));

    // Past the bottom-right edge: only the 2 x 2 corner lands.
    platform::gdi::set_screen_dc(clipped, {6, 6}, platform::Region({0, 0, 100, 100}));
    MemoryDC red(colour_bitmap(4, 4, Pixels(16, R)));
    EXPECT_TRUE(StretchBlt(clipped, 0, 0, 4, 4, red.dc, 0, 0, 4, 4, SRCCOPY));
    for (int y = 6; y < 8; ++y)
        for (int x = 6; x < 8; ++x) expected[y * 8 + x] = R;
    EXPECT_PIXELS(screen_pixels(), expected, 8);
    EXPECT_TRUE(platform::gdi::delete_screen_dc(clipped));
    EXPECT_FALSE(platform::gdi::delete_screen_dc(clipped));
}

TEST_F(Screen, SourceIsClippedToItsBitmap) {
    MemoryDC src(colour_bitmap(2, 2, Pixels(4, W)));
    EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, src.dc, -1, -1, SRCCOPY));
    Pixels expected(64, K);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x) expected[y * 8 + x] = W;
    EXPECT_PIXELS(screen_pixels(), expected, 8);
}

TEST_F(Screen, OverlappingCopyOnTheScreenReadsTheOldPixels) {
    for (int x = 0; x < 4; ++x) SetPixel(dc, x, 0, RGB(x * 10, 0, 0));
    EXPECT_TRUE(BitBlt(dc, 1, 0, 4, 1, dc, 0, 0, SRCCOPY));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(dc, x, 0), RGB(std::max(x - 1, 0) * 10, 0, 0)) << x;
}

TEST_F(Screen, DirtyRectanglesCoverWhatWasDrawn) {
    RECT rc = {1, 2, 4, 5};
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetPixel(dc, 7, 7, RGB(1, 1, 1));
    platform::Region dirty = platform::screen().take_dirty().region();
    EXPECT_TRUE(dirty.contains({1, 2}) && dirty.contains({3, 4}) && dirty.contains({7, 7}));
    EXPECT_FALSE(dirty.contains({0, 0}) || dirty.contains({4, 4}) || dirty.contains({6, 7}));
    EXPECT_TRUE(platform::screen().dirty().empty());
}

TEST(EmptyScreen, DrawingOnZeroByZeroIsHarmless) {
    ASSERT_TRUE(platform::init_screen({0, 0}));
    HDC dc = platform::gdi::create_screen_dc({0, 0}, platform::Region({0, 0, 640, 480}));
    MemoryDC src(colour_bitmap(2, 2, Pixels(4, W)));
    RECT rc = {0, 0, 10, 10};
    EXPECT_TRUE(FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_TRUE(StretchBlt(dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCPAINT));
    EXPECT_TRUE(BitBlt(src.dc, 0, 0, 2, 2, dc, 0, 0, SRCCOPY));  // nothing to read: untouched
    EXPECT_PIXELS(src.pixels(), Pixels(4, W), 2);
    EXPECT_EQ(GetPixel(dc, 0, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(TextOut(dc, 0, 0, "x", 1));
    EXPECT_TRUE(platform::screen().dirty().empty());
    platform::gdi::delete_screen_dc(dc);
}

}  // namespace
}  // namespace gdi_test
