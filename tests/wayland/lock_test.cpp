// `tolvane /s` as a session lock on real compositors: sway and labwc, run
// headless with two outputs of 1280x720 side by side, over a desktop client
// of a known colour (foot, magenta). No capture taken while the session is
// locked may show a pixel of it; the leaves (green) must show on every
// output; the password is typed through wtype's virtual keyboards. DISPLAY
// names an X display that does not exist, so an X11 run would fail at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "compositor.h"
#include "scenario.h"

namespace {

constexpr uint32_t kDesktop = 0xFF00FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr int kOutputWidth = 1280;
constexpr int kOutputHeight = 720;
constexpr long kPointerPixels = 400;

class WaylandLock : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A saver started with --background leaves its parent; as the
        // subreaper the test still finds it, and ends what is left of it.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        char dir[] = "/tmp/tolvane-wl-windir-XXXXXX";
        m_windir = mkdtemp(dir);
        start(GetParam(), 2);
    }
    void TearDown() override {
        for (pid_t p : x11test::children_of(getpid())) kill(p, SIGKILL);
        m_desktop.reset();
        compositor.reset();
        std::filesystem::remove_all(m_windir);
    }

    // The compositor with `outputs` outputs and the desktop client shown.
    void start(const std::string& kind, int outputs) {
        std::string why;
        bool skip = false;
        compositor = wltest::Compositor::start(kind, outputs, why, skip);
        if (skip) GTEST_SKIP() << why;
        ASSERT_TRUE(compositor) << why;
        m_outputs = outputs;
        if (kind == "weston") return;
        m_desktop = std::make_unique<x11test::Child>(
            compositor->in_root({"foot", "-o", "colors.background=ff00ff", "sleep", "600"}), std::vector<std::string>{});
        ASSERT_TRUE(x11test::wait_until([&] { return compositor->capture().count(kDesktop) > 10000; }, 15000))
            << "the desktop client did not show within 15 s\n"
            << m_desktop->stderr_text();
    }

    std::vector<std::string> env() const {
        std::vector<std::string> e;
        for (const std::string& v : compositor->client_env())
            if (!v.starts_with("DISPLAY=")) e.push_back(v);
        e.push_back("DISPLAY=:4999");
        e.push_back("TOLVANE_WINDIR=" + m_windir);
        return e;
    }
    std::vector<std::string> with(const std::vector<std::string>& extra) const {
        std::vector<std::string> e = env();
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }
    std::unique_ptr<x11test::Child> tolvane(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TOLVANE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<x11test::Child>(argv, env());
    }
    void protect(const std::string& password) {
        std::ofstream(m_windir + "/control.ini") << scenario::protected_ini(password);
    }

    // A capture of every output, which must show none of the desktop.
    wltest::Image locked_shot() {
        wltest::Image shot = compositor->capture();
        EXPECT_GT(shot.width, 0) << "grim captured nothing";
        EXPECT_EQ(shot.count(kDesktop), 0) << "the desktop showed through the lock";
        return shot;
    }
    long on_output(const wltest::Image& shot, int output, uint32_t rgb) const {
        return shot.count(rgb, output * kOutputWidth, 0, kOutputWidth, kOutputHeight);
    }
    // Pixels that are neither the lock's black nor a leaf's green.
    static long neither_black_nor_leaf(const wltest::Image& shot) {
        return long(shot.pixels.size()) - shot.count(0x000000) - shot.count(kGreen);
    }
    // Waits, capture after capture, until every output shows leaves; with
    // `only_lock`, every capture until then shows black and leaves alone.
    void expect_leaves_everywhere(x11test::Child& saver, const std::string& what, bool only_lock = false) {
        int missing = 0;
        const bool done = x11test::wait_until(
            [&] {
                if (!saver.running()) return true;
                const wltest::Image shot = locked_shot();
                if (only_lock) {
                    EXPECT_LE(neither_black_nor_leaf(shot), kPointerPixels) << what << ": more than black and leaves";
                }
                missing = 0;
                for (int o = 0; o < m_outputs; ++o)
                    if (shot.width && on_output(shot, o, kGreen) == 0) ++missing;
                return shot.width && missing == 0;
            },
            15000);
        ASSERT_TRUE(saver.running()) << what << ": the saver ended\n" << saver.stderr_text();
        ASSERT_TRUE(done) << what << ": within 15 s " << missing << " of " << m_outputs
                          << " outputs still showed no leaves";
    }
    std::unique_ptr<x11test::Child> saver(bool only_lock = false) {
        auto child = tolvane({"/s"});
        // Until the compositor has the lock request the desktop shows, as it
        // should (a slow start, under the sanitizers, is seen here); from the
        // first capture without it on, none may show it.
        EXPECT_TRUE(x11test::wait_until(
            [&] { return !child->running() || compositor->capture().count(kDesktop) == 0; }, 15000))
            << "the desktop still showed 15 s after /s started\n" << child->stderr_text();
        expect_leaves_everywhere(*child, "the lock", only_lock);
        return child;
    }
    // Waits until the saver's screen shows (or no longer shows) `rgb`, more
    // than a pointer's worth of it: labwc draws its white arrow over the lock.
    void expect_shown(x11test::Child& saver, uint32_t rgb, bool shown, const std::string& what) {
        EXPECT_TRUE(x11test::wait_until(
            [&] { return !saver.running() || (locked_shot().count(rgb) > kPointerPixels) == shown; }, 10000))
            << "within 10 s " << what << (shown ? " did not show" : " did not go");
        EXPECT_TRUE(saver.running()) << what << ": the saver ended\n" << saver.stderr_text();
    }
    void type(const std::string& text, const std::vector<std::string>& keys = {}) {
        ASSERT_TRUE(compositor->type(text, keys)) << "wtype failed to type " << text;
    }
    // The unlock dialog opened by a key, then `password` and Enter: /s ends 0.
    void unlock_with(x11test::Child& saver, const std::string& password) {
        type("a");
        expect_shown(saver, kWhite, true, "the unlock dialog");
        type(password, {"Return"});
        expect_unlocked(saver);
    }
    void expect_unlocked(x11test::Child& saver) {
        EXPECT_EQ(saver.wait_exit(10000), std::optional<int>(0))
            << "the saver did not end with 0 within 10 s\n" << saver.stderr_text();
        EXPECT_TRUE(x11test::wait_until([&] { return compositor->capture().count(kDesktop) > 0; }, 10000))
            << "the desktop did not come back within 10 s of the unlock";
    }

    // The compositor's virtual pointer; null when the test is skipped for
    // want of one, or failed.
    std::unique_ptr<wltest::Pointer> virtual_pointer() {
        std::string why;
        bool skip = false;
        auto pointer = compositor->pointer(why, skip);
        if (skip) {
            [&] { GTEST_SKIP() << why; }();
        } else {
            EXPECT_TRUE(pointer) << why;
        }
        return pointer;
    }

    std::unique_ptr<wltest::Compositor> compositor;
    std::string m_windir;
    int m_outputs = 0;

