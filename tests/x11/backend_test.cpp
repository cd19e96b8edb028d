// The X11 backend driven directly on a private Xvfb: what it shows, what it
// grabs, and the events it makes of the server's input.
// GoogleTest first: Xlib's None and Bool macros would break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef TOLVANE_TEST_XFIXES
#include <X11/extensions/Xfixes.h>
#endif

#include <cstdlib>

#include "lock/lock.h"
#include "backend/x11/x11.h"
#include "core/command_line.h"
#include "gdi/framebuffer.h"
#include "xserver.h"

namespace {

using platform::Damage;
using platform::Framebuffer;
using platform::Point;
using platform::Rect;
using platform::Region;
using platform::backend::Backend;
using platform::backend::Button;
using platform::backend::Event;
using platform::backend::Presentation;
using platform::backend::TopLevel;
using Type = Event::Type;

// The private server's screen, the saver's window and most frames here have this size. It also
// keeps `pattern` within one byte per channel: 63 * 4 is 252 and 47 * 5 is 235.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A picture where every pixel differs from its neighbours.
Framebuffer pattern(int width, int height) {
    // Each pixel depends on its x and y alone, not on the frame's size: (1,0) is 0x040007 and
    // (0,1) is 0x000503. Two patterns of different sizes therefore agree wherever they overlap.
    Framebuffer fb(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) fb.row(y)[x] = (x * 4u) << 16 | (y * 5u) << 8 | ((x * 7u + y * 3u) & 0xFF);
    return fb;
}

// `r` to be shown as pixels.
Damage pixels(const Rect& r) {
    // No fills are listed, so the backend has to take the colours from the framebuffer it is
    // given.
    Damage d;
    d.pixels.add(r);
    return d;
}

// Lists the pixels row by row with `right` and `bottom` excluded, the order in which the tests
// compare them with what `read_pixels` returns.
std::vector<uint32_t> pixels_of(const Framebuffer& fb, const Rect& r) {
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.push_back(fb.pixel(x, y));
    return out;
}

TopLevel saver_window() {
    TopLevel w;
    w.window = 0x10;
    w.rect = {0, 0, kWidth, kHeight};
    w.visible = true;
    return w;
}

// An `owner` of 0 makes an unowned window. The caption is compared byte for byte with the window's
// name later on, so tests pass it in the encoding the backend expects.
TopLevel desktop_window(uint16_t hwnd, const Rect& rect, const std::string& caption, uint16_t owner = 0) {
    TopLevel w;
    w.window = hwnd;
    w.rect = rect;
    w.caption = caption;
    w.visible = true;
    w.owner = owner;
    return w;
}

// Each test gets a server of its own. The test body looks at that server through `x`, while the
// backend under test opens another connection by way of DISPLAY. What the backend did is thus seen
// as another client sees it, and may arrive a little later, which is why most checks poll.
class X11Backend : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& server_args = {}) {
        std::string why;
        server = x11test::Xvfb::start(kWidth, kHeight, server_args, why);
        // The skip returns from `start` alone. When SetUp made the call, GoogleTest then leaves
        // the test body out, so the body may count on `server` and `x`.
        if (!server) GTEST_SKIP() << "no X server for the X11 tests: " << why;
        x = server->connection();
        // Has to come before a backend is opened, because the backend finds its display through
        // this variable.
        setenv("DISPLAY", server->name().c_str(), 1);
        // The host window is state of the whole process: clear what an earlier test may have set,
        // so that each test starts with none.
        platform::set_host_window({});
    }
    void SetUp() override { start(); }

    // An EXPECT rather than an ASSERT, since an ASSERT can't be used in a function that returns a
    // value. After a failed open the test goes on with the returned backend and is marked as
    // failed.
    std::unique_ptr<Backend> open_backend(Presentation mode = Presentation::saver) {
        std::string error;
        auto b = platform::x11::create(error);
        EXPECT_TRUE(b->open(mode, error)) << error;
        return b;
    }

    // Events until one satisfies `last` (included), or until 5 s passed.
    std::vector<Event> events_until(Backend& b, const std::function<bool(const Event&)>& last) {
        std::vector<Event> got;
        // One deadline for the whole wait, not one for each event, so a stream of unwanted events
        // can't stretch it. When it passes, the result may be empty or end with an event that
        // doesn't satisfy `last`; callers that care must look at the last one.
        const uint64_t deadline = b.now() + 5000;
        while (auto e = b.wait_event(deadline)) {
            got.push_back(*e);
            if (last(*e)) break;
        }
        return got;
    }

    // The exit code of the next quit event, or -1 when none comes.
    int quit_code(Backend& b) {
        auto got = events_until(b, [](const Event& e) { return e.type == Type::quit; });
        return !got.empty() && got.back().type == Type::quit ? got.back().exit_code : -1;
    }

    // Sends real input through the server, so it takes the same path as a user's keys and clicks.
    // The ASSERT leaves only this helper: the test is marked as failed but carries on.
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(x11test::run(argv, {"DISPLAY=" + server->name()}), 0);
    }

    // Reads once, without waiting. Use it when the frame is known to have arrived, for instance
    // after `shows` has returned true.
    std::vector<uint32_t> root_pixels(const Rect& r) {
        return x11test::read_pixels(x, DefaultRootWindow(x), r.left, r.top, r.width(), r.height());
    }

    // A present hands the frame to the server without waiting for it to be
    // drawn: true once `d` shows `expected`.
    bool shows(Drawable d, const Rect& r, const std::vector<uint32_t>& expected) {
        return x11test::wait_until(
            [&] { return x11test::read_pixels(x, d, r.left, r.top, r.width(), r.height()) == expected; }, 2000);
    }

    // The viewable children of the root window.
    std::vector<Window> mapped_windows() {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        std::vector<Window> out;
        XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable) out.push_back(children[i]);
        }
        if (children) XFree(children);
        return out;
    }

    // The saver's covers live in the Composite overlay window, above every
    // child of the root.
    std::vector<Window> covers(int screen = 0) {
        // Asking for the overlay window also makes the server create and show it if no client has
        // it yet. The server counts these requests, so the release below must match each one, or
        // this connection would keep the overlay on the screen after the saver has gone.
        Window overlay = XCompositeGetOverlayWindow(x, RootWindow(x, screen));
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        std::vector<Window> out;
        XQueryTree(x, overlay, &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable) out.push_back(children[i]);
        }
        if (children) XFree(children);
        XCompositeReleaseOverlayWindow(x, RootWindow(x, screen));
        return out;
    }

    // Compares WM_NAME with `name` byte for byte, without converting either. Only viewable
    // children of the root are searched, so a hidden window gives None just as a missing one does.
    Window window_named(const std::string& name) {
        for (Window w : mapped_windows()) {
            char* text = nullptr;
            if (XFetchName(x, w, &text) && text) {
                const bool match = name == text;
                XFree(text);
                if (match) return w;
            }
        }
        return None;
    }

    // Tests may replace the server, but `x` is its connection and must then be fetched again, as
    // `start` does.
    std::unique_ptr<x11test::Xvfb> server;
    Display* x = nullptr;
};

