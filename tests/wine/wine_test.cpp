// The Windows build of the saver under Wine on a private Xvfb, against our
// own platform running the same saver code headless: the leaves of the first
// ticks, the stored password, the unlock (with a window manager too), the
// preview, the single copy, help and what Windows reads of the file, for both
// Windows targets; then on an Xorg with two monitors, the cover of both. Each
// server gets one Wine prefix, made fresh for the run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "scenario.h"
#include "xserver.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kGreen = 0x00FF00;
constexpr const char* kPassword = "Leaf7";

// A stamp as both sides are compared: where and how large its lit pixels lie.
struct Stamp {
    scenario::Box box;
    int lit = 0;
};

// Both draw the leaf into the same rectangle; which source rows and columns
// are ORed into which destination pixel is each one's own, so an edge row or
// column may come out a pixel off and a few per cent of the pixels lit or not.
bool alike(const Stamp& a, const Stamp& b) {
    const auto near = [](int p, int q) { return std::abs(p - q) <= 1; };
    return near(a.box.x, b.box.x) && near(a.box.y, b.box.y) && near(a.box.x + a.box.w, b.box.x + b.box.w) &&
           near(a.box.y + a.box.h, b.box.y + b.box.h) && std::abs(a.lit - b.lit) * 100 <= 5 * b.lit + 100;
}

std::ostream& operator<<(std::ostream& out, const Stamp& s) {
    return out << "(" << s.box.x << "," << s.box.y << " " << s.box.w << "x" << s.box.h << ", " << s.lit << " lit)";
}

std::string describe(const std::vector<Stamp>& stamps) {
    std::ostringstream s;
    for (const Stamp& t : stamps) s << t << " ";
    return s.str();
}

// The value of `key` in `section` of an INI text; nothing when absent.
std::optional<std::string> ini_value(const std::string& ini, const std::string& section, const std::string& key) {
    std::istringstream in(ini);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[')
            current = line.substr(1, line.find(']') - 1);
        else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

class Wine : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        std::string why;
        s_server = x11test::Xvfb::start(kWidth, kHeight, {}, why).release();
        ASSERT_TRUE(s_server) << "no X server for the Wine tests: " << why;
        make_prefix();
    }
    static void make_prefix() {
        char dir[] = "/tmp/tolvane-wine-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        s_prefix = new std::string(dir);
        ASSERT_EQ(x11test::run({"wineboot", "-i"}, env(), 240000), 0) << "wineboot in " << *s_prefix;
    }
    static void TearDownTestSuite() {
        if (s_prefix) {
            x11test::run({"wineserver", "-k"}, env());
            fs::remove_all(*s_prefix);
        }
        delete s_prefix;
        delete s_server;
        s_prefix = nullptr;
        s_server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_server && s_prefix);
        fs::remove_all(settings_dir());
    }

public:
    static std::vector<std::string> env() {
        // No Mono or Gecko: a fresh prefix would otherwise offer to fetch them.
        return {"DISPLAY=" + s_server->name(), "WINEPREFIX=" + *s_prefix, "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=mscoree,mshtml="};
    }

protected:
    // The user's application-data folder of the prefix, where the Windows
    // build keeps its settings.
    static fs::path settings_dir() {
        for (const auto& user : fs::directory_iterator(fs::path(*s_prefix) / "drive_c/users"))
            if (user.path().filename() != "Public" && fs::exists(user.path() / "AppData/Roaming"))
                return user.path() / "AppData/Roaming/Tolvane";
        return fs::path(*s_prefix) / "no-user-folder";
    }
    static void write_ini(const std::string& text) {
        fs::create_directories(settings_dir());
        scenario::write_file((settings_dir() / "control.ini").string(), text);
    }
    static std::string ini() { return scenario::read_file((settings_dir() / "control.ini").string()); }

    std::unique_ptr<x11test::Child> wine(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"wine"};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<x11test::Child>(argv, env());
    }
