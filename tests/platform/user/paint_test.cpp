// Painting on an 8 x 8 screen, checked pixel by pixel: clipping of
// overlapping windows and children, uncovering without backing store, and
// the update region's messages; and what a full-screen window's start costs.
#include <sys/mman.h>
#include <unistd.h>

#include "fixture.h"
#include "user/input.h"

namespace tolvane_test {
namespace {

// Draws through window DCs on a screen small enough to write out as text, and compares every pixel
// with the expected picture. The usual path is to create windows, let run() deliver their paints,
// fill one in grey, change something, and run() again: grey that remains was left alone, while
// white or black shows an erase with a class brush. Checks made without a run() in between demand
// that the change took effect at once. The later tests use the larger default screen for frames,
// and a backend of their own that records what it is given to show.
class Paint : public UserTest {
protected:
    Paint() : UserTest({8, 8}) {}

    void SetUp() override {
        // The base goes first because it starts USER, which the class registration below needs.
        UserTest::SetUp();
        WNDCLASS wc{};
        // LogProc leaves WM_PAINT to DefWindowProc, which erases with the class brush, so a window
        // of this class turns black without drawing code.
        wc.lpfnWndProc = LogProc;
        wc.hbrBackground = GetStockObject(BLACK_BRUSH);
        wc.lpszClassName = "Black";
        ASSERT_NE(RegisterClass(&wc), 0);
    }

    // '.' white, '#' black, 'g' grey, 'd' the desktop, '?' anything else.
    std::string picture() const {
        // The result has 8 rows of 9 characters, the newline included, so a caller can cut it by
        // rows.
        std::string out;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                uint32_t p = pixel(x, y);
                out += p == 0xFFFFFF ? '.' : p == 0 ? '#' : p == 0x808080 ? 'g' : p == 0x008080 ? 'd' : '?';
            }
            out += '\n';
        }
        return out;
    }

    // The coordinates are client ones and may reach past the window, since the DC's clip cuts
    // them. Grey is the default because no window class here has a grey background.
    void fill(HWND hwnd, int left, int top, int right, int bottom, int brush = GRAY_BRUSH) {
        HDC hdc = GetDC(hwnd);
        ASSERT_NE(hdc, 0);
        RECT rc{static_cast<INT16>(left), static_cast<INT16>(top), static_cast<INT16>(right),
                static_cast<INT16>(bottom)};
        FillRect(hdc, &rc, GetStockObject(brush));
        ReleaseDC(hwnd, hdc);
    }
};

