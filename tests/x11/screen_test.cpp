// The screen on the server: through a random run of leaves, clears, a
// dialog coming and going and fills of the whole screen, drawn with GDI and
// shown by the X11 backend as fills and pixels, the saver's window holds
// what the framebuffer holds after every step.
// GoogleTest first: Xlib's None and Bool macros would break its templates.
#include <gtest/gtest.h>

#include "xserver.h"

#include <windows.h>

#include <random>

#include "backend/x11/x11.h"
#include "core/command_line.h"
#include "gdi/dc.h"
#include "gdi/framebuffer.h"

namespace {

using platform::Rect;
using platform::Region;

// Draws random steps through GDI into a screen DC, then hands the framebuffer and its dirty area
// to the backend and reads the server's root window back to compare the two pixel by pixel. The
// server's screen, the framebuffer and the saver's window share one size, so the root window shows
// just the saver. The clip set when the dialog comes stays on the DC until it goes, so the steps
// between draw around it. The seed is fixed, so the same build repeats the same run.
constexpr int kWidth = 96, kHeight = 72;

TEST(X11Screen, TheServerHoldsTheFramebufferThroughRandomTicksClearsAndDialogs) {
    std::string why;
    auto server = x11test::Xvfb::start(kWidth, kHeight, {}, why);
    if (!server) GTEST_SKIP() << "no X server for the X11 tests: " << why;
    // The backend is passed no display name, so DISPLAY has to name the private server before the
    // backend is created.
    setenv("DISPLAY", server->name().c_str(), 1);
    platform::set_host_window({});
    std::string error;
    auto b = platform::x11::create(error);
    ASSERT_TRUE(b->open(platform::backend::Presentation::saver, error)) << error;
    platform::backend::TopLevel saver;
    saver.window = 0x10;
    saver.rect = {0, 0, kWidth, kHeight};
    saver.visible = true;
    b->update_top_levels({saver});

    ASSERT_TRUE(platform::init_screen({kWidth, kHeight}));
    const Rect all_rect{0, 0, kWidth, kHeight};
    HDC screen = platform::gdi::create_screen_dc({0, 0}, Region(all_rect));
    ASSERT_NE(screen, 0);
    // WHITEONBLACK ORs the dropped rows and columns into the kept ones, so a shrunken leaf keeps
    // its green pixels.
    SetStretchBltMode(screen, WHITEONBLACK);
    // A 30 x 32 leaf: green pixels on black.
    HDC leaf = CreateCompatibleDC(0);
    HBITMAP leaf_bitmap = CreateCompatibleBitmap(screen, 30, 32);
    HGDIOBJ old = SelectObject(leaf, leaf_bitmap);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 30; ++x) SetPixel(leaf, x, y, (x * 3 + y * 5) % 7 < 4 ? RGB(0, 255, 0) : 0);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 128));
    const RECT all = {0, 0, kWidth, kHeight};
    const RECT dialog = {20, 14, 70, 50};
    bool dialog_up = false;

    std::mt19937 random(14);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int leaves = 0;
    for (int step = 0; step < 150; ++step) {
        // Out of 100: 0-5 toggles the dialog, 6-8 fills with blue, 9-15 clears, and the rest draws
        // a leaf.
        const int what = between(0, 99);
        if (what < 6) {
            // The dialog comes, or goes and leaves its area black.
            dialog_up = !dialog_up;
            Region clip(all_rect);
            if (dialog_up) {
                FillRect(screen, &dialog, white);
                FrameRect(screen, &dialog, black);
                const RECT caption = {21, 15, 69, 24};
                FillRect(screen, &caption, blue);
                SetBkMode(screen, TRANSPARENT);
                TextOut(screen, 24, 30, "Password:", 9);
                // The dialog is painted while the clip still covers it; the narrower clip counts
                // from the next step.
                clip.subtract({dialog.left, dialog.top, dialog.right, dialog.bottom});
            } else {
                FillRect(screen, &dialog, black);
            }
            platform::gdi::set_screen_dc(screen, {0, 0}, clip);
        } else if (what < 9) {
            FillRect(screen, &all, blue);
        } else if (leaves == 15 || what < 16) {
            FillRect(screen, &all, black);
            leaves = 0;
        } else {
            const int w = between(1, 30), h = between(1, 32);
            // Leaves may hang over an edge or miss the screen: x = 96 starts just past the right
            // side. SRCPAINT ORs, so a leaf's black pixels keep what lies under them.
            EXPECT_TRUE(StretchBlt(screen, between(-10, kWidth), between(-10, kHeight), w, h, leaf, 0, 0, 30, 32,
                                   SRCPAINT));
            ++leaves;
        }
        const platform::Framebuffer& fb = platform::screen();
        b->present(fb, platform::screen().take_dirty());
        // Copies 96 x 72 = 6912 pixels in one run, which relies on the rows lying back to back.
        std::vector<uint32_t> expected(fb.row(0), fb.row(0) + kWidth * kHeight);
        std::vector<uint32_t> got;
        const bool same = x11test::wait_until(
            [&] {
                // This connection is not ordered with the backend's drawing, so an early read may
                // see the old picture and is repeated.
                got = x11test::read_pixels(server->connection(), DefaultRootWindow(server->connection()), 0, 0,
                                           kWidth, kHeight);
                return got == expected;
            },
            2000);
        ASSERT_TRUE(same) << "step " << step << " (" << what << ")";
    }
    // GDI does not delete a bitmap that is selected into a DC, so the old one goes back first.
    SelectObject(leaf, old);
    DeleteObject(leaf_bitmap);
    DeleteDC(leaf);
    DeleteObject(blue);
    platform::gdi::delete_screen_dc(screen);
}

}  // namespace