// Runs its tests once for each way of getting an image to the server: with the shared memory
// extension, and without it, when the pixels have to travel over the connection.
class X11BackendImages : public X11Backend, public ::testing::WithParamInterface<bool> {
protected:
    // Takes the place of the base class's SetUp, so just one server is started. A false parameter
    // starts it with MIT-SHM turned off.
    void SetUp() override {
        if (GetParam()) start();
        else start({"-extension", "MIT-SHM"});
    }
};

TEST_P(X11BackendImages, SaverShowsTheFramebufferAndOnlyTheChangedRectangles) {
    auto b = open_backend();
    EXPECT_EQ(b->screen_size(), (platform::Size{kWidth, kHeight}));
    b->update_top_levels({saver_window()});
    Framebuffer fb = pattern(kWidth, kHeight);
    b->present(fb, pixels(fb.bounds()));
    EXPECT_TRUE(shows(DefaultRootWindow(x), fb.bounds(), pixels_of(fb, fb.bounds())));

    // Change an 8 x 8 square but report only its top-left 4 x 4 as dirty.
    for (int y = 8; y < 16; ++y)
        for (int xx = 8; xx < 16; ++xx) fb.row(y)[xx] = 0x00FF00;
    // `fb` has been changed by now, so the old picture is made afresh. A pixel such as (14,14) is
    // green in `fb` but was not reported, and must still show the colour it has here.
    const Framebuffer before = pattern(kWidth, kHeight);
    b->present(fb, pixels(Rect{8, 8, 12, 12}));
    EXPECT_TRUE(shows(DefaultRootWindow(x), {8, 8, 12, 12}, pixels_of(fb, {8, 8, 12, 12})));
    // Read only after the small square has arrived, so the loop below compares a finished present
    // and can afford exact checks of every pixel.
    const std::vector<uint32_t> shown = root_pixels(fb.bounds());
    for (int y = 0; y < kHeight; ++y)
        for (int xx = 0; xx < kWidth; ++xx) {
            const bool sent = xx >= 8 && xx < 12 && y >= 8 && y < 12;
            ASSERT_EQ(shown[y * kWidth + xx], sent ? 0x00FF00u : before.pixel(xx, y)) << "at " << xx << "," << y;
        }
}

