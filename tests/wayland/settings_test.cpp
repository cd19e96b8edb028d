// `tolvane /c` as Wayland windows on sway: the settings open as a window
// of the desktop, a password typed through wtype in the change-password
// dialog is stored exactly as the same keys store it in a headless run, and
// Escape ends the settings. sway's tree names the windows, so each step
// waits for the window it opens or closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compositor.h"
#include "scenario.h"

namespace {

TEST(WaylandSettings, APasswordTypedWithWtypeIsStoredAsHeadlessAndEscapeEndsThem) {
    std::string why;
    bool skip = false;
    auto sway = wltest::Compositor::start("sway", 1, why, skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(sway) << why;
    char dir[] = "/tmp/tolvane-wl-windir-XXXXXX";
    const std::string windir = mkdtemp(dir);
    std::vector<std::string> env;
    for (const std::string& v : sway->client_env())
        if (!v.starts_with("DISPLAY=")) env.push_back(v);
    env.push_back("DISPLAY=:4999");
    env.push_back("TOLVANE_WINDIR=" + windir);
    x11test::Child settings({TOLVANE_BINARY, "/c"}, env);

    auto windows = [&] {
        sway->run({"sh", "-c", "swaymsg -t get_tree >\"$1\"", "sh", sway->runtime_dir() + "/tree"});
        return wltest::read_file(sway->runtime_dir() + "/tree");
    };
    auto expect_window = [&](const std::string& title, bool shown) {
        const std::string name = "\"name\": \"" + title + "\"";
        EXPECT_TRUE(x11test::wait_until(
            [&] { return !settings.running() || (windows().find(name) != std::string::npos) == shown; }, 10000))
            << "within 10 s the window \"" << title << (shown ? "\" did not open" : "\" did not close");
        ASSERT_TRUE(settings.running()) << "the settings ended\n" << settings.stderr_text();
    };

    // Protection on (Alt+P), Change Password (Alt+S), the password twice
    // with Tab between, Enter; then Escape on the settings.
    expect_window(scenario::kConfig, true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sway->wtype({"-M", "alt", "p", "-m", "alt"}));
    ASSERT_TRUE(sway->wtype({"-M", "alt", "s", "-m", "alt"}));
    expect_window(scenario::kChange, true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sway->wtype({"Secret7", "-k", "Tab", "Secret7", "-k", "Return"}));
    expect_window(scenario::kChange, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sway->type("", {"Escape"}));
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
    std::filesystem::remove_all(windir);
}

}  // namespace