TEST_F(Paint, DrawingInALowerWindowLeavesTheUpperOneAloneAndUncoveringRepaints) {
    HWND lower = window(WS_POPUP | WS_VISIBLE, 0, 0, 8, 8);
    HWND upper = window(WS_POPUP | WS_VISIBLE, 2, 2, 4, 3, 0, 0, "Black");
    run();
    EXPECT_EQ(picture(),
              "........\n"
              "........\n"
              "..####..\n"
              "..####..\n"
              "..####..\n"
              "........\n"
              "........\n"
              "........\n");
    // The rectangle spans the upper window too; only the clip of the lower window's DC keeps those
    // 4 x 3 pixels black.
    fill(lower, 0, 0, 8, 8);
    EXPECT_EQ(picture(),
              "gggggggg\n"
              "gggggggg\n"
              "gg####gg\n"
              "gg####gg\n"
              "gg####gg\n"
              "gggggggg\n"
              "gggggggg\n"
              "gggggggg\n");
    // From here on the log holds just what the hiding causes.
    messages.clear();
    ShowWindow(upper, SW_HIDE);
    run();
    // Only what the hidden window uncovered is erased and repainted.
    EXPECT_EQ(picture(),
              "gggggggg\n"
              "gggggggg\n"
              "gg....gg\n"
              "gg....gg\n"
              "gg....gg\n"
              "gggggggg\n"
              "gggggggg\n"
              "gggggggg\n");
    // The erase comes second because BeginPaint sends it while WM_PAINT is being handled.
    EXPECT_EQ(messages_of(lower, {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

// A DC kept across changes of the window tree follows its window: a window
// shown over it, a move, a raise and a hide each change where it may draw.
TEST_F(Paint, AKeptDCFollowsEveryChangeOfTheWindowTree) {
    HWND lower = window(WS_POPUP | WS_VISIBLE, 0, 0, 6, 6);
    run();
    HDC hdc = GetDC(lower);
    ASSERT_NE(hdc, 0);
    // This is larger than the 6 x 6 window on purpose, so that each fill reaches the limits of the
    // clip.
    RECT all{0, 0, 8, 8};
    auto fill_all = [&](int brush) { FillRect(hdc, &all, GetStockObject(brush)); };
    HWND upper = window(WS_POPUP | WS_VISIBLE, 3, 0, 5, 3, 0, 0, "Black");
    fill_all(GRAY_BRUSH);
    EXPECT_EQ(pixel(2, 0), 0x808080u);
    EXPECT_EQ(pixel(5, 5), 0x808080u);
    // x 3..5 by y 0..2 is where the two windows overlap. No run() has come since the upper one was
    // shown, so the check is only that the overlap is not grey.
    for (int x = 3; x < 6; ++x)
        for (int y = 0; y < 3; ++y) EXPECT_NE(pixel(x, y), 0x808080u) << "painted over the upper window at " << x << "," << y;
    run();
    // The lower window now spans 2..7 on both axes, so (2, 2) is its new origin, (7, 7) its last
    // pixel, and row 2 from x = 3 on is still covered.
    SetWindowPos(lower, 0, 2, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    fill_all(WHITE_BRUSH);
    EXPECT_EQ(pixel(2, 2), 0xFFFFFFu) << "the origin moved with the window";
    EXPECT_EQ(pixel(3, 2), 0u) << "still under the upper window";
    EXPECT_EQ(pixel(7, 7), 0xFFFFFFu);
    SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    fill_all(GRAY_BRUSH);
    EXPECT_EQ(pixel(3, 2), 0x808080u) << "raised above the upper window";
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(lower, SW_HIDE);
    // The repaint wipes the grey left by the earlier fills, so a 'g' in the picture can only come
    // from the fill after it.
    run();
    fill_all(GRAY_BRUSH);
    EXPECT_EQ(picture().find('g'), std::string::npos) << "hidden: it draws nowhere\n" << picture();
    ReleaseDC(lower, hdc);
}

TEST_F(Paint, ChildrenAreClippedToTheirParentsClientArea) {
    // The border takes one pixel on each side, which leaves a client area of 3 x 3 starting at (2,
    // 2).
    HWND parent = window(WS_POPUP | WS_VISIBLE | WS_BORDER, 1, 1, 5, 5);
    // Client (1, 1) is screen (3, 3). Of the 9 x 9 pixels only 2 x 2 lie within the parent's
    // client area, and the rest must not show.
    HWND child = window(WS_CHILD | WS_VISIBLE, 1, 1, 9, 9, parent, 0, "Black");
    run();
    EXPECT_EQ(picture(),
              "dddddddd\n"
              "d#####dd\n"
              "d#...#dd\n"
              "d#.###dd\n"
              "d#.###dd\n"
              "d#####dd\n"
              "dddddddd\n"
              "dddddddd\n");
    // The rectangle overshoots on every side, yet just the visible 2 x 2 pixels turn grey, not the
    // border or the desktop.
    fill(child, -5, -5, 20, 20);
    fill(parent, 0, 0, 20, 20, BLACK_BRUSH);  // the parent's DC leaves its child alone
    EXPECT_EQ(picture(),
              "dddddddd\n"
              "d#####dd\n"
              "d#####dd\n"
              "d##gg#dd\n"
              "d##gg#dd\n"
              "d#####dd\n"
              "dddddddd\n"
              "dddddddd\n");
}

TEST_F(Paint, MovingAWindowRepaintsItAndWhatItUncovered) {
    HWND lower = window(WS_POPUP | WS_VISIBLE, 0, 0, 8, 8);
    HWND upper = window(WS_POPUP | WS_VISIBLE, 0, 0, 2, 2, 0, 0, "Black");
    run();
    fill(lower, 0, 0, 8, 8);
    // The window leaves the 2 x 2 corner, which the lower window erases in white, and appears
    // black at x 5..7, y 5..6. The grey elsewhere shows that nothing more was repainted.
    MoveWindow(upper, 5, 5, 3, 2, TRUE);
    run();
    EXPECT_EQ(picture(),
              "..gggggg\n"
              "..gggggg\n"
              "gggggggg\n"
              "gggggggg\n"
              "gggggggg\n"
              "ggggg###\n"
              "ggggg###\n"
              "gggggggg\n");
}

TEST_F(Paint, UpdateRegionMessages) {
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 8, 8);
    // The paint due from creation is handled here, so the cases start with an empty update region.
    run();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<UINT> expected;
    } cases[] = {
        {"erase", [&] { InvalidateRect(w, nullptr, TRUE); }, {WM_PAINT, WM_ERASEBKGND}},
        {"no erase", [&] { InvalidateRect(w, nullptr, FALSE); }, {WM_PAINT}},
        {"validated", [&] { InvalidateRect(w, nullptr, TRUE); ValidateRect(w, nullptr); }, {}},
        {"partly validated", [&] {
             // Rows 0 to 3 are validated and rows 4 to 7 stay invalid, so a WM_PAINT is still due.
             RECT half{0, 0, 8, 4};
             InvalidateRect(w, nullptr, FALSE);
             ValidateRect(w, &half);
         }, {WM_PAINT}},
    };
    for (const Case& c : cases) {
        c.change();
        // The log is cleared after the change, so only what the message loop delivers is compared.
        messages.clear();
        run();
        EXPECT_EQ(messages_of(w, {WM_PAINT, WM_ERASEBKGND}), c.expected) << c.what;
    }
    InvalidateRect(w, nullptr, FALSE);
    messages.clear();
    UpdateWindow(w);  // at once, not through the queue
    EXPECT_EQ(messages_of(w, {WM_PAINT}), (std::vector<UINT>{WM_PAINT}));
    MSG msg;
    // The WM_PAINT just handled has emptied the update region, so the queue has no further one to
    // offer.
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// The paint DC keeps to the update region as it was at BeginPaint, however
// the window tree changes before EndPaint.
TEST_F(Paint, BeginPaintClipsToTheUpdateRegion) {
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 8, 8);
    run();
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"as it began", [] {}},
        {"after a window appeared beside the region", [&] { window(WS_POPUP | WS_VISIBLE, 6, 6, 2, 2); }},
        {"after the window was raised", [&] { SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
    };
    for (const auto& c : cases) {
        // Grey first, so that the black fill through the paint DC shows exactly where it was let
        // through.
        fill(w, 0, 0, 8, 8);
        RECT part{2, 1, 4, 3};
        InvalidateRect(w, &part, FALSE);
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(w, &ps);
        EXPECT_TRUE(EqualRect(&ps.rcPaint, &part)) << c.what;
        // The region was invalidated without a request to erase, so BeginPaint leaves nothing for
        // the program to erase.
        EXPECT_FALSE(ps.fErase) << c.what;
        c.change();
        RECT all{0, 0, 8, 8};
        FillRect(hdc, &all, GetStockObject(BLACK_BRUSH));
        EndPaint(w, &ps);
        // Only the first six rows are compared (6 * 9 = 54 characters), because the window that
        // appears at (6, 6) changes the last two.
        EXPECT_EQ(picture().substr(0, 6 * 9),
                  "gggggggg\n"
                  "gg##gggg\n"
                  "gg##gggg\n"
                  "gggggggg\n"
                  "gggggggg\n"
                  "gggggggg\n")
            << c.what << "\n" << picture();
    }
}

// A DC kept through a change of the screen's size draws on all of the new
// screen that its window covers; the desktop's DC on all of it.
TEST_F(Paint, AKeptDCDrawsOnAllOfAResizedScreen) {
    // The window is wider than the 8 x 8 screen, so most of it becomes visible only with the
    // resize.
    HWND wide = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 4);
    run();
    HDC window_dc = GetDC(wide), desktop_dc = GetDC(0);
    ASSERT_TRUE(window_dc && desktop_dc);
    platform::backend::Event e;
    e.type = platform::backend::Event::Type::resized;
    e.rect = {0, 0, 20, 12};
    platform::user::handle_event(e);
    run();
    RECT all{0, 0, 20, 12};
    FillRect(desktop_dc, &all, GetStockObject(BLACK_BRUSH));
    // The window is filled second, so its rows end up grey whether or not the desktop's DC drew
    // there.
    FillRect(window_dc, &all, GetStockObject(GRAY_BRUSH));
    // (19, 3) is the window's last pixel and (19, 11) the screen's; both lie outside the old 8 x
    // 8.
    EXPECT_EQ(pixel(19, 3), 0x808080u) << "the window's DC kept the old screen's clip";
    EXPECT_EQ(pixel(19, 11), 0u) << "the desktop's DC kept the old screen's clip";
    ReleaseDC(wide, window_dc);
    ReleaseDC(0, desktop_dc);
}

using Frames = UserTest;

TEST_F(Frames, CaptionsShowTheActiveWindowInDarkBlueAndOthersInWhite) {
    HWND w = window(WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 40, 30);
    run();
    struct Probe {
        int x, y;
        uint32_t active, inactive;
    } probes[] = {
        {0, 0, 0x000000, 0x000000},    // the border
        {20, 5, 0x000080, 0xFFFFFF},   // the caption
        {20, 19, 0x000000, 0x000000},  // the line under it
        {20, 25, 0xFFFFFF, 0xFFFFFF},  // the client area, erased white
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.active) << p.x << "," << p.y;
    // It stands clear of the first window, which ends at x = 39, so only the change of activation
    // can alter the probed pixels. No run() follows: the caption has to be redrawn at once.
    window(WS_POPUP | WS_VISIBLE, 50, 0, 10, 10);  // takes the activation
    ASSERT_NE(GetActiveWindow(), w);
    for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.inactive) << p.x << "," << p.y;
}

// A headless backend that keeps what it was handed to show.
class RecordingBackend : public platform::headless::HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    // Each damage is copied before the headless backend handles it as usual.
    void present(const platform::Framebuffer& screen, const platform::Damage& damage) override {
        shown.push_back(damage);
        HeadlessBackend::present(screen, damage);
    }
    // One entry for each present(), oldest first.
    std::vector<platform::Damage> shown;
};