private:
    std::unique_ptr<x11test::Child> m_desktop;
};

TEST_P(WaylandLock, CoversEveryOutputBlackThenLeavesAndAKeyEndsIt) {
    auto child = saver(true);
    if (HasFatalFailure()) return;
    type("a");
    expect_unlocked(*child);
    EXPECT_EQ(child->stderr_text(), "");
}

TEST_P(WaylandLock, AWrongThenTheRightPassword) {
    protect("secret");
    auto child = saver();
    if (HasFatalFailure()) return;
    type("a");
    expect_shown(*child, kWhite, true, "the unlock dialog");
    type("wrong", {"Return"});
    // The notice (its stop sign is the only red) holds for two seconds.
    expect_shown(*child, kRed, true, "the notice of a wrong password");
    x11test::pause_for(2500);
    type("", {"Return"});
    expect_shown(*child, kWhite, false, "the notice");
    expect_leaves_everywhere(*child, "after the wrong password");
    unlock_with(*child, "secret");
}

// The drawing child killed: the compositor keeps the session locked (sway
// paints it red), the guard starts a new child, which takes the lock over.
TEST_P(WaylandLock, AKilledChildLeavesTheSessionLockedAndIsReplaced) {
    protect("secret");
    auto guard = saver();
    if (HasFatalFailure()) return;
    const std::vector<pid_t> first = x11test::children_of(guard->pid());
    ASSERT_EQ(first.size(), 1u) << "the guard should have one child";
    kill(first[0], SIGKILL);
    pid_t second = 0;
    EXPECT_TRUE(x11test::wait_until(
        [&] {
            locked_shot();
            const std::vector<pid_t> now = x11test::children_of(guard->pid());
            second = now.size() == 1 && now[0] != first[0] ? now[0] : 0;
            return second != 0 || !guard->running();
        },
        15000))
        << "no new child within 15 s";
    ASSERT_NE(second, 0) << guard->stderr_text();
    expect_leaves_everywhere(*guard, "the new child's lock");
    unlock_with(*guard, "secret");
}

