// The Windows build of the saver under Wine on a private Xvfb, against our
// own platform running the same saver code headless: the leaves of the first
// ticks, the stored password, the unlock, the preview, the single copy and
// help, for both Windows targets. One Wine prefix, made fresh for the run,
// serves every test.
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

    std::vector<uint32_t> screen() {
        return x11test::read_pixels(s_server->connection(), DefaultRootWindow(s_server->connection()), 0, 0, kWidth,
                                    kHeight);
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
    int n = 0;
    EXPECT_TRUE(x11test::wait_until(
        [&] {
            ++n;
            x11test::run({"xdotool", "mousemove", std::to_string(100 + n % 2 * 200), "200"}, env());
            return !child->running();
        },
        60000))
        << "a movement ends the saver";
    EXPECT_EQ(windows_named("Tolvane v.0.0"), 0) << "no unlock dialog";
    EXPECT_EQ(child->wait_exit(1000), 0);
}

TEST_P(Wine, SaverAsksForThePasswordAndEndsOnIt) {
    write_ini(scenario::protected_ini(kPassword));
    auto child = saver("/s");
    ASSERT_TRUE(wait_green()) << "the saver draws";
    // The first movement only sets the reference, and movements close
    // together may come as one: move until the dialog is up.
    const auto trigger = [&] {
        int n = 0;
        return x11test::wait_until(
                   [&] {
                       ++n;
                       x11test::run({"xdotool", "mousemove", std::to_string(100 + n % 2 * 200), "200"}, env());
                       return windows_named("Tolvane v.0.0") > 0;
                   },
                   60000) &&
               focus("Tolvane v.0.0");
    };
    ASSERT_TRUE(trigger()) << "a movement asks for the password";
    xdotool({"type", "--delay", "30", "wrong"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(x11test::wait_until([&] { return windows_named("Tolvane v.0.0") == 2; }, 30000))
        << "the notice over the unlock dialog";
    x11test::run({"xdotool", "search", "--onlyvisible", "--name", "^Tolvane v.0.0$", "windowfocus", "--sync", "%2"}, env());
    // The notice holds for two seconds after a wrong password.
    x11test::pause_for(2500);
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_window("Tolvane v.0.0", false));
    EXPECT_TRUE(child->running()) << "a wrong password keeps the saver";

    ASSERT_TRUE(trigger());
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

TEST_P(Wine, TheSettingsPageListsTheSaverByItsName) {
    std::string report = host_report(GetParam(), "name");
    EXPECT_NE(report.find("name Tolvane 0.1\n"), std::string::npos) << report;
}

TEST_P(Wine, OneCopyAtATime) {
    // A handle that names no window opens the settings with no owner.
    auto settings = saver("/c:12345");
    ASSERT_TRUE(wait_window("Tolvane 0.1"));
    auto second = saver("/s");
    // A saver that started would run until a key or a movement, and none comes.
    EXPECT_EQ(second->wait_exit(60000), 0) << "a saver refuses to start beside the settings";
    xdotool({"key", "Escape"});
    EXPECT_EQ(settings->wait_exit(30000), 1);
}

INSTANTIATE_TEST_SUITE_P(Targets, Wine, ::testing::Values("i686", "x86_64"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
