// The real program on a private Xvfb, driven by xdotool: the saver covers the
// screen, holds the keyboard, ends as it should; the settings dialog is a
// window of the desktop.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "stored_password.h"
#include "xserver.h"

namespace {

constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;

struct ScreenSize {
    int width;
    int height;
};

class X11Program : public ::testing::Test {
protected:
    void SetUp() override { start_server(640, 480); }
    void TearDown() override {
        if (!m_windir.empty()) std::filesystem::remove_all(m_windir);
    }

    void start_server(int width, int height) {
        std::string why;
        server = x11test::Xvfb::start(width, height, {}, why);
        if (!server) GTEST_SKIP() << "no X server for the X11 tests: " << why;
        x = server->connection();
        m_width = width;
        m_height = height;
        char dir[] = "/tmp/tolvane-x11-windir-XXXXXX";
        m_windir = mkdtemp(dir);
    }

    std::vector<std::string> env() const {
        return {"DISPLAY=" + server->name(), "TOLVANE_BACKEND=x11", "TOLVANE_WINDIR=" + m_windir,
                "XDG_RUNTIME_DIR=" + m_windir, "XSCREENSAVER_WINDOW="};
    }

    std::unique_ptr<x11test::Child> tolvane(const std::string& mode, const std::string& extra_env = {}) {
        std::vector<std::string> e = env();
        if (!extra_env.empty()) e.push_back(extra_env);
        return std::make_unique<x11test::Child>(std::vector<std::string>{TOLVANE_BINARY, mode}, e);
    }

    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(x11test::run(argv, env()), 0) << "xdotool " << args[0];
    }

    std::vector<uint32_t> screen() {
        return x11test::read_pixels(x, DefaultRootWindow(x), 0, 0, m_width, m_height);
    }
    size_t count(uint32_t colour) {
        const std::vector<uint32_t> s = screen();
        return std::count(s.begin(), s.end(), colour);
    }

    void write_ini(const std::string& text) { std::ofstream(m_windir + "/control.ini") << text; }
    std::string ini() {
        std::ifstream in(m_windir + "/control.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool keyboard_free() {
        const int status = XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess) XUngrabKeyboard(x, CurrentTime);
        XSync(x, False);
        return status == GrabSuccess;
    }

    // Starts the saver and waits for its first leaves.
    std::unique_ptr<x11test::Child> saver() {
        auto child = tolvane("/s");
        EXPECT_TRUE(x11test::wait_until([&] { return count(kGreen) > 0 || !child->running(); }, 15000));
        EXPECT_TRUE(child->running()) << child->stderr_text();
        return child;
    }

    // Waits until the saver has handled what it was sent: input goes before
    // the timer, so once two more ticks have changed the screen it has (or
    // it has ended).
    void settle(x11test::Child& child) {
        XSync(x, False);
        for (int tick = 0; tick < 2; ++tick) {
            const std::vector<uint32_t> before = screen();
            x11test::wait_until([&] { return !child.running() || screen() != before; }, 10000);
        }
    }

    // The settings dialog's window id if one shows now, else "".
    std::string settings_window_now() {
        return x11test::output_of({"xdotool", "search", "--name", "Tolvane 0.1"}, env());
    }

    // The id of the settings dialog's window, once it shows; empty if it never does.
    std::string settings_window(x11test::Child& child) {
        std::string id;
        x11test::wait_until(
            [&] {
                id = x11test::output_of({"xdotool", "search", "--name", "Tolvane 0.1"}, env());
                return !id.empty() || !child.running();
            },
            15000);
        return id.substr(0, id.find('\n'));
    }

    std::unique_ptr<x11test::Xvfb> server;
    Display* x = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::string m_windir;
};

class X11ProgramOnScreens : public X11Program, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override { start_server(GetParam().width, GetParam().height); }
};

TEST_P(X11ProgramOnScreens, SaverCoversTheScreenWithLeavesUntilTheMouseMovesFar) {
    const std::vector<uint32_t> desktop = screen();
    auto child = saver();
    ASSERT_TRUE(child->running());
    const std::vector<uint32_t> shown = screen();
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_TRUE(shown[i] == 0 || shown[i] == kGreen)
            << "pixel " << i % m_width << "," << i / m_width << " is " << std::hex << shown[i];
    EXPECT_FALSE(keyboard_free()) << "another client took the keyboard from the saver";

    // The first movement only records where the pointer is; 2 pixels from
    // there keep the saver, 10 end it.
    xdotool({"mousemove_relative", "1", "0"});
    settle(*child);
    xdotool({"mousemove_relative", "2", "0"});
    settle(*child);
    EXPECT_TRUE(child->running()) << "a movement of 2 pixels ended the saver";
    xdotool({"mousemove_relative", "10", "0"});
    EXPECT_EQ(child->wait_exit(10000), std::optional<int>(0)) << child->stderr_text();
    EXPECT_TRUE(keyboard_free());
    EXPECT_EQ(screen(), desktop) << "the screen was not given back as it was";
}