// Fills are drawn in their order and the pixels over them: a red fill, a
// blue one over part of it, and pixels over part of both.
TEST_F(X11Backend, SaverShowsFillsInOrderThenPixels) {
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    Framebuffer fb = pattern(kWidth, kHeight);
    b->present(fb, pixels(fb.bounds()));
    // The three overlap so that each order shows: (25,15) lies in red and blue and must be blue,
    // (35,12) lies in all three and must be green. (45,2) lies in `copied` alone and keeps its
    // pattern colour.
    const Rect red{4, 4, 40, 30}, blue{20, 10, 60, 40}, copied{30, 0, 50, 20};
    Damage d;
    d.fills = {{red, 0xFF0000}, {blue, 0x0000FF}};
    d.pixels.add(copied);
    // Plays the same drawing into the framebuffer, so that `fb` holds the final picture. Going
    // through the fills in their order lets the later one win where they overlap.
    for (const Damage::Fill& f : d.fills)
        for (int y = f.rect.top; y < f.rect.bottom; ++y)
            for (int xx = f.rect.left; xx < f.rect.right; ++xx)
                fb.row(y)[xx] = copied.contains({xx, y}) ? 0x00FF00 : f.colour;
    b->present(fb, d);
    EXPECT_TRUE(shows(DefaultRootWindow(x), fb.bounds(), pixels_of(fb, fb.bounds())));
}

// The cover starts black, so a black fill is left out until something else
// is drawn: a coloured fill (a dialog's) ends that, and the black fill that
// clears it is sent.
TEST_F(X11Backend, ABlackFillAfterAColouredOneIsShown) {
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    const Rect all{0, 0, kWidth, kHeight}, dialog{8, 8, 40, 30};
    Framebuffer fb(kWidth, kHeight);
    // Throws away the damage a new framebuffer starts with. The first present then carries the
    // white fill alone, and nothing else could end the cover's black state.
    fb.take_dirty();
    fb.fill(Region(dialog), 0xFFFFFF);
    b->present(fb, fb.take_dirty());
    ASSERT_TRUE(shows(DefaultRootWindow(x), all, pixels_of(fb, all))) << "the white fill was not shown";
    // The same area goes back to the colour the cover started with. A backend that still took the
    // cover for untouched would drop this fill and leave the dialog standing.
    fb.fill(Region(dialog), 0);
    b->present(fb, fb.take_dirty());
    EXPECT_TRUE(shows(DefaultRootWindow(x), all, pixels_of(fb, all)))
        << "after 2 s the cleared dialog still shows: the black fill was left out";
}

INSTANTIATE_TEST_SUITE_P(ServerWithAndWithoutShm, X11BackendImages, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "with_mit_shm" : "without_mit_shm"; });

