// The screen's damage tracking: a fill with the colour the screen already
// has touches only what was drawn since, and nothing the eye could tell
// apart from plain drawing ever changes.
#include <random>

#include "gdi_fixture.h"

namespace gdi_test {
namespace {

using platform::Rect;
using platform::Region;

int64_t area(const Region& r) {
    int64_t n = 0;
    for (const Rect& rc : r.rects()) n += int64_t{rc.width()} * rc.height();
    return n;
}

HBRUSH black() { return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)); }

TEST_F(Screen, ClearingTheBlackScreenRefillsOnlyWhatWasDrawn) {
    RECT all = {0, 0, 8, 8};
    SetPixel(dc, 1, 1, RGB(0, 255, 0));
    RECT block = {4, 4, 6, 7};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &block, green);
    platform::screen().take_dirty();

    FillRect(dc, &all, black());
    const platform::Damage damage = platform::screen().take_dirty();
    // A clear is shown as black fills, not as pixels.
    EXPECT_TRUE(damage.pixels.empty());
    for (const platform::Damage::Fill& f : damage.fills) EXPECT_EQ(f.colour, K);
    const Region dirty = damage.region();
    EXPECT_EQ(area(dirty), 1 + 6) << "got dirty bounds " << dirty.bounds().left << "," << dirty.bounds().top << " "
                                  << dirty.bounds().right << "," << dirty.bounds().bottom;
    EXPECT_TRUE(dirty.contains({1, 1}) && dirty.contains({5, 6}));
    EXPECT_PIXELS(screen_pixels(), Pixels(64, K), 8);
    EXPECT_TRUE(platform::screen().painted().empty());

    // Nothing drawn since: a second clear writes nothing at all.
    FillRect(dc, &all, black());
    EXPECT_TRUE(platform::screen().dirty().empty());
    DeleteObject(green);
}

TEST_F(Screen, AFillOfAnotherColourOverTheWholeScreenBecomesTheBackground) {
    RECT all = {0, 0, 8, 8};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(dc, &all, white);
    EXPECT_EQ(area(platform::screen().take_dirty().region()), 64);
    EXPECT_EQ(platform::screen().background(), W);

    // Part of the screen back to black, then all of it white again: only
    // the black part is refilled.
    RECT part = {0, 0, 3, 2};
    FillRect(dc, &part, black());
    platform::screen().take_dirty();
    EXPECT_TRUE(PatBlt(dc, 0, 0, 8, 8, WHITENESS));
    EXPECT_EQ(area(platform::screen().take_dirty().region()), 6);
    EXPECT_PIXELS(screen_pixels(), Pixels(64, W), 8);

    // A fill with the background colour over part of the screen takes that
    // part out of what the next clear must refill.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    EXPECT_TRUE(PatBlt(dc, 1, 1, 2, 2, BLACKNESS));
    RECT left = {0, 0, 4, 8};
    FillRect(dc, &left, red);
    platform::screen().take_dirty();
    FillRect(dc, &all, red);
    EXPECT_TRUE(platform::screen().dirty().empty());
    EXPECT_PIXELS(screen_pixels(), Pixels(64, R), 8);
    DeleteObject(red);
}

TEST(DamageTracking, ScatteredDrawingStaysAFewRectanglesAndClearsWhole) {
    constexpr int kSide = 64;
    ASSERT_TRUE(platform::init_screen({kSide, kSide}));
    HDC dc = platform::gdi::create_screen_dc({0, 0}, Region({0, 0, kSide, kSide}));
    for (int i = 0; i < 600; ++i) SetPixel(dc, (i * 37) % kSide, (i * 11 + i / kSide * 7) % kSide, RGB(0, 255, 0));
    EXPECT_LE(platform::screen().painted().rects().size(), 129u);
    platform::screen().take_dirty();
    RECT all = {0, 0, kSide, kSide};
    FillRect(dc, &all, black());
    EXPECT_PIXELS(screen_pixels(), Pixels(kSide * kSide, K), kSide);
    EXPECT_TRUE(platform::screen().painted().empty());
    platform::gdi::delete_screen_dc(dc);
}