// One screen, and a wide one as two monitors side by side make it.
INSTANTIATE_TEST_SUITE_P(Sizes, X11ProgramOnScreens, ::testing::Values(ScreenSize{640, 480}, ScreenSize{1280, 400}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(X11Program, PasswordProtectedSaverEndsOnlyForTheRightPassword) {
    write_ini(x11test::protected_ini("secret"));
    auto child = saver();
    ASSERT_TRUE(child->running());
    ASSERT_EQ(count(kWhite), 0u);

    xdotool({"key", "a"});
    EXPECT_TRUE(x11test::wait_until([&] { return count(kWhite) > 0; }, 10000)) << "no unlock dialog appeared";
    // The wrong password brings the notice (its stop sign is the only red),
    // which holds for two seconds; Enter then dismisses it.
    xdotool({"type", "wrong"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(x11test::wait_until([&] { return count(kRed) > 0; }, 10000)) << "no notice appeared";
    x11test::pause_for(2500);
    xdotool({"key", "Return"});
    EXPECT_TRUE(x11test::wait_until([&] { return count(kWhite) == 0; }, 10000)) << "the notice stayed";
    EXPECT_TRUE(child->running()) << "the wrong password ended the saver";
    EXPECT_FALSE(keyboard_free());

    xdotool({"key", "a"});
    settle(*child);
    xdotool({"type", "SeCret"});
    xdotool({"key", "Return"});
    EXPECT_EQ(child->wait_exit(10000), std::optional<int>(0)) << child->stderr_text();
}

TEST_F(X11Program, SigtermEndsTheSaverCleanly) {
    auto child = saver();
    ASSERT_TRUE(child->running());
    child->signal(SIGTERM);  // how a launcher ends its locker
    EXPECT_EQ(child->wait_exit(10000), std::optional<int>(0)) << child->stderr_text();
    EXPECT_TRUE(keyboard_free());
    EXPECT_EQ(count(kGreen), 0u);
}

// One saver per display, however DISPLAY spells it, and also where the
// runtime directory is open to the group (the lock then lives in a directory
// of the user's own): the second "/s" ends at once with 0, the first holds on.
TEST_F(X11Program, ASecondSaverOfTheSameDisplayEndsAtOnce) {
    const std::string runtime = m_windir + "/run";
    const std::string name = server->name();
    const struct {
        std::string display;
        mode_t runtime_mode;
    } cases[] = {{name + ".0", 0700}, {"unix" + name, 0700}, {name, 0770}};
    for (const auto& c : cases) {
        SCOPED_TRACE("second on " + c.display + (c.runtime_mode == 0700 ? "" : ", runtime directory group-writable"));
        std::filesystem::create_directory(runtime);
        ASSERT_EQ(::chmod(runtime.c_str(), c.runtime_mode), 0);
        auto with = [&](const std::string& display) {
            std::vector<std::string> e;
            for (const std::string& v : env())
                if (!v.starts_with("DISPLAY=") && !v.starts_with("XDG_RUNTIME_DIR=")) e.push_back(v);
            e.push_back("DISPLAY=" + display);
            e.push_back("XDG_RUNTIME_DIR=" + runtime);
            return e;
        };
        x11test::Child first({TOLVANE_BINARY, "/s"}, with(name));
        ASSERT_TRUE(x11test::wait_until([&] { return count(kGreen) > 0 || !first.running(); }, 15000));
        ASSERT_TRUE(first.running()) << first.stderr_text();

        x11test::Child second({TOLVANE_BINARY, "/s"}, with(c.display));
        EXPECT_EQ(second.wait_exit(15000), std::optional<int>(0)) << second.stderr_text();
        EXPECT_EQ(second.stderr_text(), "");
        EXPECT_TRUE(first.running()) << first.stderr_text();
        EXPECT_FALSE(keyboard_free());
        first.signal(SIGTERM);
        EXPECT_EQ(first.wait_exit(10000), std::optional<int>(0)) << first.stderr_text();
    }
}

// A server that stops for 2 s leaves the saver's timer behind while it
// shows a frame; the ticks go on once the server is back.
TEST_F(X11Program, TicksGoOnAfterTheServerWasStopped) {
    auto child = saver();
    ASSERT_TRUE(child->running());
    ASSERT_EQ(kill(server->pid(), SIGSTOP), 0);
    x11test::pause_for(2000);
    ASSERT_EQ(kill(server->pid(), SIGCONT), 0);
    const std::vector<uint32_t> back = screen();
    EXPECT_TRUE(x11test::wait_until([&] { return screen() != back; }, 5000)) << "no tick came after the stop";
    EXPECT_TRUE(child->running()) << child->stderr_text();
}

// An open settings dialog is no lock: a saver started beside it locks.
TEST_F(X11Program, ASaverBesideTheSettingsLocks) {
    auto settings = tolvane("/c");
    ASSERT_FALSE(settings_window(*settings).empty()) << settings->stderr_text();
    // The settings' icon is green already: the saver shows by its grab.
    auto child = tolvane("/s");
    EXPECT_TRUE(x11test::wait_until([&] { return !keyboard_free() || !child->running(); }, 15000));
    EXPECT_TRUE(child->running()) << "the saver beside the settings ended\n" << child->stderr_text();
    EXPECT_FALSE(keyboard_free()) << "the saver beside the settings holds no keyboard";
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(10000), std::optional<int>(0)) << child->stderr_text();
}

TEST_F(X11Program, SaverThatCannotHaveTheKeyboardSaysSoAndExits3) {
    ASSERT_TRUE(XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                GrabSuccess);
    XSync(x, False);
    auto child = tolvane("/s");
    EXPECT_EQ(child->wait_exit(15000), std::optional<int>(3));
    EXPECT_NE(child->stderr_text().find("tolvane: cannot grab the keyboard"), std::string::npos)
        << child->stderr_text();
    EXPECT_EQ(count(kGreen), 0u);
}

// For an idle daemon's hook before sleep: "/s --background" returns 0 only
// once the screen is covered and the keyboard held, while the saver goes
// on; a lock that cannot be had gives the caller the saver's own status.
TEST_F(X11Program, BackgroundReturnsOnceTheScreenIsLocked) {
    x11test::Child caller({TOLVANE_BINARY, "/s", "--background"}, env());
    ASSERT_EQ(caller.wait_exit(15000), std::optional<int>(0)) << caller.stderr_text();
    EXPECT_FALSE(keyboard_free()) << "the caller returned before the keyboard was held";
    EXPECT_TRUE(x11test::wait_until([&] { return count(kGreen) > 0; }, 15000)) << "no leaves after the return";
    xdotool({"key", "x"});
    EXPECT_TRUE(x11test::wait_until([&] { return keyboard_free(); }, 15000)) << "the saver in the background did not end";

    ASSERT_TRUE(XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                GrabSuccess);
    XSync(x, False);
    x11test::Child refused({TOLVANE_BINARY, "/s", "--background"}, env());
    EXPECT_EQ(refused.wait_exit(15000), std::optional<int>(3)) << refused.stderr_text();
    XUngrabKeyboard(x, CurrentTime);
    XSync(x, False);
}

TEST_F(X11Program, ConfigurationIsADesktopWindowAndOkWritesTheSettings) {
    auto child = tolvane("/c");
    const std::string id = settings_window(*child);
    ASSERT_FALSE(id.empty()) << child->stderr_text();
    xdotool({"windowfocus", "--sync", id});
    xdotool({"key", "Return"});
    EXPECT_EQ(child->wait_exit(10000), std::optional<int>(1)) << child->stderr_text();
    const std::string text = ini();
    for (const char* key : {"Speed=", "xPosition=", "yPosition=", "xVelocity=", "Leaves=", "Pause at bottom=",
                            "PWProtected="})
        EXPECT_NE(text.find(std::string("\n") + key), std::string::npos) << key << " missing from:\n" << text;
}

TEST_F(X11Program, ClosingTheSettingsFromTheDesktopIsCancel) {
    auto child = tolvane("/c");
    const std::string id = settings_window(*child);
    ASSERT_FALSE(id.empty()) << child->stderr_text();
    x11test::send_wm_delete(x, std::stoul(id));
    EXPECT_EQ(child->wait_exit(10000), std::optional<int>(1)) << child->stderr_text();
    EXPECT_EQ(ini(), "") << "closing the dialog saved settings";
}

// The forms XScreenSaver starts a display mode with: its daemon sets
// $XSCREENSAVER_WINDOW, its settings' preview adds --window-id in hex, other
// hosts give -window-id alone, in decimal.
TEST_F(X11Program, AsADisplayModeItDrawsIntoTheGivenWindowAndTakesNoGrabs) {
    const Window root = DefaultRootWindow(x);
    const Window host = XCreateSimpleWindow(x, root, 100, 50, 320, 240, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lX", host);
    const std::string dec = std::to_string(host);
    struct Form {
        std::vector<std::string> args;
        std::string env;
    };
    const Form forms[] = {
        {{"/s"}, "XSCREENSAVER_WINDOW=" + dec},
        {{"/s", "--window-id", hex}, std::string("XSCREENSAVER_WINDOW=") + hex},
        {{"-window-id", dec, "-fps"}, ""},
    };
    const std::vector<uint32_t> desktop = screen();
    for (const Form& f : forms) {
        SCOPED_TRACE(f.args.back() + " " + f.env);
        XClearWindow(x, host);
        std::vector<std::string> argv{TOLVANE_BINARY};
        argv.insert(argv.end(), f.args.begin(), f.args.end());
        std::vector<std::string> e = env();
        if (!f.env.empty()) e.push_back(f.env);
        x11test::Child child(argv, e);
        auto shown = [&](uint32_t colour) {
            auto p = x11test::read_pixels(x, host, 0, 0, 320, 240);
            return std::count(p.begin(), p.end(), colour);
        };
        EXPECT_TRUE(x11test::wait_until([&] { return shown(kGreen) > 20 || !child.running(); }, 15000));
        ASSERT_TRUE(child.running()) << child.stderr_text();
        EXPECT_TRUE(keyboard_free());
        // Leaves only: no dialog drew into the window or opened beside it.
        EXPECT_EQ(shown(0xFFFFFF), 0);
        EXPECT_EQ(settings_window_now(), "");
        // Nothing outside its window changed.
        const std::vector<uint32_t> now = screen();
        for (int y = 0; y < m_height; ++y)
            for (int xx = 0; xx < m_width; ++xx) {
                const bool inside = xx >= 100 && xx < 420 && y >= 50 && y < 290;
                if (!inside) {
                    ASSERT_EQ(now[y * m_width + xx], desktop[y * m_width + xx]) << xx << "," << y;
                }
            }
        child.signal(SIGTERM);
        EXPECT_EQ(child.wait_exit(10000), std::optional<int>(0));
        EXPECT_EQ(child.stderr_text(), "");
    }
}

// A real locker: xautolock starts the saver as its -locker and, once the
// saver has ended, is ready to start it again.
TEST_F(X11Program, XautolockRunsTheSaverAsItsLocker) {
    if (x11test::run({"sh", "-c", "command -v xautolock"}, env()) != 0) GTEST_SKIP() << "xautolock is not installed";
    x11test::Child locker({"xautolock", "-time", "60", "-locker", std::string(TOLVANE_BINARY) + " /s"}, env());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first lock" : "second lock");
        // -locknow reaches xautolock through the X server once it is up.
        EXPECT_TRUE(x11test::wait_until(
            [&] {
                x11test::run({"xautolock", "-locknow"}, env());
                return x11test::wait_until([&] { return count(kGreen) > 0; }, 1000) || !locker.running();
            },
            15000));
        ASSERT_TRUE(locker.running()) << locker.stderr_text();
        ASSERT_GT(count(kGreen), 0u) << "xautolock did not start the saver";
        EXPECT_FALSE(keyboard_free());
        xdotool({"key", "space"});
        EXPECT_TRUE(x11test::wait_until([&] { return count(kGreen) == 0 && keyboard_free(); }, 10000))
            << "the saver did not end on a key";
    }
    EXPECT_TRUE(locker.running()) << locker.stderr_text();
}

TEST_F(X11Program, DisplayThatCannotBeOpenedIsAClearError) {
    x11test::Child child({TOLVANE_BINARY, "/s"}, {"DISPLAY=:9973", "TOLVANE_BACKEND=x11"});
    EXPECT_EQ(child.wait_exit(10000), std::optional<int>(2));
    EXPECT_EQ(child.stderr_text(), "tolvane: cannot open display \":9973\"\n");
}

// Typing: the same keys through the X server and through a headless script
// must leave the same settings and password, whatever the layout.

// One step of typing, as xdotool gives it to the server and as a headless
// script gives it to the program. A step with no xdotool words waits on the
// X side for a window to show (or go, when `gone`) and focuses what then
// has the keyboard, as a window manager would; the script needs no waiting.
struct Stroke {
    std::vector<std::string> xdotool;
    std::string script;
    std::string window;
    bool gone = false;
};

Stroke key(const std::string& x, const std::string& script) { return {{"key", x}, "key " + script, ""}; }
Stroke keys(const std::vector<std::string>& x, const std::string& script) {
    std::vector<std::string> argv{"key"};
    argv.insert(argv.end(), x.begin(), x.end());
    return {argv, script, ""};
}
Stroke text(const std::string& t) { return {{"type", t}, "type " + t, ""}; }
Stroke shown(const std::string& window) { return {{}, "", window, false}; }
Stroke gone(const std::string& window) { return {{}, "", window, true}; }

struct Typed {
    std::optional<int> status;
    std::string ini;
    std::string err;
};

class X11Typing : public X11Program {
protected:
    // Runs tolvane `mode` on the X server with the strokes typed by xdotool.
    Typed on_x11(const std::string& mode, const std::string& start_ini, const std::vector<Stroke>& strokes) {
        write_ini(start_ini);
        auto child = tolvane(mode);
        if (mode == "/c") {
            const std::string id = settings_window(*child);
            if (id.empty()) return {child->wait_exit(100), ini(), child->stderr_text()};
            xdotool({"windowfocus", "--sync", id});
        } else {
            // Until the saver shows, keys would go to the desktop.
            x11test::wait_until([&] { return count(kGreen) > 0 || !child->running(); }, 15000);
        }
        for (const Stroke& s : strokes) {
            if (!s.xdotool.empty()) {
                xdotool(s.xdotool);
                continue;
            }
            // The unlock dialog is drawn on the saver's own window: it shows as white.
            if (s.window == "unlock") {
                x11test::wait_until([&] { return (count(kWhite) > 0) != s.gone; }, 10000);
                continue;
            }
            std::string id;
            x11test::wait_until(
                [&] {
                    id = x11test::output_of({"xdotool", "search", "--name", "^" + s.window + "$"}, env());
                    return id.empty() == s.gone;
                },
                10000);
            if (s.gone) id = settings_window(*child);
            if (!id.empty()) xdotool({"windowfocus", "--sync", id.substr(0, id.find('\n'))});
        }
        return {child->wait_exit(10000), ini(), child->stderr_text()};
    }

    // The same run headless, in a Windows directory of its own.
    Typed headless(const std::string& mode, const std::string& start_ini, const std::vector<Stroke>& strokes) {
        char dir[] = "/tmp/tolvane-x11-typing-XXXXXX";
        const std::filesystem::path windir = mkdtemp(dir);
        std::ofstream(windir / "control.ini") << start_ini;
        std::string script;
        for (const Stroke& s : strokes)
            if (!s.script.empty()) script += s.script + "\n";
        std::ofstream(windir / "typing.script") << script;
        x11test::Child child({TOLVANE_BINARY, mode},
                             {"DISPLAY=", "TOLVANE_BACKEND=headless", "TOLVANE_WINDIR=" + windir.string(),
                              "XDG_RUNTIME_DIR=" + windir.string(), "TOLVANE_SCRIPT=" + (windir / "typing.script").string()});
        Typed t{child.wait_exit(10000), "", child.stderr_text()};
        std::ifstream in(windir / "control.ini");
        std::stringstream text;
        text << in.rdbuf();
        t.ini = text.str();
        std::filesystem::remove_all(windir);
        return t;
    }

    // The headless run's result, once the X11 run matched it.
    Typed expect_same(const std::string& mode, const std::string& start_ini, const std::vector<Stroke>& x11_strokes,
                      const std::vector<Stroke>& script_strokes) {
        const Typed x = on_x11(mode, start_ini, x11_strokes);
        const Typed h = headless(mode, start_ini, script_strokes);
        EXPECT_EQ(x.status, h.status) << "X11: " << x.err << "headless: " << h.err;
        EXPECT_EQ(x.ini, h.ini);
        EXPECT_EQ(x.err, "");
        return h;
    }
    Typed expect_same(const std::string& mode, const std::string& start_ini, const std::vector<Stroke>& strokes) {
        return expect_same(mode, start_ini, strokes, strokes);
    }

    // Protection switched on, the change-password dialog run from the
    // settings with `typed` twice (new password and its retype), and OK.
    static std::vector<Stroke> set_password(const std::vector<Stroke>& typed) {
        std::vector<Stroke> s{key("alt+p", "Alt+P"), key("alt+s", "Alt+S"), shown("Change Password")};
        s.insert(s.end(), typed.begin(), typed.end());
        s.push_back(key("Tab", "Tab"));
        s.insert(s.end(), typed.begin(), typed.end());
        for (const Stroke& t : {key("Return", "Enter"), gone("Change Password"), key("Return", "Enter")})
            s.push_back(t);
        return s;
    }

    // The stored form of `password`, as the password key holds it.
    static std::string stored(const std::string& password) {
        const std::string ini = x11test::protected_ini(password);
        const size_t at = ini.find("Password=");
        return ini.substr(at, ini.find('\n', at) - at);
    }
};

TEST_F(X11Typing, TheSettingsFieldsTakeTheSameKeysAsHeadless) {
    // The interval: "50" emptied, "75", "1" in front, the "5" deleted, "0"
    // after: 170. The leaves: "3x", the "x" taken back, "2" in front: 23.
    const Typed h = expect_same("/c", "",
                {key("End", "End"), key("BackSpace", "Backspace"), key("BackSpace", "Backspace"), text("75"),
                 key("ctrl+a", "Ctrl+A"), key("ctrl+shift+b", "Ctrl+Shift+B"),
                 key("Home", "Home"), text("1"), key("Right", "Right"), key("Delete", "Delete"),
                 key("shift+End", "Shift+End"), text("0"), key("Tab", "Tab"), text("3x"), key("BackSpace", "Backspace"),
                 key("Left", "Left"), text("2"), key("shift+Tab", "Shift+Tab"), key("Tab", "Tab"),
                 key("alt+p", "Alt+P"), key("Return", "Enter")});
    for (const char* line : {"\nSpeed=170\n", "\nLeaves=23\n", "\nPWProtected=1\n"})
        EXPECT_NE(h.ini.find(line), std::string::npos) << line << " not in:\n" << h.ini;
}

TEST_F(X11Typing, APasswordWithCorrectionsIsSetAndUnlocksAsHeadless) {
    const std::vector<Stroke> typed = {text("Secrex"), key("BackSpace", "Backspace"), text("t!"), key("Left", "Left"),
                                       key("Delete", "Delete"), text("7")};
    // "Secret" with BackSpace, then "t!" and the "!" replaced by "7".
    const Typed set = expect_same("/c", "", set_password(typed));
    EXPECT_NE(set.ini.find(stored("Secret7")), std::string::npos) << set.ini;
    // The unlock dialog's edit: a wrong password, Escape, and then the right
    // one mistyped and corrected with BackSpace.
    expect_same("/s", x11test::protected_ini("secret"),
                {key("a", "a"), shown("unlock"), text("wrong"), key("Escape", "Escape"), gone("unlock"), key("a", "a"),
                 shown("unlock"), text("secrex"), key("BackSpace", "Backspace"), text("t"), key("Return", "Enter")});
}

// What AltGr and the dead keys of a layout type, or nothing: never another
// character. `typed` is what the layout says the keys make.
TEST_F(X11Typing, OtherLayoutsTypeWhatTheySayOrNothing) {
    struct Layout {
        const char* name;
        std::vector<std::vector<std::string>> keys;  // one xdotool key command each
        std::string typed;                           // Windows-1252
    };
    const Layout layouts[] = {
        {"de",
         {{"ISO_Level3_Shift+q"}, {"dead_acute", "e"}, {"ISO_Level3_Shift+e"}, {"shift+2"}, {"z"}, {"y"},
          {"ISO_Level3_Shift+i"} /* a right arrow, not in Windows-1252 */, {"dead_acute", "x"} /* no such letter */,
          {"dead_circumflex", "a"}},
         "@\xE9\x80\"zy\xE2"},
        {"fr",
         {{"eacute"}, {"ISO_Level3_Shift+agrave"}, {"dead_circumflex", "e"}, {"dead_diaeresis", "i"},
          {"ISO_Level3_Shift+e"}, {"ampersand"}, {"1"}, {"a"}},
         "\xE9@\xEA\xEF\x80&1a"},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        ASSERT_EQ(x11test::run({"setxkbmap", l.name}, env()), 0);
        std::vector<Stroke> x11;
        for (const auto& k : l.keys) x11.push_back(keys(k, ""));
        const Typed h = expect_same("/c", "", set_password(x11), set_password({text(l.typed)}));
        EXPECT_NE(h.ini.find(stored(l.typed)), std::string::npos) << h.ini;
    }
}

}  // namespace