// Each wtype run is a virtual keyboard of its own, with a keymap of its
// own that gives its first characters the first key codes: the keyboard
// goes away when a run ends (the seat loses its keyboard) and comes back
// with the next; a run while another lives switches the keymap of the
// keyboard the saver holds, and back. With a stale keymap "cr" would come
// out as "se", and with a keyboard not taken again no key would come at all.
TEST_P(WaylandLock, KeymapChangesAndAKeyboardGoneAndBack) {
    protect("secret");
    auto child = saver();
    if (HasFatalFailure()) return;
    type("a");
    expect_shown(*child, kWhite, true, "the unlock dialog");
    x11test::Child outer(compositor->in_root({"wtype", "-s", "150", "se", "-s", "3000", "et", "-k", "Return"}), {});
    x11test::pause_for(1000);
    type("cr");
    EXPECT_EQ(outer.wait_exit(10000), std::optional<int>(0)) << "the long wtype run failed";
    expect_unlocked(*child);
}

// Output hot-plugging while locked: sway only, whose IPC adds and removes
// headless outputs.
TEST_P(WaylandLock, AnOutputAddedIsCoveredAndOneRemovedIsLetGo) {
    if (compositor->kind() != "sway") GTEST_SKIP() << compositor->kind() << " cannot add a headless output";
    auto child = saver();
    if (HasFatalFailure()) return;
    ASSERT_EQ(compositor->swaymsg("create_output"), 0);
    long leaves = 0;
    EXPECT_TRUE(x11test::wait_until(
        [&] {
            const wltest::Image shot = compositor->capture("HEADLESS-3");
            EXPECT_EQ(neither_black_nor_leaf(shot), 0) << "the new output showed more than black and leaves";
            leaves = shot.count(kGreen);
            return leaves > 0 || !child->running();
        },
        15000))
        << "the new output showed no leaves within 15 s";
    ASSERT_TRUE(child->running()) << child->stderr_text();

    ASSERT_EQ(compositor->swaymsg("output HEADLESS-2 unplug"), 0);
    m_outputs = 1;
    // Still locked, still drawing on what is left.
    const wltest::Image before = compositor->capture("HEADLESS-1");
    EXPECT_TRUE(x11test::wait_until(
        [&] { return !child->running() || compositor->capture("HEADLESS-1").pixels != before.pixels; }, 10000))
        << "the saver stopped drawing after an output went";
    ASSERT_TRUE(child->running()) << child->stderr_text();
    EXPECT_EQ(locked_shot().count(kDesktop), 0);
    type("a");
    expect_unlocked(*child);
}