// What a backend shows of `damage` over `shown`: the fills in their order,
// then the pixels copied from the screen.
void show(const platform::Damage& damage, const platform::Framebuffer& fb, Pixels& shown) {
    for (const platform::Damage::Fill& f : damage.fills)
        for (int y = f.rect.top; y < f.rect.bottom; ++y)
            for (int x = f.rect.left; x < f.rect.right; ++x) shown[y * fb.width() + x] = f.colour;
    for (const Rect& r : damage.pixels.rects())
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) shown[y * fb.width() + x] = fb.pixel(x, y);
}

Pixels pixels_of(const platform::Framebuffer& fb) {
    Pixels out;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) out.push_back(fb.pixel(x, y));
    return out;
}

// More fills in a frame than are kept as fills: the oldest go out as pixels,
// and the frame still shows every one of them.
TEST(DamageTracking, PastTheFillsKeptAFrameShowsEveryFill) {
    constexpr int kSide = 16;
    platform::Framebuffer fb(kSide, kSide);
    fb.take_dirty();
    Pixels shown(kSide * kSide, K);
    for (int i = 0; i < 200; ++i)
        fb.fill(Region(Rect::from_size(i % kSide, i / kSide, 1, 1)), 0x010000u * static_cast<uint32_t>(i + 1));
    const platform::Damage damage = fb.take_dirty();
    EXPECT_LE(damage.fills.size(), 128u);
    show(damage, fb, shown);
    EXPECT_PIXELS(shown, pixels_of(fb), kSide);
}

// A fill over pixels not yet shown replaces them: they are not also sent.
TEST(DamageTracking, AFillDropsThePixelsItCovers) {
    platform::Framebuffer fb(8, 8);
    fb.take_dirty();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) fb.row(y)[x] = G;
    fb.mark_drawn({0, 0, 8, 8});
    const Rect covered{2, 2, 6, 6};
    fb.fill(Region(covered), R);
    const platform::Damage damage = fb.take_dirty();
    EXPECT_EQ(area(damage.pixels), 64 - 16) << "pixels under the fill are sent as well";
    for (const Rect& r : damage.pixels.rects()) EXPECT_TRUE(r.intersect(covered).empty());
    Pixels shown(64, K);
    show(damage, fb, shown);
    EXPECT_PIXELS(shown, pixels_of(fb), 8);
}

