// The program on an X server with two monitors of different heights side by
// side, as xrandr --setmonitor makes them: the saver covers both, leaves fall
// on both, and the unlock dialog is whole on the monitor with the pointer,
// centred on it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "stored_password.h"
#include "xserver.h"

namespace {

constexpr uint32_t kGreen = 0x00FF00;
constexpr int kWidth = 1440, kHeight = 600;

struct Area {
    int left, top, right, bottom;
    bool holds(const Area& o) const {
        return o.left >= left && o.top >= top && o.right <= right && o.bottom <= bottom;
    }
};
constexpr Area kLeft{0, 0, 800, 600}, kRight{800, 0, 1440, 400};

class TwoMonitors : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/tolvane-x11-monitors-XXXXXX";
        m_dir = mkdtemp(dir);
        std::string why;
        server = x11test::Xvfb::start_dummy_xorg(kWidth, kHeight, m_dir, why);
        if (!server) GTEST_SKIP() << "no Xorg with the dummy driver for the monitor tests: " << why;
        x = server->connection();
        // The output's own monitor spans the screen: the left monitor takes
        // the output over, the right one has none.
        ASSERT_EQ(xrandr({"--setmonitor", "left", "800/211x600/158+0+0", "DUMMY0"}), 0);
        ASSERT_EQ(xrandr({"--setmonitor", "right", "640/169x400/106+800+0", "none"}), 0);
        const std::string listed = x11test::output_of({"xrandr", "--listmonitors"}, env());
        ASSERT_EQ(listed.substr(0, listed.find('\n')), "Monitors: 2") << listed;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    int xrandr(std::vector<std::string> args) {
        args.insert(args.begin(), "xrandr");
        return x11test::run(args, env());
    }
    std::vector<std::string> env() const {
        return {"DISPLAY=" + server->name(), "TOLVANE_BACKEND=x11", "TOLVANE_WINDIR=" + m_dir,
                "XDG_RUNTIME_DIR=" + m_dir, "XSCREENSAVER_WINDOW="};
    }
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(x11test::run(argv, env()), 0);
    }

    std::vector<uint32_t> screen() { return x11test::read_pixels(x, DefaultRootWindow(x), 0, 0, kWidth, kHeight); }
    bool green_in(const Area& a) {
        const std::vector<uint32_t> s = screen();
        for (int y = a.top; y < a.bottom; ++y)
            for (int xx = a.left; xx < a.right; ++xx)
                if (s[y * kWidth + xx] == kGreen) return true;
        return false;
    }
    // The box around what is neither the black screen nor a leaf: the dialog.
    std::optional<Area> dialog() {
        const std::vector<uint32_t> s = screen();
        Area box{kWidth, kHeight, 0, 0};
        for (int y = 0; y < kHeight; ++y)
            for (int xx = 0; xx < kWidth; ++xx)
                if (s[y * kWidth + xx] != 0 && s[y * kWidth + xx] != kGreen) {
                    box = {std::min(box.left, xx), std::min(box.top, y), std::max(box.right, xx + 1),
                           std::max(box.bottom, y + 1)};
                }
        if (box.right == 0) return std::nullopt;
        return box;
    }

    std::string m_dir;
    std::unique_ptr<x11test::Xvfb> server;
    Display* x = nullptr;
};

TEST_F(TwoMonitors, TheSaverCoversBothAndTheUnlockDialogIsCentredOnThePointersMonitor) {
    std::ofstream(m_dir + "/control.ini") << x11test::protected_ini("secret");
    xdotool({"mousemove", "100", "100"});
    x11test::Child saver({TOLVANE_BINARY, "/s"}, env());
    // Both monitors black, then leaves on each.
    EXPECT_TRUE(x11test::wait_until([&] { return (green_in(kLeft) && green_in(kRight)) || !saver.running(); }, 20000))
        << saver.stderr_text();
    ASSERT_TRUE(saver.running()) << saver.stderr_text();

    struct Case {
        const char* where;
        const char* x;
        const char* y;
        Area monitor;
    };
    const Case cases[] = {{"right", "1000", "200", kRight}, {"left", "300", "500", kLeft}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The first movement the saver sees only sets where the pointer
        // was; the next one, onto the monitor, asks for the password.
        xdotool({"mousemove", std::to_string(std::stoi(c.x) - 20), c.y});
        x11test::pause_for(300);
        xdotool({"mousemove", c.x, c.y});
        std::optional<Area> box;
        EXPECT_TRUE(x11test::wait_until([&] { return (box = dialog()).has_value(); }, 10000));
        ASSERT_TRUE(box);
        EXPECT_TRUE(c.monitor.holds(*box)) << box->left << "," << box->top << " to " << box->right << ","
                                           << box->bottom;
        EXPECT_NEAR(box->left + box->right, c.monitor.left + c.monitor.right, 2);
        EXPECT_NEAR(box->top + box->bottom, c.monitor.top + c.monitor.bottom, 2);
        // Cancel: the saver runs on.
        xdotool({"key", "Escape"});
        EXPECT_TRUE(x11test::wait_until([&] { return !dialog(); }, 10000));
    }
    saver.signal(SIGTERM);
    EXPECT_EQ(saver.wait_exit(10000), std::optional<int>(0));
}

}  // namespace