public:
    // The cross-built files of a target (i686 or x86_64).
    static std::string built(const std::string& arch, const std::string& file) {
        return std::string(TOLVANE_BUILD_DIR) + "/windows-" + arch + "/win32/" + file;
    }
    static std::string scr_of(const std::string& arch) { return built(arch, "tolvane.scr"); }

protected:
    std::string scr() const { return scr_of(GetParam()); }
    std::unique_ptr<x11test::Child> saver(const std::string& mode) { return wine({scr(), mode}); }

    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(x11test::run(argv, env()), 0) << "xdotool " << args[0];
    }
    int windows_named(const std::string& name) {
        std::string ids = x11test::output_of({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, env());
        return int(std::count(ids.begin(), ids.end(), '\n'));
    }
    // Wine starts slowly on a loaded machine: the waits are long, and end
    // as soon as the window is there.
    bool wait_window(const std::string& name, bool shown = true) {
        return x11test::wait_until([&] { return (windows_named(name) > 0) == shown; }, 60000);
    }

    // Without a window manager nothing gives a new window the keyboard.
    bool focus(const std::string& name) {
        return wait_window(name) &&
               x11test::run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$", "windowfocus", "--sync"}, env()) == 0;
    }

    bool wait_green() {
        return x11test::wait_until(
            [&] {
                std::vector<uint32_t> s = screen();
                return std::count(s.begin(), s.end(), kGreen) > 0;
            },
            60000);
    }

    std::vector<uint32_t> screen(int width = kWidth, int height = kHeight) {
        return x11test::read_pixels(s_server->connection(), DefaultRootWindow(s_server->connection()), 0, 0, width,
                                    height);
    }

    // Moves the pointer to and fro until `done`: the first movement only sets
    // the saver's reference, and movements close together may come as one.
    bool move_until(const std::function<bool()>& done) {
        int n = 0;
        return x11test::wait_until(
            [&] {
                ++n;
                x11test::run({"xdotool", "mousemove", std::to_string(100 + n % 2 * 200), "200"}, env());
                return done();
            },
            60000);
    }
    bool move_until_asked() {
        return move_until([&] { return windows_named("Tolvane v.0.0") > 0; });
    }
    // The wrong-password notice holds until the next password may be
    // judged (`hold_ms`, which doubles at every wrong one): it is given the
    // keyboard, waited out, and ended with Return, and the unlock dialog
    // under it goes with it.
    bool dismiss_notice(int hold_ms) {
        x11test::run({"xdotool", "search", "--onlyvisible", "--name", "^Tolvane v.0.0$", "windowfocus", "--sync", "%2"},
                     env());
        x11test::pause_for(hold_ms + 500);
        x11test::run({"xdotool", "key", "Return"}, env());
        return wait_window("Tolvane v.0.0", false);
    }

    static x11test::Xvfb* s_server;
    static std::string* s_prefix;
};

x11test::Xvfb* Wine::s_server = nullptr;
std::string* Wine::s_prefix = nullptr;

Stamp stamp_of(const std::vector<uint32_t>& pixels, int width) {
    Stamp s;
    int left = width, top = INT32_MAX, right = -1, bottom = -1;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] == kGreen) {
            int x = int(i % size_t(width)), y = int(i / size_t(width));
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            ++s.lit;
        }
    if (s.lit) s.box = {left, top, right - left + 1, bottom - top + 1};
    return s;
}

// With one leaf a pile, every tick clears and stamps a single leaf, so each
// tick's picture is one stamp; the interval leaves room to see every one.
constexpr int kTicks = 5;
constexpr int kSpeed = 700;
const std::string kOneLeafIni = "[Tolvane.Drune]\r\nSpeed=" + std::to_string(kSpeed) + "\r\nLeaves=1\r\n";