// The saver's drawing, stamps and clears, with a dialog coming and going
// over it, done on the screen and on a screen-sized bitmap, which has no
// damage tracking. After every step both hold the same pixels, and the
// damage the screen reported, shown on a picture the way a backend shows
// it (the fills, then the pixels copied), reproduces it: nothing that
// changed went unreported, and no fill claimed a colour it does not hold.
TEST(DamageTracking, TheScreenMatchesPlainDrawingThroughRandomTicks) {
    constexpr int kWidth = 240, kHeight = 180;
    ASSERT_TRUE(platform::init_screen({kWidth, kHeight}));
    const Rect screen_rect{0, 0, kWidth, kHeight};
    HDC saver = platform::gdi::create_screen_dc({0, 0}, Region(screen_rect));
    ASSERT_NE(saver, 0);
    MemoryDC reference(CreateCompatibleBitmap(saver, kWidth, kHeight));
    // A green disc on black, drawn with SRCPAINT as the saver draws its leaves.
    constexpr int kLeafW = 120, kLeafH = 126;
    Pixels disc;
    for (int y = 0; y < kLeafH; ++y)
        for (int x = 0; x < kLeafW; ++x) {
            const int dx = 2 * x + 1 - kLeafW, dy = 2 * y + 1 - kLeafH;
            disc.push_back(dx * dx + dy * dy < kLeafW * kLeafW ? G : K);
        }
    HBITMAP leaf_bitmap = colour_bitmap(kLeafW, kLeafH, disc);
    ASSERT_NE(leaf_bitmap, 0);
    MemoryDC leaf(leaf_bitmap);
    SetStretchBltMode(saver, WHITEONBLACK);
    SetStretchBltMode(reference.dc, WHITEONBLACK);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 128));

    Pixels shown = screen_pixels();
    platform::screen().take_dirty();
    auto show_dirty = [&] {
        const platform::Framebuffer& fb = platform::screen();
        const platform::Damage damage = platform::screen().take_dirty();
        for (const platform::Damage::Fill& f : damage.fills)
            for (int y = f.rect.top; y < f.rect.bottom; ++y)
                for (int x = f.rect.left; x < f.rect.right; ++x) shown[y * kWidth + x] = f.colour;
        for (const Rect& r : damage.pixels.rects())
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) shown[y * kWidth + x] = fb.pixel(x, y);
    };

    const RECT dialog = {60, 40, 170, 110};
    const Rect dialog_rect{dialog.left, dialog.top, dialog.right, dialog.bottom};
    auto draw_dialog = [&](HDC hdc) {
        FillRect(hdc, &dialog, white);
        FrameRect(hdc, &dialog, black());
        const RECT caption = {61, 41, 169, 54};
        FillRect(hdc, &caption, blue);
        SetBkMode(hdc, TRANSPARENT);
        TextOut(hdc, dialog.left + 8, dialog.top + 30, "Password:", 9);
    };
    HDC dialog_dc = platform::gdi::create_screen_dc({0, 0}, Region(dialog_rect));
    bool dialog_up = false;

    std::mt19937 random(20);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const RECT all = {0, 0, kWidth, kHeight};
    int leaves = 0;
    Region pile;  // all that was drawn since the last clear
    for (int step = 0; step < 600; ++step) {
        const int what = between(0, 99);
        if (what < 4) {
            // The dialog comes, or goes and leaves its area erased to black.
            dialog_up = !dialog_up;
            Region clip(screen_rect);
            if (dialog_up) {
                clip.subtract(dialog_rect);
                pile.add(dialog_rect);
                draw_dialog(dialog_dc);
                draw_dialog(reference.dc);
            } else {
                FillRect(dialog_dc, &dialog, black());
                FillRect(reference.dc, &dialog, black());
            }
            platform::gdi::set_screen_dc(saver, {0, 0}, clip);
        } else if (what < 6) {
            // Another program's fill of the whole screen in another colour.
            FillRect(saver, &all, blue);
            FillRect(reference.dc, &all, blue);
            pile.add(screen_rect);
        } else if (leaves == 15 || what < 10) {
            const bool black_before = platform::screen().background() == 0;
            FillRect(saver, &all, black());
            FillRect(reference.dc, &all, black());
            // On a black screen the clear writes only where something was drawn.
            if (black_before) {
                const Region cleared = platform::screen().dirty().region();
                for (const Rect& r : cleared.rects())
                    for (int y = r.top; y < r.bottom; ++y)
                        for (int x = r.left; x < r.right; ++x)
                            ASSERT_TRUE(pile.contains({x, y})) << "step " << step << ": cleared " << x << "," << y;
            }
            pile.clear();
            leaves = 0;
        } else {
            const int scale = between(1, 32767);
            const int w = kLeafW * scale / 32767, h = kLeafH * scale / 32767;
            const int x = between(-40, kWidth), y = between(-40, kHeight);
            EXPECT_TRUE(StretchBlt(saver, x, y, w, h, leaf.dc, 0, 0, kLeafW, kLeafH, SRCPAINT));
            EXPECT_TRUE(StretchBlt(reference.dc, x, y, w, h, leaf.dc, 0, 0, kLeafW, kLeafH, SRCPAINT));
            pile.add(Rect::from_size(x, y, w, h));
            ++leaves;
        }
        // Under the dialog, the plain bitmap has only the dialog.
        if (dialog_up && what >= 4) draw_dialog(reference.dc);
        show_dirty();
        const Pixels expected = reference.pixels();
        const Pixels got = screen_pixels();
        ASSERT_EQ(got, expected) << "step " << step << " (" << what << ")";
        ASSERT_EQ(shown, got) << "step " << step << ": a change went unreported";
    }
    platform::gdi::delete_screen_dc(dialog_dc);
    platform::gdi::delete_screen_dc(saver);
    DeleteObject(blue);
}

}  // namespace
}  // namespace gdi_test