TEST_F(X11Backend, SaverHoldsKeyboardAndPointerAndGivesTheScreenBack) {
    const Rect all{0, 0, kWidth, kHeight};
    // Taken before the backend opens, to be compared with the screen after the saver has gone.
    const std::vector<uint32_t> desktop = root_pixels(all);
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    const Framebuffer fb = pattern(kWidth, kHeight);
    b->present(fb, pixels(all));
    EXPECT_TRUE(shows(DefaultRootWindow(x), all, pixels_of(fb, all)));

    Window root = DefaultRootWindow(x);
    // A grab is refused with AlreadyGrabbed only when another client holds it. The test's
    // connection is not the backend's, so this answer shows that the backend has the device.
    EXPECT_EQ(XGrabKeyboard(x, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), AlreadyGrabbed);
    EXPECT_EQ(XGrabPointer(x, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              AlreadyGrabbed);
    // The saver window is override-redirect, covers the root, and stays
    // over a window mapped later.
    ASSERT_EQ(covers().size(), 1u);
    Window saver = covers()[0];
    XWindowAttributes a;
    XGetWindowAttributes(x, saver, &a);
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(a.width, kWidth);
    EXPECT_EQ(a.height, kHeight);
    // Override-redirect lets the window go up as it is, without a window manager's say, and its
    // white background would show against the pattern.
    XSetWindowAttributes over{};
    over.override_redirect = True;
    over.background_pixel = WhitePixel(x, DefaultScreen(x));
    Window intruder = XCreateWindow(x, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixel, &over);
    XMapRaised(x, intruder);
    XSync(x, False);
    // Gives the backend up to 200 ms to read and answer what the server reports about the new
    // window, since it has no thread of the test's to do so.
    b->wait_event(b->now() + 200);
    EXPECT_TRUE(shows(root, all, pixels_of(fb, all))) << "a window mapped later shows over the saver";
    XDestroyWindow(x, intruder);

    // An empty list means there is no saver window any more: the backend has to take its cover
    // down and let go of its grabs, which the lines below check one by one.
    b->update_top_levels({});
    XSync(x, False);
    EXPECT_EQ(XGrabKeyboard(x, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    // This grab was only a probe; give the keyboard back.
    XUngrabKeyboard(x, CurrentTime);
    EXPECT_TRUE(mapped_windows().empty());
    EXPECT_TRUE(covers().empty());
    EXPECT_EQ(root_pixels(all), desktop);
}

// A display of two X screens: both are covered, and given back.
TEST_F(X11Backend, SaverCoversEveryScreenOfTheDisplay) {
    // SetUp has already started a server with one screen. It goes first, and `start` then sets `x`
    // and DISPLAY for the new one.
    server.reset();
    start({"-screen", "1", "40x30x24"});
    ASSERT_EQ(ScreenCount(x), 2);
    // A black root would look just like a black cover. White tells them apart, and XClearWindow is
    // needed because setting a background doesn't repaint what is already shown.
    XSetWindowBackground(x, RootWindow(x, 1), WhitePixel(x, 1));
    XClearWindow(x, RootWindow(x, 1));
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    XSync(x, False);
    for (int screen = 0; screen < 2; ++screen) {
        const std::vector<Window> shown = covers(screen);
        ASSERT_EQ(shown.size(), 1u) << "screen " << screen;
        XWindowAttributes a, root;
        // Each screen is measured against its own root: the second is 40 x 30, not the 64 x 48 of
        // the first.
        XGetWindowAttributes(x, shown[0], &a);
        XGetWindowAttributes(x, RootWindow(x, screen), &root);
        EXPECT_EQ(a.width, root.width) << "screen " << screen;
        EXPECT_EQ(a.height, root.height) << "screen " << screen;
    }
    EXPECT_EQ(x11test::read_pixels(x, RootWindow(x, 1), 0, 0, 40, 30), std::vector<uint32_t>(40 * 30, 0u))
        << "the second screen is not covered in black";
    b->update_top_levels({});
    XSync(x, False);
    EXPECT_TRUE(covers(0).empty() && covers(1).empty());
    // With the cover gone the root's white background must be back, which also shows that the
    // black read before came from the cover.
    EXPECT_EQ(x11test::read_pixels(x, RootWindow(x, 1), 0, 0, 40, 30), std::vector<uint32_t>(40 * 30, 0xFFFFFFu));
}

TEST_F(X11Backend, SaverWindowFollowsTheRootWhenMonitorsChange) {
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    ASSERT_EQ(covers().size(), 1u);
    // Kept through both sizes: the same window has to be resized, as a new one in its place would
    // not be found under this id.
    const Window saver = covers()[0];
    // Shrinks the root and then brings it back to its first size, so that the cover is seen to
    // follow in both directions.
    for (std::string size : {"32x24", "64x48"}) {
        // Xvfb resizes its screen and then refuses the monitor's new mode,
        // so xrandr's status says nothing here.
        x11test::run({"xrandr", "--fb", size}, {"DISPLAY=" + server->name()});
        EXPECT_TRUE(x11test::wait_until(
            [&] {
                // The backend learns of the new size only when it reads its events, so each poll
                // has to let it do so. The 20 ms also space out the polls.
                b->wait_event(b->now() + 20);
                XWindowAttributes a, root;
                XGetWindowAttributes(x, saver, &a);
                XGetWindowAttributes(x, DefaultRootWindow(x), &root);
                return std::to_string(root.width) + "x" + std::to_string(root.height) == size &&
                       a.width == root.width && a.height == root.height;
            },
            5000))
            << "the saver window does not cover a root of " << size;
    }
}

// The opaque pixels of the pointer's cursor as the server shows it now.
int opaque_cursor_pixels([[maybe_unused]] Display* x) {
#ifdef TOLVANE_TEST_XFIXES
    XFixesCursorImage* cursor = XFixesGetCursorImage(x);
    if (!cursor) return -1;
    int opaque = 0;
    // The top byte of each pixel is its alpha. A cursor with nothing to show counts 0, which is
    // kept apart from the -1 for a cursor that could not be read.
    for (int i = 0; i < cursor->width * cursor->height; ++i) opaque += (cursor->pixels[i] >> 24) != 0;
    XFree(cursor);
    return opaque;
#else
    // Tells the test to skip, as there is nothing to read the cursor with.
    return -1;
#endif
}

TEST_F(X11Backend, HiddenCursorIsAnEmptyOne) {
    if (opaque_cursor_pixels(x) < 0) GTEST_SKIP() << "built without XFixes, which reads the cursor back";
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    // Hides, shows and hides again: the second hiding proves that the empty cursor can be put back
    // after the normal one.
    for (bool visible : {false, true, false}) {
        b->show_cursor(visible);
        // The backend's requests travel on its own connection.
        int opaque = 0;
        // The count is stored as it is compared, so a failure can print the last value seen.
        EXPECT_TRUE(x11test::wait_until([&] { return ((opaque = opaque_cursor_pixels(x)) > 0) == visible; }, 2000))
            << opaque << " opaque pixels with the cursor " << (visible ? "shown" : "hidden");
    }
}

TEST_F(X11Backend, KeysBecomeVirtualKeysAndWindows1252Characters) {
    // xdotool types keysyms missing from the keymap on a scratch keycode that
    // it takes back at once, before a client can look the key up: give them
    // keys of their own, as a real layout does.
    ASSERT_EQ(x11test::run({"xmodmap", "-e", "keycode 250 = eacute", "-e", "keycode 251 = EuroSign"},
                           {"DISPLAY=" + server->name()}),
              0);
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    // `vk` is 0 for a character that has no virtual key here, such as eacute, and `ch` is 0 for a
    // key that types nothing, such as F5 or a letter held with ctrl or alt. The characters are
    // Windows-1252, where the euro sign is 0x80.
    struct Case {
        std::string keys;  // as xdotool names them
        uint8_t vk;        // of the last key pressed
        uint8_t ch;
    };
    const Case cases[] = {
        {"a", 'A', 'a'},         {"shift+a", 'A', 'A'},  {"ctrl+a", 'A', 0},     {"alt+s", 'S', 0},
        {"shift+1", '1', '!'},   {"F5", 0x74, 0},        {"Return", 0x0D, '\r'}, {"Escape", 0x1B, 0x1B},
        {"BackSpace", 0x08, 0x08}, {"Left", 0x25, 0},    {"Delete", 0x2E, 0},    {"space", 0x20, ' '},
        {"KP_Add", 0x6B, '+'},   {"eacute", 0, 0xE9},    {"EuroSign", 0, 0x80},  {"Tab", 0x09, '\t'},
    };
    for (const Case& c : cases) {
        xdotool({"key", c.keys});
        // Stops at the first release. For "shift+a" that comes after both presses, so the last
        // press collected is the letter and not the modifier.
        std::vector<Event> got = events_until(*b, [](const Event& e) { return e.type == Type::key_up; });
        std::vector<Event> downs;
        for (const Event& e : got)
            if (e.type == Type::key_down) downs.push_back(e);
        ASSERT_FALSE(downs.empty()) << c.keys;
        const Event& last = downs.back();
        EXPECT_EQ(last.vk, c.vk) << c.keys;
        EXPECT_EQ(last.ch, c.ch) << c.keys;
        EXPECT_FALSE(last.repeat) << c.keys;
        // Let the modifiers' releases pass.
        while (b->wait_event(b->now() + 50)) {
        }
    }
}

TEST_F(X11Backend, HeldKeyRepeatsAsPressesMarkedRepeat) {
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    xdotool({"keydown", "b"});
    // Counts presses inside the wait, which ends on the third: the first is the real one and the
    // other two come from the server's auto-repeat.
    int presses = 0;
    std::vector<Event> got;
    for (const Event& e : events_until(*b, [&](const Event& e) { return e.type == Type::key_down && ++presses == 3; }))
        if (e.type == Type::key_down || e.type == Type::key_up) got.push_back(e);
    xdotool({"keyup", "b"});
    // Repeats may still arrive between the third press and the release. Only the release is kept,
    // so they don't change the count below.
    got.push_back(events_until(*b, [](const Event& e) { return e.type == Type::key_up; }).back());
    // Three presses and one release make 4. Had each repeat come as a release and a press, two
    // more releases would stand between the presses and the count would be 6.
    ASSERT_EQ(got.size(), 4u) << "a held key came as releases and presses";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].type, Type::key_down);
        EXPECT_EQ(got[i].vk, 'B');
        // Only the first press is new: the expected marks are false, true, true.
        EXPECT_EQ(got[i].repeat, i > 0) << "press " << i;
    }
    EXPECT_EQ(got[3].type, Type::key_up);
}