// How many of the pages under [p, p + bytes) are in memory.
size_t resident_pages(const void* p, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // mincore wants an address at the start of a page, so the start is rounded down and the count
    // up. With pages of 4096 bytes, 4096 bytes that begin 16 into a page give (4096 + 16 + 4095) /
    // 4096 = 2 pages.
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) / page * page;
    const size_t pages = (reinterpret_cast<uintptr_t>(p) + bytes - first + page - 1) / page;
    std::vector<unsigned char> in_core(pages);
    // On failure every page counts as resident, so a caller that sets an upper limit fails instead
    // of passing unmeasured.
    if (mincore(reinterpret_cast<void*>(first), pages * page, in_core.data()) != 0) return pages;
    size_t n = 0;
    // The lowest bit of each byte tells whether that page is in memory.
    for (unsigned char c : in_core) n += c & 1;
    return n;
}

// A black full-screen window over a large screen, as the saver starts: the
// desktop under it is never painted, everything shown is a black fill, and
// the screen's pages stay as untouched as calloc gave them.
TEST(FullScreenStart, ShowsOneBlackFillAndTouchesNoPageOfTheScreen) {
    constexpr int kSide = 4096;
    auto owned = std::make_unique<RecordingBackend>(platform::Size{kSide, kSide},
                                                    platform::headless::parse_script("wait 200").commands);
    // set_current takes over the ownership below; this reference is for reading the record and is
    // good only until the backend is replaced.
    RecordingBackend& b = *owned;
    b.on_end = [](int, const std::string&) -> std::optional<platform::backend::Event> {
        // The quit message ends the loop below once the script's 200 ms are used up.
        PostQuitMessage(0);
        return std::nullopt;
    };
    platform::backend::set_current(std::move(owned));
    std::string error;
    ASSERT_TRUE(platform::user::start(b, error)) << error;
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "Cover";
    ASSERT_NE(RegisterClass(&wc), 0);
    ASSERT_NE(CreateWindowEx(WS_EX_TOPMOST, "Cover", "", WS_POPUP | WS_VISIBLE, 0, 0, kSide, kSide, 0, 0, 0, nullptr),
              0);
    MSG msg;
    {
        testsupport::GiveUp give_up("the message loop to end once the program waited with its script used up");
        while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    }

    ASSERT_FALSE(b.shown.empty());
    const platform::Rect all{0, 0, kSide, kSide};
    // The very first thing shown is a single fill of the whole screen with colour 0, so the
    // desktop's colour never appears before it.
    EXPECT_EQ(b.shown.front().fills, (std::vector<platform::Damage::Fill>{{all, 0}}));
    for (const platform::Damage& d : b.shown) {
        // Later presentations may fill again, but only in black and without handing over pixels.
        EXPECT_TRUE(d.pixels.empty());
        for (const platform::Damage::Fill& f : d.fills) EXPECT_EQ(f.colour, 0u);
    }
    const size_t bytes = size_t{kSide} * kSide * 4;
    // At 4 bytes a pixel the screen takes 67108864 bytes, or 16384 pages of 4096; a hundredth of
    // that allows fewer than 163 resident pages.
    EXPECT_LT(resident_pages(platform::screen().row(0), bytes), bytes / 4096 / 100);
    platform::backend::set_current(nullptr);
}

}  // namespace
}  // namespace tolvane_test