// The ticks whose leaf has lit pixels (a leaf scaled below one pixel, as the
// very first is, leaves the screen black and cannot be told from no tick).
std::vector<Stamp> headless_stamps() {
    constexpr int kShots = kTicks + 5;
    scenario::Program run;
    run.write_ini(kOneLeafIni);
    std::string script = "wait " + std::to_string(kSpeed / 2) + "\n";
    for (int k = 1; k <= kShots; ++k)
        script += "wait " + std::to_string(kSpeed) + "\nshot " + std::to_string(k) + ".png\n";
    auto r = run.run("/s", script + "key x\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Stamp> stamps;
    for (int k = 1; k <= kShots && stamps.size() < size_t(kTicks); ++k) {
        scenario::Image image = run.shot(std::to_string(k) + ".png");
        std::vector<uint32_t> pixels;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) pixels.push_back(image.at(x, y));
        Stamp s = stamp_of(pixels, image.width);
        if (s.lit) stamps.push_back(s);
    }
    return stamps;
}

// Positions, sizes and lit-pixel counts are compared, not pixels (see alike).
TEST_P(Wine, SaverLeavesFallWhereTheHeadlessBackendDrawsThem) {
    const std::vector<Stamp> expected = headless_stamps();
    ASSERT_EQ(expected.size(), size_t(kTicks)) << describe(expected);

    write_ini(kOneLeafIni);
    auto child = saver("/s");
    std::vector<Stamp> seen;
    std::vector<uint32_t> last;
    int foreign = 0;
    x11test::wait_until(
        [&] {
            std::vector<uint32_t> now = screen();
            if (now == last) return false;
            last = now;
            foreign += int(std::count_if(now.begin(), now.end(), [](uint32_t p) { return p != 0 && p != kGreen; }));
            Stamp s = stamp_of(now, kWidth);
            if (s.lit) seen.push_back(s);
            return seen.size() >= size_t(kTicks) || !child->running();
        },
        60000);
    EXPECT_EQ(foreign, 0) << "pixels neither black nor green";
    seen.resize(std::min(seen.size(), size_t(kTicks)));
    EXPECT_TRUE(seen.size() == expected.size() && std::equal(seen.begin(), seen.end(), expected.begin(), alike))
        << "Wine:     " << describe(seen) << "\nheadless: " << describe(expected);

    xdotool({"key", "x"});
    EXPECT_EQ(child->wait_exit(30000), 0) << "a key ends the saver";
}

// Numbers past 16 bits, negative or followed by text, in the file and in the
// fields: both builds must read and write them as the same 16-bit values.
const std::string kWideIni = "[Tolvane.Drune]\r\nSpeed=70000\r\nLeaves=40000\r\nxVelocity=-5\r\nyPosition=12abc\r\n";

TEST_P(Wine, PasswordSetInTheSettingsIsStoredAsOursAndHelpShowsItsTopic) {
    write_ini(kWideIni);
    auto child = saver("/c");
    ASSERT_TRUE(focus("Tolvane 0.1")) << "the settings dialog";
    xdotool({"key", "alt+p"});
    xdotool({"key", "alt+s"});
    ASSERT_TRUE(focus("Change Password"));
    xdotool({"key", "F1"});
    EXPECT_TRUE(wait_window("Tolvane: the saver password")) << "F1 shows topic 9000";
    ASSERT_TRUE(focus("Tolvane: the saver password"));
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_window("Tolvane: the saver password", false));
    ASSERT_TRUE(focus("Change Password"));
    // OK is enabled only by the New Password edit's notifications: a
    // WM_COMMAND read with its notification code would leave Cancel the default.
    xdotool({"type", "--delay", "30", kPassword});
    xdotool({"key", "Tab"});
    xdotool({"type", "--delay", "30", kPassword});
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_window("Change Password", false));
    ASSERT_TRUE(focus("Tolvane 0.1"));
    xdotool({"key", "Return"});
    EXPECT_EQ(child->wait_exit(30000), 1) << "OK ends a settings run with 1";

    scenario::Program ours;
    ours.write_ini(kWideIni);
    auto r = ours.run("/c", scenario::lines({"key Alt+P", "key Alt+S", std::string("type ") + kPassword, "key Tab",
                                             std::string("type ") + kPassword, "key Enter", "key Enter"}));
    ASSERT_EQ(r.status, 1) << r.err;

    const std::string theirs = ini();
    EXPECT_TRUE(ini_value(theirs, "Tolvane", "Password")) << theirs;
    EXPECT_EQ(ini_value(theirs, "Tolvane", "Password"), ini_value(ours.ini(), "Tolvane", "Password"));
    // xPosition is left out: it comes back from an icon static, whose text
    // Windows does not keep as a window's text.
    for (const char* key : {"Speed", "yPosition", "xVelocity", "Leaves", "Pause at bottom", "PWProtected"})
        EXPECT_EQ(ini_value(theirs, "Tolvane.Drune", key), ini_value(ours.ini(), "Tolvane.Drune", key)) << key;
}