TEST_F(X11Backend, PointerEventsAreInScreenCoordinatesAndWarpsAreNotEchoed) {
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    xdotool({"mousemove", "10", "20"});
    auto got = events_until(*b, [](const Event& e) { return e.type == Type::mouse_move; });
    ASSERT_EQ(got.back().type, Type::mouse_move);
    EXPECT_EQ(got.back().pos, (Point{10, 20}));
    EXPECT_EQ(b->cursor_pos(), (Point{10, 20}));

    struct Case {
        std::string button;
        Button expected;
    };
    for (const Case& c : {Case{"1", Button::left}, Case{"2", Button::middle}, Case{"3", Button::right}}) {
        xdotool({"click", c.button});
        got = events_until(*b, [](const Event& e) { return e.type == Type::button_up; });
        ASSERT_GE(got.size(), 2u) << "button " << c.button;
        // The press must come directly before the release. Events ahead of the two are allowed,
        // which is why the test counts from the end.
        EXPECT_EQ(got[got.size() - 2].type, Type::button_down);
        EXPECT_EQ(got.back().button, c.expected) << "button " << c.button;
        EXPECT_EQ(got.back().pos, (Point{10, 20}));
    }

    // Moves the pointer from the program's side. The backend has to report the new place at once
    // but must not hand it back as the user's movement.
    b->set_cursor_pos({5, 6});
    EXPECT_EQ(b->cursor_pos(), (Point{5, 6}));
    xdotool({"mousemove", "30", "31"});
    got = events_until(*b, [](const Event& e) { return e.type == Type::mouse_move; });
    ASSERT_EQ(got.size(), 1u) << "the warp to 5,6 came back as a move";
    // The wait ends at the first move, so the position decides: 30,31 is the user's move, while
    // 5,6 would be the warp.
    EXPECT_EQ(got[0].pos, (Point{30, 31}));
}

