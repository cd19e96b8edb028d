// `tolvane /c` as Wayland windows on sway and labwc: the settings open as
// a window of the desktop, a password typed through wtype in the
// change-password dialog is stored exactly as the same keys store it in a
// headless run, and Escape ends the settings. Each step waits for the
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

class WaylandSettings : public testing::TestWithParam<const char*> {};

TEST_P(WaylandSettings, APasswordTypedWithWtypeIsStoredAsHeadlessAndEscapeEndsThem) {
    std::string why;
    bool skip = false;
    auto compositor = wltest::Compositor::start(GetParam(), 1, why, skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(compositor) << why;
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

INSTANTIATE_TEST_SUITE_P(Wayland, WaylandSettings, testing::Values("sway", "labwc"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