// What an idle daemon's hook before sleep runs: it must return only once
// the session is locked, and the lock goes on without it.
TEST_P(WaylandLock, InTheBackgroundItReturnsOnceTheSessionIsLocked) {
    const std::vector<pid_t> before = x11test::children_of(getpid());
    // The processes of the lock, left to the test when their parent ended.
    auto lock_processes = [&] {
        std::vector<pid_t> now;
        for (pid_t p : x11test::children_of(getpid()))
            if (std::find(before.begin(), before.end(), p) == before.end()) now.push_back(p);
        return now;
    };
    // The lock's process shares the launcher's standard error, where
    // libwayland logs each request and event: the compositor's "locked" must
    // be there by the time the launcher has returned. The compositor is
    // stopped as soon as the lock is asked for and for a second after, so
    // that a launcher returning early returns before "locked" can come.
    x11test::Child launcher({TOLVANE_BINARY, "/s", "--background"}, with({"WAYLAND_DEBUG=client"}));
    auto asked = [&] {
        const std::string log = launcher.stderr_text();
        return log.find("ext_session_lock_manager_v1") != std::string::npos &&
               log.find(".lock(new id") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!asked() && launcher.running() && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(asked()) << "/s --background asked for no session lock within 15 s\n" << launcher.stderr_text();
    kill(compositor->pid(), SIGSTOP);
    launcher.wait_exit(1000);
    kill(compositor->pid(), SIGCONT);
    const std::optional<int> status = launcher.wait_exit(15000);
    const std::string log = launcher.stderr_text();
    ASSERT_EQ(status, std::optional<int>(0)) << "/s --background did not return 0 within 15 s";
    EXPECT_NE(log.find(".locked()"), std::string::npos) << "/s --background returned before the compositor said locked";
    // Nor a pixel of the desktop after it.
    const wltest::Image shot = compositor->capture();
    ASSERT_GT(shot.width, 0);
    EXPECT_EQ(shot.count(kDesktop), 0) << "/s --background returned before the session was locked";
    ASSERT_FALSE(lock_processes().empty()) << "the lock did not go on after /s --background returned";
    EXPECT_TRUE(x11test::wait_until([&] { return locked_shot().count(kGreen) > 0; }, 15000))
        << "the lock in the background showed no leaves within 15 s";
    type("a");
    EXPECT_TRUE(x11test::wait_until([&] { return compositor->capture().count(kDesktop) > 0; }, 10000))
        << "the desktop did not come back within 10 s of the key";
    EXPECT_TRUE(x11test::wait_until([&] { return lock_processes().empty(); }, 10000))
        << "the lock in the background did not end within 10 s of the key";
}

// The pointer, through a virtual one that stays for the whole test (the
// saver takes it as the lock starts; the pointer enters the lock there, the
// first position it sees). Without protection a motion of more than 3
// pixels, the axes added, from that position ends /s with 0, one of 3 does
// not; a button's press ends it.
TEST_P(WaylandLock, ThePointersMotionAndButtonsEndTheSaver) {
    auto pointer = virtual_pointer();
    if (!pointer) return;
    struct Step {
        const char* command;
        bool ends;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"motions of 2 and 3 pixels, then of 4", {{"move 1 1", false}, {"move 1 0", false}, {"move 0 1", true}}},
        {"a motion of 5 pixels along one axis", {{"move -5 0", true}}},
        {"the left button", {{"press 272", true}}},
        {"the right button", {{"press 273", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto child = saver();
        if (HasFatalFailure()) return;
        for (const Step& step : c.steps) {
            ASSERT_TRUE(pointer->send(step.command)) << pointer->error();
            if (step.ends) {
                expect_unlocked(*child);
            } else {
                EXPECT_EQ(child->wait_exit(1000), std::nullopt) << step.command << " ended the saver";
            }
        }
        // Any button held is let go before the next case's lock.
        ASSERT_TRUE(pointer->send("release 272") && pointer->send("release 273")) << pointer->error();
        if (HasFailure()) return;
    }
}

// The dialog's client area: the white rectangle of rows and columns with
// more white than the pointer's arrow could give.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<Box> dialog_in(const wltest::Image& shot) {
    std::optional<Box> box;
    for (int y = 0; y < shot.height; ++y) {
        if (shot.count(kWhite, 0, y, shot.width, 1) < 100) continue;
        if (!box) box = Box{shot.width, y, 0, y};
        box->bottom = y + 1;
    }
    if (!box) return box;
    for (int x = 0; x < shot.width; ++x) {
        if (shot.count(kWhite, x, box->top, 1, box->bottom - box->top) < 40) continue;
        box->left = std::min(box->left, x);
        box->right = x + 1;
    }
    return box;
}

// With protection, the right password typed and a click on the unlock
// dialog's OK (its centre, from the dialog's template: 51 of 170 units
// across, 73 of 96 down) end /s with 0.
TEST_P(WaylandLock, TheRightPasswordAndAClickOnOkEndTheSaver) {
    auto pointer = virtual_pointer();
    if (!pointer) return;
    protect("secret");
    auto child = saver();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pointer->send("move 10 10")) << pointer->error();
    expect_shown(*child, kWhite, true, "the unlock dialog");
    type("secret");
    std::optional<Box> box;
    ASSERT_TRUE(x11test::wait_until([&] { return (box = dialog_in(compositor->capture())).has_value(); }, 5000))
        << "no dialog found in the captures";
    const int x = box->left + (box->right - box->left) * 51 / 170, y = box->top + (box->bottom - box->top) * 73 / 96;
    const std::string to = "to " + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(m_outputs * kOutputWidth) + " " + std::to_string(kOutputHeight);
    ASSERT_TRUE(pointer->send(to)) << pointer->error();
    ASSERT_TRUE(pointer->send("press 272")) << pointer->error();
    ASSERT_TRUE(pointer->send("release 272")) << pointer->error();
    expect_unlocked(*child);
}

INSTANTIATE_TEST_SUITE_P(Wayland, WaylandLock, testing::Values("sway", "labwc"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// weston has no session lock: /s says so and exits 3, as the X11 backend
// does for a lock that cannot hold, and never tries an X display.
TEST(WaylandRefusal, WithoutTheLockProtocolSlashSSaysSoAndExits3) {
    std::string why;
    bool skip = false;
    auto weston = wltest::Compositor::start("weston", 1, why, skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(weston) << why;
    const scenario::TempDir dir;
    const std::string windir = dir.path();
    std::vector<std::string> env;
    for (const std::string& v : weston->client_env())
        if (!v.starts_with("DISPLAY=")) env.push_back(v);
    env.push_back("DISPLAY=:4999");
    env.push_back("TOLVANE_WINDIR=" + windir);
    x11test::Child child({TOLVANE_BINARY, "/s"}, env);
    EXPECT_EQ(child.wait_exit(15000), std::optional<int>(3)) << "/s did not exit 3 within 15 s\n"
                                                             << child.stderr_text();
    EXPECT_NE(child.stderr_text().find("no session lock"), std::string::npos) << child.stderr_text();
}

}  // namespace