TEST_F(X11Backend, SignalsEndTheRun) {
    struct Case {
        int signo;
        bool saver;
        int exit_code;
    };
    // A saver drawing into XScreenSaver's window ends as any saver does; the
    // guard's cover leaves the signals to the guard.
    platform::set_host_window(platform::HostWindow{true, 0, "-root"});
    // A saver ends with 0 for both signals. The desktop case uses the shell's convention for a
    // process ended by a signal: 128 + 15 is 143.
    for (const Case& c : {Case{SIGTERM, true, 0}, Case{SIGINT, true, 0}, Case{SIGTERM, false, 128 + SIGTERM}}) {
        auto b = open_backend(c.saver ? Presentation::hosted : Presentation::desktop);
        if (c.saver) b->update_top_levels({saver_window()});
        // Goes to the test's own process. The backend must have its handlers in place once it is
        // open, because the default action would end the whole test run.
        raise(c.signo);
        EXPECT_EQ(quit_code(*b), c.exit_code) << "signal " << c.signo;
    }
}

TEST_F(X11Backend, SaverThatCannotGrabTheKeyboardEndsWithStatus3) {
    // The test's connection holds the keyboard first, so the backend's own attempt has to fail.
    ASSERT_EQ(XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(x, False);
    auto b = open_backend();
    b->update_top_levels({saver_window()});
    EXPECT_TRUE(mapped_windows().empty() && covers().empty()) << "a saver without the keyboard stayed on the screen";
    // The failure is not reported by the call that shows the saver. It comes as a quit event,
    // which the caller's event loop picks up.
    EXPECT_EQ(quit_code(*b), 3);
}

TEST_F(X11Backend, DesktopWindowsFollowOurTopLevels) {
    auto b = open_backend(Presentation::desktop);
    // The caption holds Windows-1252 bytes: 0xE9 is e acute and 0x80 is the euro sign. The first
    // must become the two bytes C3 A9 in the UTF-8 name, the second the three bytes E2 82 AC.
    TopLevel dialog = desktop_window(0x20, {4, 6, 40, 30}, "Tolvane \xE9t\xE9 \x80");
    TopLevel owned = desktop_window(0x21, {10, 12, 30, 24}, "Change Password", dialog.window);
    TopLevel hidden = desktop_window(0x22, {0, 0, 8, 8}, "Hidden");
    hidden.visible = false;
    b->update_top_levels({dialog, owned, hidden});
    XSync(x, False);

    const Window main = window_named(dialog.caption);
    const Window child = window_named(owned.caption);
    ASSERT_NE(main, None);
    ASSERT_NE(child, None);
    EXPECT_EQ(window_named("Hidden"), None);
    // The last window in the list is the topmost one.
    EXPECT_EQ(mapped_windows().back(), child) << "the owned window is not above its owner";

    Window transient = None;
    EXPECT_TRUE(XGetTransientForHint(x, child, &transient));
    EXPECT_EQ(transient, main);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length of 64 counts units of 32 bits, so up to 256 bytes are read. Asking for
    // UTF8_STRING also checks the type: a property stored as another type would come back with no
    // data counted.
    XGetWindowProperty(x, main, XInternAtom(x, "_NET_WM_NAME", False), 0, 64, False,
                       XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "Tolvane \xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    XFree(data);
    Atom* protocols = nullptr;
    int n = 0;
    ASSERT_TRUE(XGetWMProtocols(x, main, &protocols, &n));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(protocols[0], XInternAtom(x, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    // Each window shows its own rectangle of our screen.
    Framebuffer fb = pattern(kWidth, kHeight);
    b->present(fb, pixels(fb.bounds()));
    // The owned window's rectangle {10,12,30,24} is 20 x 12, so its pixel (0,0) has to show the
    // screen's (10,12).
    EXPECT_TRUE(shows(child, {0, 0, 20, 12}, pixels_of(fb, owned.rect)));
    XWindowAttributes a;
    XGetWindowAttributes(x, main, &a);
    EXPECT_EQ((Rect::from_size(a.x, a.y, a.width, a.height)), dialog.rect);

    // What the server lost is shown again from our screen.
    while (b->wait_event(b->now() + 100)) {
    }
    // True asks the server for an Expose event after clearing. The cleared area starts at (2,3) in
    // a window placed at (10,12) and is 5 x 4, so on our screen it runs from (12,15) to (17,19).
    XClearArea(x, child, 2, 3, 5, 4, True);
    XSync(x, False);
    auto exposed = events_until(*b, [](const Event& e) { return e.type == Type::expose; });
    ASSERT_FALSE(exposed.empty());
    EXPECT_EQ(exposed.back().rect, (Rect{12, 15, 17, 19}));

    // The desktop's close button and moves come back as events.
    x11test::send_wm_delete(x, child);
    // Comes after the close request on the same connection, so waiting for the move also collects
    // the close.
    XMoveWindow(x, main, 14, 9);
    XSync(x, False);
    auto got = events_until(*b, [](const Event& e) { return e.type == Type::moved; });
    bool closed = false;
    for (const Event& e : got) closed = closed || (e.type == Type::close && e.window == owned.window);
    EXPECT_TRUE(closed);
    ASSERT_EQ(got.back().type, Type::moved);
    EXPECT_EQ(got.back().window, dialog.window);
    EXPECT_EQ(got.back().pos, (Point{14, 9}));

    // USER follows the move; the window stays where the desktop put it, and
    // the closed window goes, handing the focus back to its owner.
    XSetInputFocus(x, child, RevertToParent, CurrentTime);
    XSync(x, False);
    // The same size as before, 40 - 4 by 30 - 6, at the place the move event gave. The backend
    // must not answer this with another move of its own.
    dialog.rect = Rect::from_size(14, 9, 36, 24);
    // Windows missing from the list are to be taken down, so the owned one has to disappear.
    b->update_top_levels({dialog});
    XSync(x, False);
    XGetWindowAttributes(x, main, &a);
    EXPECT_EQ((Point{a.x, a.y}), (Point{14, 9}));
    EXPECT_EQ(window_named(owned.caption), None);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    EXPECT_EQ(focus, main);
    while (auto e = b->wait_event(b->now() + 100)) EXPECT_NE(e->type, Type::deactivate);
}

TEST_F(X11Backend, FocusLeavingAndComingBackIsDeactivateAndActivate) {
    auto b = open_backend(Presentation::desktop);
    b->update_top_levels({desktop_window(0x20, {4, 6, 40, 30}, "Dialog")});
    XSync(x, False);
    const Window main = window_named("Dialog");
    ASSERT_NE(main, None);
    struct Step {
        Window focus;
        // Nothing is expected when the focus first arrives: the window counts as active from the
        // start, and only losing the focus and getting it back are reported.
        std::optional<Type> expected;
    };
    for (const Step& s : {Step{main, std::nullopt}, Step{DefaultRootWindow(x), Type::deactivate},
                          Step{main, Type::activate}}) {
        XSetInputFocus(x, s.focus, RevertToNone, CurrentTime);
        XSync(x, False);
        std::optional<Type> seen;
        // Reads until 300 ms pass quietly and keeps the last change, so each step starts with no
        // events left from the one before.
        while (auto e = b->wait_event(b->now() + 300))
            if (e->type == Type::activate || e->type == Type::deactivate) seen = e->type;
        EXPECT_EQ(seen, s.expected);
    }
}

TEST_F(X11Backend, HostedWindowIsDrawnIntoWithoutGrabsAndFollowed) {
    Window root = DefaultRootWindow(x);
    Window host = XCreateSimpleWindow(x, root, 3, 4, 40, 30, 0, 0, 0);
    XMapWindow(x, host);
    // The backend will name this window from another connection, so the server must have created
    // it by then.
    XSync(x, False);
    platform::set_host_window(platform::HostWindow{false, host, "-window-id"});
    auto b = open_backend(Presentation::hosted);
    // The size is the host window's, not that of the 64 x 48 root.
    EXPECT_EQ(b->screen_size(), (platform::Size{40, 30}));
    TopLevel w = saver_window();
    w.rect = {0, 0, 40, 30};
    b->update_top_levels({w});
    Framebuffer fb = pattern(40, 30);
    b->present(fb, pixels(fb.bounds()));
    EXPECT_TRUE(shows(host, fb.bounds(), pixels_of(fb, fb.bounds())));
    EXPECT_EQ(XGrabKeyboard(x, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XUngrabKeyboard(x, CurrentTime);

    XResizeWindow(x, host, 50, 20);
    XSync(x, False);
    std::optional<Event> resized;
    EXPECT_TRUE(x11test::wait_until(
        [&] {
            // Other events may come first, so the polling goes on until a resize has been seen.
            if (auto e = b->wait_event(b->now() + 20); e && e->type == Event::Type::resized) resized = e;
            return resized.has_value();
        },
        5000));
    EXPECT_EQ(b->screen_size(), (platform::Size{50, 20}));
    if (resized) {
        EXPECT_EQ(resized->rect, (platform::Rect{0, 0, 50, 20}));
    }
    // A screen of the new size is shown from its own rows, not the old one's.
    Framebuffer resized_fb = pattern(50, 20);
    // The pattern has the same colours at the same place in every size, so one pixel is made
    // different. A wrong row length would show too: with the old 40 pixels to a row, the second
    // row would start with the first one's pixel 40.
    resized_fb.row(0)[0] = 0xFFFFFF;
    b->present(resized_fb, pixels(resized_fb.bounds()));
    EXPECT_TRUE(shows(host, resized_fb.bounds(), pixels_of(resized_fb, resized_fb.bounds())));
    XDestroyWindow(x, host);
    XSync(x, False);
    // The window drawn into is gone, so the saver has nothing left to do and ends normally.
    EXPECT_EQ(quit_code(*b), 0);
}

// A saver under the guard draws into the guard's cover, which is black
// when it starts: its first erase is not sent. XScreenSaver's window may
// hold anything, so a saver there paints it black itself. A red host shows
// which, around a leaf that both send.
TEST_F(X11Backend, HostedSaverErasesItsWindowUnlessItIsTheGuardsCover) {
    // The colour expected around the leaf tells whether the backend sent the first black fill:
    // black when it did, the host's red when it left it out.
    struct Case {
        bool guard;
        uint32_t around_the_leaf;
    } cases[] = {{false, 0x000000}, {true, 0xFF0000}};
    const Rect leaf{10, 8, 20, 16};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guard ? "under the guard" : "under XScreenSaver");
        Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, kWidth, kHeight, 0, 0, 0xFF0000);
        XMapWindow(x, host);
        XSync(x, False);
        int link[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, link), 0);
        platform::lock::Guarded guarded;
        // One end of the pair goes to the link; the other stays with the test, which closes it
        // after the backend has gone.
        guarded.link = std::make_unique<platform::lock::GuardLink>(link[1]);
        guarded.window = host;
        if (c.guard) platform::lock::set_guarded(&guarded);
        platform::set_host_window(platform::HostWindow{false, host, "-window-id"});
        auto b = open_backend(c.guard ? Presentation::guarded : Presentation::hosted);
        b->update_top_levels({saver_window()});
        // A new screen: black, to be shown as one fill, and a leaf on it.
        Framebuffer fb(kWidth, kHeight);
        // Writing through `row` leaves no damage behind, so `mark_drawn` has to report the leaf.
        // The black fill for the rest comes from the framebuffer being new.
        for (int y = leaf.top; y < leaf.bottom; ++y)
            for (int xx = leaf.left; xx < leaf.right; ++xx) fb.row(y)[xx] = 0x00FF00;
        fb.mark_drawn(leaf);
        b->present(fb, fb.take_dirty());
        EXPECT_TRUE(shows(host, leaf, pixels_of(fb, leaf)));
        // Once the leaf shows, the present has reached the window, and a single reading tells what
        // became of the rest.
        const std::vector<uint32_t> shown = x11test::read_pixels(x, host, 0, 0, kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int xx = 0; xx < kWidth; ++xx)
                if (!leaf.contains({xx, y})) {
                    ASSERT_EQ(shown[y * kWidth + xx], c.around_the_leaf) << xx << "," << y;
                }
        // The backend goes before the window it draws into and before the link it may use under
        // the guard.
        b.reset();
        XDestroyWindow(x, host);
        XSync(x, False);
        close(link[0]);
        // The pointer refers to a local of this round, so it must be cleared before that local
        // goes out of scope.
        platform::lock::set_guarded(nullptr);
    }
}

// XScreenSaver's -root: the leaves go on the root window itself, and
// nothing is grabbed.
TEST_F(X11Backend, RootIsDrawnIntoWithoutGrabs) {
    platform::set_host_window(platform::HostWindow{true, 0, "-root"});
    auto b = open_backend(Presentation::hosted);
    EXPECT_EQ(b->screen_size(), (platform::Size{kWidth, kHeight}));
    b->update_top_levels({saver_window()});
    Framebuffer fb = pattern(kWidth, kHeight);
    b->present(fb, pixels(fb.bounds()));
    EXPECT_TRUE(shows(DefaultRootWindow(x), fb.bounds(), pixels_of(fb, fb.bounds())));
    // Drawing on the root means that no window of the backend's own is put over it.
    EXPECT_TRUE(mapped_windows().empty());
    EXPECT_EQ(XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XUngrabKeyboard(x, CurrentTime);
}

TEST_F(X11Backend, OpenFailsWithAClearReason) {
    struct Case {
        std::string display;
        std::optional<platform::HostWindow> host;
        std::string error;
    };
    // One case for each step that can fail: connecting to the display, having a host window at
    // all, and finding that window on the display. The text given with the window is repeated in
    // the message, so the user sees the option at fault.
    const Case cases[] = {
        {":9973", {}, "cannot open display \":9973\""},
        {server->name(), {}, "no window to draw into was given"},
        {server->name(), platform::HostWindow{false, 0x7ffffff, "-window-id 0x7ffffff"},
         "-window-id 0x7ffffff is not a window of this display"},
    };
    for (const Case& c : cases) {
        // Also changes the variable for whatever runs next; SetUp sets it again for each test.
        setenv("DISPLAY", c.display.c_str(), 1);
        platform::set_host_window(c.host);
        std::string error;
        auto b = platform::x11::create(error);
        EXPECT_FALSE(b->open(Presentation::hosted, error)) << c.display;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