// PWProtected is a 16-bit value: 65536 is no protection on either build.
TEST_P(Wine, ProtectionReadsAs16Bits) {
    write_ini(scenario::protected_ini(kPassword, "65536"));
    auto child = saver("/s");
    ASSERT_TRUE(wait_green()) << "the saver draws";
    EXPECT_TRUE(move_until([&] { return !child->running(); })) << "a movement ends the saver";
    EXPECT_EQ(windows_named("Tolvane v.0.0"), 0) << "no unlock dialog";
    EXPECT_EQ(child->wait_exit(1000), 0);
}

TEST_P(Wine, SaverAsksForThePasswordAndEndsOnIt) {
    write_ini(scenario::protected_ini(kPassword));
    auto child = saver("/s");
    ASSERT_TRUE(wait_green()) << "the saver draws";
    const auto trigger = [&] { return move_until_asked() && focus("Tolvane v.0.0"); };
    ASSERT_TRUE(trigger()) << "a movement asks for the password";
    xdotool({"type", "--delay", "30", "wrong"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(x11test::wait_until([&] { return windows_named("Tolvane v.0.0") == 2; }, 30000))
        << "the notice over the unlock dialog";
    ASSERT_TRUE(dismiss_notice(2000)) << "the notice, and the unlock dialog under it, end once the hold is over";
    EXPECT_TRUE(child->running()) << "a wrong password keeps the saver";

    // Wine hands the keyboard on to the dialog a moment after the X server
    // has given it the focus, and keys typed in that moment go to the
    // saver's window: the password then arrives without its first letters,
    // is judged wrong and its notice shows. That is waited out and the
    // password typed again; a right password judged wrong every time fails.
    int typed = 0;
    for (; typed < 3 && child->running(); ++typed) {
        ASSERT_TRUE(trigger()) << "a movement asks for the password again";
        xdotool({"type", "--delay", "30", kPassword});
        xdotool({"key", "Return"});
        ASSERT_TRUE(x11test::wait_until(
            [&] { return !child->running() || windows_named("Tolvane v.0.0") == 2; }, 30000))
            << "neither the end of the saver nor the notice within 30 s of the password";
        if (child->running()) {
            ASSERT_TRUE(dismiss_notice(4000 << typed)) << "the notice after a garbled password ends";
        }
    }
    EXPECT_EQ(child->wait_exit(30000), 0) << "the password ends the saver (typed " << typed << " times)";
}

// Under a window manager the keyboard is the manager's to hand back once the
// notice and the unlock dialog are gone; it must reach the saver, so that a
// key asks for the password again.
TEST_P(Wine, UnderAWindowManagerAKeyAsksAgainAfterAWrongPassword) {
    x11test::Child openbox({"openbox", "--sm-disable"}, env());
    ASSERT_TRUE(x11test::wait_until(
        [&] {
            return x11test::output_of({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env()).find("window id") !=
                   std::string::npos;
        },
        30000))
        << "openbox manages the screen";
    write_ini(scenario::protected_ini(kPassword));
    auto child = saver("/s");
    ASSERT_TRUE(wait_green()) << "the saver draws";
    const auto asked = [&](int n) {
        return x11test::wait_until([&] { return windows_named("Tolvane v.0.0") == n; }, 30000);
    };
    // The manager gives each new window the keyboard: no focusing here.
    xdotool({"key", "x"});
    ASSERT_TRUE(asked(1)) << "a key asks for the password";
    x11test::pause_for(500);
    xdotool({"type", "--delay", "30", "wrong"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(asked(2)) << "the notice over the unlock dialog";
    x11test::pause_for(2500);
    xdotool({"key", "Return"});
    ASSERT_TRUE(asked(0)) << "Return ends the notice, and the unlock dialog with it";
    ASSERT_TRUE(child->running()) << "a wrong password keeps the saver";

    int keys = 0;
    EXPECT_TRUE(x11test::wait_until(
        [&] {
            ++keys;
            x11test::run({"xdotool", "key", "x"}, env());
            return windows_named("Tolvane v.0.0") == 1;
        },
        20000))
        << "no key of " << keys << " reached the saver after the wrong password";
    x11test::pause_for(500);
    xdotool({"type", "--delay", "30", kPassword});
    xdotool({"key", "Return"});
    EXPECT_EQ(child->wait_exit(30000), 0) << "the password ends the saver";
}

// Runs tests/wine/desktop_host in `mode` with the saver; its report.
std::string host_report(const std::string& arch, const std::string& mode,
                        const std::function<void()>& meanwhile = [] {}) {
    std::string path = "Z:" + Wine::scr_of(arch);
    std::replace(path.begin(), path.end(), '/', '\\');
    std::vector<std::string> argv = {"wine", Wine::built(arch, "desktop_host.exe"), mode, path};
    if (mode != "name") argv.insert(argv.end(), {"100", "100", "200", "150"});
    x11test::Child host(argv, Wine::env());
    meanwhile();
    EXPECT_TRUE(host.wait_exit(150000)) << mode << ": the host did not end";
    // Wine ends the lines of a Windows program's output with CR LF.
    std::string report = host.stderr_text();
    report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());
    return report;
}

// Wine shows no drawing of a child window whose parent belongs to another
// process, so the preview is judged by the window the saver makes and by its
// end.
TEST_P(Wine, PreviewIsAChildOfTheGivenWindowAndEndsWithIt) {
    std::string report = host_report(GetParam(), "preview");
    EXPECT_NE(report.find("child 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("exit 0\n"), std::string::npos) << report;
}

TEST_P(Wine, SettingsAreOwnedByTheGivenWindow) {
    std::string report = host_report(GetParam(), "settings", [&] {
        ASSERT_TRUE(focus("Tolvane 0.1"));
        xdotool({"key", "Escape"});
    });
    for (const char* line : {"owned 1\n", "disabled 1\n", "exit 1\n", "enabled 1\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "in\n" << report;
}

// The number of COFF symbols a PE file carries in its header.
uint32_t symbols_of(const std::string& file) {
    const std::string pe = scenario::read_file(file);
    if (pe.size() < 0x40) return UINT32_MAX;
    const auto at = [&](size_t i) { return i + 4 <= pe.size() ? uint32_t(uint8_t(pe[i])) | uint8_t(pe[i + 1]) << 8 | uint8_t(pe[i + 2]) << 16 | uint32_t(uint8_t(pe[i + 3])) << 24 : UINT32_MAX; };
    const uint32_t header = at(0x3C);
    return pe.compare(header, 4, std::string("PE\0\0", 4)) == 0 ? at(header + 4 + 12) : UINT32_MAX;
}

TEST_P(Wine, WindowsReadsTheNameTheVersionAndTheManifestOfAStrippedFile) {
    std::string report = host_report(GetParam(), "name");
    for (const char* line : {"name Tolvane 0.1\n", "version 0.1 product Tolvane description Tolvane screen saver\n",
                             "dpiAware true/pm dpiAwareness PerMonitorV2, PerMonitor\n", "supportedOS 5\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "in\n" << report;
    EXPECT_EQ(symbols_of(scr()), 0u) << "the file is stripped";
}

TEST_P(Wine, OneSaverAtATimeAndTheSettingsStopNone) {
    // A handle that names no window opens the settings with no owner.
    auto settings = saver("/c:12345");
    ASSERT_TRUE(wait_window("Tolvane 0.1"));
    auto first = saver("/s");
    // Covered: nothing of the settings shows, only the saver's black and its
    // leaves (the settings' icon is a green leaf too).
    EXPECT_TRUE(x11test::wait_until(
        [&] {
            std::vector<uint32_t> s = screen();
            return std::all_of(s.begin(), s.end(), [](uint32_t p) { return p == 0 || p == kGreen; });
        },
        60000))
        << "a saver started beside the settings covers them";
    auto second = saver("/s");
    // A saver that started would run until a key or a movement, and none comes.
    EXPECT_EQ(second->wait_exit(60000), 0) << "a second saver refuses to start beside the first";
    // The settings, shown first, may keep the keyboard: a movement ends it.
    EXPECT_TRUE(move_until([&] { return !first->running(); })) << "a movement ends the first";
    EXPECT_EQ(first->wait_exit(0), 0);
    ASSERT_TRUE(focus("Tolvane 0.1"));
    xdotool({"key", "Escape"});
    EXPECT_EQ(settings->wait_exit(30000), 1);
}

INSTANTIATE_TEST_SUITE_P(Targets, Wine, ::testing::Values("i686", "x86_64"),
                         [](const auto& info) { return std::string(info.param); });

// Two monitors on Xorg's dummy driver, the primary one right of and below the
// other, so that the virtual screen starts left of and above the primary's
// top-left corner, which Windows makes 0,0:
//   X:       left 640x480 at 0,0     primary 640x480 at 640,240
//   Windows: left at -640,-240       primary at 0,0
constexpr int kScreenWidth = 1280, kScreenHeight = 720;
constexpr uint32_t kRed = 0xFF0000;

struct Area {
    int left, top, right, bottom;
};
constexpr Area kLeftMonitor{0, 0, 640, 480}, kPrimaryMonitor{640, 240, 1280, 720};

class WineTwoMonitors : public Wine {
protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/tolvane-wine-xorg-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        s_xorg_dir = new std::string(dir);
        std::string why;
        s_server = x11test::Xvfb::start_dummy_xorg(kScreenWidth, kScreenHeight, dir, why).release();
        if (!s_server) {
            s_why = new std::string("no Xorg with the dummy driver for two monitors: " + why);
            return;
        }
        const std::vector<std::string> display = {"DISPLAY=" + s_server->name()};
        ASSERT_EQ(x11test::run({"xrandr", "--newmode", "tolvane640", "19.7", "640", "648", "656", "664", "480",
                                "481", "482", "483"},
                               display),
                  0);
        for (const char* output : {"DUMMY0", "DUMMY1"})
            ASSERT_EQ(x11test::run({"xrandr", "--addmode", output, "tolvane640"}, display), 0) << output;
        ASSERT_EQ(x11test::run({"xrandr", "--output", "DUMMY1", "--mode", "tolvane640", "--pos", "0x0", "--output",
                                "DUMMY0", "--mode", "tolvane640", "--pos", "640x240", "--primary"},
                               display),
                  0);
        const std::string listed = x11test::output_of({"xrandr", "--listmonitors"}, display);
        ASSERT_EQ(listed.substr(0, listed.find('\n')), "Monitors: 2") << listed;
        // Whatever the saver leaves uncovered shows red.
        ASSERT_EQ(x11test::run({"xsetroot", "-solid", "red"}, display), 0);
        make_prefix();
    }
    static void TearDownTestSuite() {
        Wine::TearDownTestSuite();
        if (s_xorg_dir) fs::remove_all(*s_xorg_dir);
        delete s_xorg_dir;
        delete s_why;
    }
    void SetUp() override {
        if (s_why) GTEST_SKIP() << *s_why;
        Wine::SetUp();
    }

    std::vector<uint32_t> whole_screen() { return screen(kScreenWidth, kScreenHeight); }
    static int count_in(const std::vector<uint32_t>& s, const Area& a, uint32_t colour) {
        int n = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) n += s[size_t(y) * kScreenWidth + x] == colour;
        return n;
    }
    // The box around what is neither black, green nor red: the dialog.
    static std::optional<Area> dialog_in(const std::vector<uint32_t>& s) {
        Area box{kScreenWidth, kScreenHeight, 0, 0};
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (uint32_t p = s[size_t(y) * kScreenWidth + x]; p != 0 && p != kGreen && p != kRed)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
        if (box.right == 0) return std::nullopt;
        return box;
    }

    static std::string* s_xorg_dir;
    static std::string* s_why;
};

std::string* WineTwoMonitors::s_xorg_dir = nullptr;
std::string* WineTwoMonitors::s_why = nullptr;

TEST_P(WineTwoMonitors, TheSaverCoversBothAndAsksOnTheMonitorWithThePointer) {
    write_ini(scenario::protected_ini(kPassword));
    // The pointer on the left monitor, where the unlock dialog must come.
    xdotool({"mousemove", "320", "200"});
    auto child = saver("/s");
    std::vector<uint32_t> s;
    const bool both = x11test::wait_until(
        [&] {
            s = whole_screen();
            return count_in(s, kLeftMonitor, kGreen) > 0 && count_in(s, kPrimaryMonitor, kGreen) > 0;
        },
        60000);
    EXPECT_TRUE(both) << "leaves on both monitors: " << count_in(s, kLeftMonitor, kGreen) << " lit on the left, "
                      << count_in(s, kPrimaryMonitor, kGreen) << " on the primary";
    EXPECT_EQ(count_in(s, kLeftMonitor, kRed), 0) << "the left monitor is covered";
    EXPECT_EQ(count_in(s, kPrimaryMonitor, kRed), 0) << "the primary monitor is covered";

    xdotool({"key", "x"});
    ASSERT_TRUE(wait_window("Tolvane v.0.0")) << "a key asks for the password";
    // Whole on the left monitor and centred across it, once it is drawn.
    std::optional<Area> box;
    EXPECT_TRUE(x11test::wait_until(
        [&] {
            box = dialog_in(whole_screen());
            return box && box->left >= kLeftMonitor.left && box->top >= kLeftMonitor.top &&
                   box->right <= kLeftMonitor.right && box->bottom <= kLeftMonitor.bottom &&
                   std::abs((box->left + box->right) / 2 - 320) <= 20;
        },
        30000))
        << "the dialog lies whole on the left monitor, centred across it: "
        << (box ? "(" + std::to_string(box->left) + "," + std::to_string(box->top) + ")-(" +
                      std::to_string(box->right) + "," + std::to_string(box->bottom) + ")"
                : std::string("none seen"));
    ASSERT_TRUE(focus("Tolvane v.0.0"));
    xdotool({"type", "--delay", "30", kPassword});
    xdotool({"key", "Return"});
    EXPECT_EQ(child->wait_exit(30000), 0) << "the password ends the saver";
}

INSTANTIATE_TEST_SUITE_P(Targets, WineTwoMonitors, ::testing::Values("i686", "x86_64"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
