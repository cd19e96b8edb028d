// `tolvane /c` as Wayland windows on sway and labwc: the settings open as
// a window of the desktop, a password typed through wtype in the
// change-password dialog is stored exactly as the same keys store it in a
// headless run, Escape ends the settings, and a drag on the caption moves
// the window (through a virtual pointer). Each step waits for the
// window it opens or closes: the active window is the one whose caption and
// frame are drawn in the active caption's dark blue, and the
// change-password dialog is narrower than the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "compositor.h"
#include "scenario.h"

namespace {

constexpr uint32_t kActiveCaption = 0x000080;

// The width of what shows in the active caption's colour; 0 when nothing.
int active_width(const wltest::Image& shot) {
    int left = shot.width, right = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) == kActiveCaption) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? 0 : right - left + 1;
}

class WaylandSettings : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string why;
        bool skip = false;
        compositor = wltest::Compositor::start(GetParam(), 1, why, skip);
        if (skip) GTEST_SKIP() << why;
        ASSERT_TRUE(compositor) << why;
    }
    std::unique_ptr<wltest::Compositor> compositor;
};

TEST_P(WaylandSettings, APasswordTypedWithWtypeIsStoredAsHeadlessAndEscapeEndsThem) {
    const scenario::TempDir dir;
    const std::string windir = dir.path();
    std::vector<std::string> env;
    for (const std::string& v : compositor->client_env())
        if (!v.starts_with("DISPLAY=")) env.push_back(v);
    env.push_back("DISPLAY=:4999");
    env.push_back("TOLVANE_WINDIR=" + windir);
    x11test::Child settings({TOLVANE_BINARY, "/c"}, env);

    int settings_width = 0;
    auto expect_active = [&](const std::string& what, const std::function<bool(int)>& width_fits) {
        int width = 0;
        EXPECT_TRUE(x11test::wait_until(
            [&] { return !settings.running() || width_fits(width = active_width(compositor->capture())); }, 10000))
            << "within 10 s " << what << " was not the active window (the active one was " << width
            << " pixels wide)";
        ASSERT_TRUE(settings.running()) << "the settings ended\n" << settings.stderr_text();
    };
    auto settings_active = [&](int w) { return w > 0 && (settings_width == 0 || w == settings_width); };
    auto change_active = [&](int w) { return w > 0 && w < settings_width; };

    // Protection on (Alt+P), Change Password (Alt+S), the password twice
    // with Tab between, Enter; then Escape on the settings.
    expect_active("the settings", settings_active);
    if (HasFatalFailure()) return;
    settings_width = active_width(compositor->capture());
    ASSERT_TRUE(compositor->wtype({"-M", "alt", "p", "-m", "alt"}));
    ASSERT_TRUE(compositor->wtype({"-M", "alt", "s", "-m", "alt"}));
    expect_active("the change-password dialog", change_active);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(compositor->wtype({"Secret7", "-k", "Tab", "Secret7", "-k", "Return"}));
    expect_active("the settings again", settings_active);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(compositor->type("", {"Escape"}));
    const std::optional<int> status = settings.wait_exit(10000);
    ASSERT_TRUE(status) << "Escape did not end the settings within 10 s";

    scenario::Program headless;
    const scenario::Result h = headless.run(
        "/c", scenario::lines({"key Alt+P", "key Alt+S", "type Secret7", "key Tab", "type Secret7", "key Enter",
                               "key Escape"}));
    EXPECT_EQ(*status, h.status) << "Wayland: " << settings.stderr_text() << "headless: " << h.err;
    const std::string stored = wltest::read_file(windir + "/control.ini");
    EXPECT_EQ(stored, headless.ini());
    const std::string protected_form = scenario::protected_ini("Secret7");
    const std::string password_line = protected_form.substr(protected_form.find("Password="));
    EXPECT_NE(stored.find(password_line), std::string::npos) << "the stored password is not Secret7's:\n"
                                                             << stored;
}

// Where the active window shows: the box of its caption's colour, and the
// middle of its caption, a band of rows mostly in that colour.
struct Active {
    int left = 0, top = 0, right = -1;
    int caption_y = -1;
};
Active active_in(const wltest::Image& shot) {
    Active a{shot.width, shot.height, -1, -1};
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) == kActiveCaption) {
                a.left = std::min(a.left, x);
                a.right = std::max(a.right, x);
                a.top = std::min(a.top, y);
            }
    if (a.right < 0) return a;
    // The frame's edge is such a band too, a thin one: the caption is the
    // thickest.
    int best = 0;
    for (int y = a.top, first = -1; y <= shot.height; ++y) {
        const bool band = y < shot.height &&
                          shot.count(kActiveCaption, a.left, y, a.right - a.left + 1, 1) * 2 > a.right - a.left;
        if (band && first < 0) first = y;
        if (!band && first >= 0) {
            if (y - first > best) {
                best = y - first;
                a.caption_y = (first + y - 1) / 2;
            }
            first = -1;
        }
    }
    return a;
}

// A drag on the settings' caption: the compositor moves the window with the
// pointer. The move is asked for once the first motion with the button
// down has reached the program, so the window follows from there: the
// first motion, one pixel as a mouse gives it, is not part of the move.
TEST_P(WaylandSettings, ADragOnTheCaptionMovesTheWindow) {
    std::string why;
    bool skip = false;
    auto pointer = compositor->pointer(why, skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(pointer) << why;
    const scenario::TempDir dir;
    std::vector<std::string> env = compositor->client_env();
    env.push_back("TOLVANE_WINDIR=" + dir.path());
    x11test::Child settings({TOLVANE_BINARY, "/c"}, env);
    Active before;
    ASSERT_TRUE(x11test::wait_until(
        [&] { return !settings.running() || (before = active_in(compositor->capture())).caption_y >= 0; }, 10000))
        << "the settings' caption did not show within 10 s";
    ASSERT_TRUE(settings.running()) << settings.stderr_text();
    const int x = (before.left + before.right) / 2, y = before.caption_y;
    const int dx = -60, dy = 40;
    for (const std::string& command :
         {"to " + std::to_string(x) + " " + std::to_string(y) + " 1280 720", std::string("press 272"),
          std::string("move -1 0"), std::string("move -20 15"), std::string("move -40 25"), std::string("release 272")})
        ASSERT_TRUE(pointer->send(command)) << pointer->error();
    Active after;
    EXPECT_TRUE(x11test::wait_until(
        [&] {
            after = active_in(compositor->capture());
            return after.left == before.left + dx && after.top == before.top + dy;
        },
        10000))
        << "within 10 s the window did not move from " << before.left << "," << before.top << " to "
        << before.left + dx << "," << before.top + dy << " (it showed at " << after.left << "," << after.top << ")";
    EXPECT_TRUE(settings.running()) << settings.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Wayland, WaylandSettings, testing::Values("sway", "labwc"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
