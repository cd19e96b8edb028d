// The lock under attack. `tolvane /s` with a password runs on Xvfb beside a
// window manager and a compositor, over a desktop client of a known colour
// that logs every key it gets; a probe client tries to take the input.
// Each attack is one row: while and after it, no capture of the root shows
// the desktop, the probe cannot grab, the desktop gets no key, and the
// right password still ends the saver with 0.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>

#include "lock/records.h"
#include "stored_password.h"
#include "xserver.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kDesktop = 0xFF00FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture's clients and checks are public: the attacks below use them.
class Lock : public ::testing::Test {
public:
    void SetUp() override {
        std::string why;
        char dir[] = "/tmp/tolvane-lock-XXXXXX";
        m_windir = mkdtemp(dir);
        server = start_server(why);
        if (!server) GTEST_SKIP() << "no X server for the X11 tests: " << why;
        x = server->connection();
        std::ofstream(m_windir + "/control.ini") << x11test::protected_ini("secret");

        m_wm = std::make_unique<x11test::Child>(std::vector<std::string>{"openbox", "--sm-disable"}, env());
        ASSERT_TRUE(x11test::wait_until([&] { return window_manager_runs() || !m_wm->running(); }, 15000))
            << "openbox did not start: " << m_wm->stderr_text();
        ASSERT_TRUE(m_wm->running()) << m_wm->stderr_text();
        open_desktop();
        if (::testing::Test::HasFatalFailure()) return;
        if (const char* compositor = wants_compositor()) {
            // Both paint the desktop's windows where they change, xcompmgr
            // onto the root and picom into the overlay window, over what
            // other windows hold there: the lock starts once one composites,
            // as on a desktop.
            std::vector<std::string> command = {compositor};
            if (command[0] == "picom") command.insert(command.end(), {"--backend", "xrender", "--config", "/dev/null"});
            m_compositor = std::make_unique<x11test::Child>(command, env());
            const Atom cm = XInternAtom(x, "_NET_WM_CM_S0", False);
            ASSERT_TRUE(x11test::wait_until([&] { return XGetSelectionOwner(x, cm) != None; }, 10000))
                << compositor << " did not start: " << m_compositor->stderr_text();
            x11test::pause_for(500);
        }
        probe = XOpenDisplay(server->name().c_str());
        ASSERT_NE(probe, nullptr);
        before_saver();
        if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
        start_saver();
    }

    // What a row needs done before the saver starts.
    virtual void before_saver() {}

    virtual const char* wants_compositor() const { return nullptr; }
    virtual std::unique_ptr<x11test::Xvfb> start_server(std::string& why) {
        return x11test::Xvfb::start(kWidth, kHeight, {}, why);
    }

    void TearDown() override {
        m_saver.reset();
        if (desktop) XCloseDisplay(desktop);
        if (probe) XCloseDisplay(probe);
        m_compositor.reset();
        m_wm.reset();
        if (!m_windir.empty()) std::filesystem::remove_all(m_windir);
    }

    std::vector<std::string> env() const {
        return {"DISPLAY=" + server->name(), "TOLVANE_BACKEND=x11", "TOLVANE_WINDIR=" + m_windir,
                "XDG_RUNTIME_DIR=" + m_windir, "XSCREENSAVER_WINDOW="};
    }

    bool window_manager_runs() {
        Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type,
                                              &format, &n, &after, &data) == Success &&
                           n == 1;
        if (data) XFree(data);
        return found;
    }

    // A managed window over the whole screen in the desktop's colour, with
    // the focus, logging its keys.
    void open_desktop() {
        desktop = XOpenDisplay(server->name().c_str());
        ASSERT_NE(desktop, nullptr);
        desktop_window = XCreateSimpleWindow(desktop, DefaultRootWindow(desktop), 0, 0, kWidth, kHeight, 0, 0,
                                             kDesktop);
        XSelectInput(desktop, desktop_window, KeyPressMask | KeyReleaseMask | ExposureMask);
        // A map asked for while the window manager still starts is lost: ask
        // until it shows.
        ASSERT_TRUE(x11test::wait_until(
            [&] {
                XMapWindow(desktop, desktop_window);
                XSync(desktop, False);
                return count(kDesktop) > kWidth * kHeight / 2;
            },
            10000))
            << "the desktop window did not show within 10 s";
        XSetInputFocus(desktop, desktop_window, RevertToParent, CurrentTime);
        XSync(desktop, False);
    }

    void start_saver() {
        m_saver = std::make_unique<x11test::Child>(std::vector<std::string>{TOLVANE_BINARY, "/s"}, env());
        ASSERT_TRUE(x11test::wait_until([&] { return count(kGreen) > 0 || !m_saver->running(); }, 15000))
            << "the saver drew nothing within 15 s: " << m_saver->stderr_text();
        ASSERT_TRUE(m_saver->running()) << "the saver ended (status " << m_saver->wait_exit(0).value_or(-1)
                                        << ") before it locked: " << m_saver->stderr_text();
        keys_at_desktop();  // the keys of before the lock are not the lock's fault
    }

    std::vector<uint32_t> screen() { return x11test::read_pixels(x, DefaultRootWindow(x), 0, 0, kWidth, kHeight); }
    size_t count(uint32_t colour) { return x11test::count_on_root(x, colour, kWidth, kHeight); }

    // Captures the root for `ms` and counts those that show the desktop.
    int desktop_seen_within(int ms) {
        int seen = 0;
        x11test::wait_until(
            [&] {
                seen += count(kDesktop) > 0;
                return false;
            },
            ms);
        return seen;
    }

    int keys_at_desktop() { return x11test::key_events(desktop); }
    bool probe_grabs() { return x11test::can_grab_input(probe); }

    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(x11test::run(argv, env()), 0) << "xdotool " << args[0];
    }

    pid_t guard() { return m_saver->pid(); }
    // The saver the guard runs now, once there is one.
    pid_t saver_child() {
        pid_t child = 0;
        x11test::wait_until(
            [&] {
                std::vector<pid_t> c = x11test::children_of(guard());
                child = c.empty() ? 0 : c[0];
                return child != 0;
            },
            10000);
        return child;
    }
    // The guard's cover: its window inside the Composite overlay window.
    Window cover() {
        Window found = None;
        x11test::wait_until(
            [&] {
                const Window overlay = XCompositeGetOverlayWindow(probe, DefaultRootWindow(probe));
                Window root, parent, *children = nullptr;
                unsigned n = 0;
                if (XQueryTree(probe, overlay, &root, &parent, &children, &n) && n > 0) found = children[n - 1];
                if (children) XFree(children);
                XCompositeReleaseOverlayWindow(probe, DefaultRootWindow(probe));
                XSync(probe, False);
                return found != None;
            },
            10000);
        if (found == None) ADD_FAILURE() << "no cover inside the overlay window within 10 s";
        return found;
    }

    // Leaves fall again: a saver draws into the cover.
    bool saver_draws() {
        x11test::pause_for(300);
        const std::vector<uint32_t> before = screen();
        return x11test::wait_until([&] { return count(kGreen) > 0 && screen() != before; }, 15000);
    }

    // Presses and releases a key through XTEST from the probe, as a person
    // at the keyboard would.
    void type_key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(probe, sym);
        XTestFakeKeyEvent(probe, code, True, CurrentTime);
        XTestFakeKeyEvent(probe, code, False, CurrentTime);
        XFlush(probe);
    }

    // The right password, typed for real, ends the lock with 0.
    void unlock() {
        ASSERT_TRUE(saver_draws()) << "the saver did not draw again within 15 s: " << m_saver->stderr_text();
        // A dialog the attack's keys opened may hold some of them: start afresh.
        if (count(kWhite) > 0) {
            xdotool({"key", "Escape"});
            ASSERT_TRUE(x11test::wait_until([&] { return count(kWhite) == 0; }, 10000))
                << "the dialog did not close on Escape within 10 s";
        }
        // A saver started again meanwhile may miss a key: ask until the
        // dialog shows, and clear what it holds before typing.
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            xdotool({"key", "a"});
            shown = x11test::wait_until([&] { return count(kWhite) > 0; }, 3000);
        }
        ASSERT_TRUE(shown) << "no unlock dialog appeared: " << m_saver->stderr_text();
        for (int i = 0; i < 8; ++i) xdotool({"key", "BackSpace"});
        xdotool({"type", "secret"});
        xdotool({"key", "Return"});
        EXPECT_EQ(m_saver->wait_exit(20000), std::optional<int>(0))
            << "the right password did not end the saver with 0 within 20 s: " << m_saver->stderr_text();
        EXPECT_TRUE(probe_grabs()) << "the input was not given back";
    }

    std::unique_ptr<x11test::Xvfb> server;
    Display* x = nullptr;
    Display* desktop = nullptr;
    Display* probe = nullptr;
    Window desktop_window = None;
    std::string m_windir;
    std::unique_ptr<x11test::Child> m_wm, m_compositor, m_saver;
};

// The attacker's tools, each from a client of its own like the probe.
void send_key(Display* d, Window to, KeySym sym) {
    XKeyEvent k{};
    k.type = KeyPress;
    k.display = d;
    k.window = to;
    k.root = DefaultRootWindow(d);
    k.keycode = XKeysymToKeycode(d, sym);
    k.same_screen = True;
    XSendEvent(d, to, True, KeyPressMask, reinterpret_cast<XEvent*>(&k));
    k.type = KeyRelease;
    XSendEvent(d, to, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&k));
    XSync(d, False);
}

void send_screen_change(Display* d, Window to, int width, int height) {
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base)) return;
    XRRScreenChangeNotifyEvent e{};
    e.type = event_base + RRScreenChangeNotify;
    e.display = d;
    e.window = to;
    e.root = DefaultRootWindow(d);
    e.width = width;
    e.height = height;
    XSendEvent(d, to, False, 0, reinterpret_cast<XEvent*>(&e));
    XConfigureEvent c{};
    c.type = ConfigureNotify;
    c.display = d;
    c.event = c.window = to;
    c.width = width;
    c.height = height;
    XSendEvent(d, to, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&c));
    XSync(d, False);
}

Window popup(Display* d) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = kDesktop;
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    XSync(d, False);
    return w;
}

// Breaks the X connection of a process, as xkill does, through the
// resource extension's map from clients to processes.
bool kill_client_of(Display* d, pid_t pid) {
    XResClientIdSpec spec{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(d, 1, &spec, &count, &ids) != Success) return false;
    bool killed = false;
    for (long i = 0; i < count; ++i)
        if (XResGetClientPid(&ids[i]) == pid) {
            XKillClient(d, ids[i].spec.client);
            killed = true;
        }
    XResClientIdsDestroy(count, ids);
    XSync(d, False);
    return killed;
}

// The Composite overlay window, which any client may ask for.
Window overlay_of(Display* d) { return XCompositeGetOverlayWindow(d, DefaultRootWindow(d)); }

// The saver's black windows among the root's children: the obscurers (the
// cover itself is inside the overlay window, which the root does not list).
std::vector<Window> saver_windows_on_root(Display* d) {
    std::vector<Window> out;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XClassHint hint{};
        if (XGetClassHint(d, children[i], &hint)) {
            if (hint.res_name && std::string(hint.res_name) == "tolvane") out.push_back(children[i]);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
    }
    if (children) XFree(children);
    return out;
}

void shape_to_one_pixel(Display* d, Window w) {
    XRectangle one{0, 0, 1, 1};
    XShapeCombineRectangles(d, w, ShapeBounding, 0, 0, &one, 1, ShapeSet, Unsorted);
    XSync(d, False);
}

void shape_overlay_then_obscurer(Lock& l) {
    shape_to_one_pixel(l.probe, overlay_of(l.probe));
    x11test::pause_for(50);
    for (Window w : saver_windows_on_root(l.probe)) shape_to_one_pixel(l.probe, w);
}

void unmap_overlay(Lock& l) {
    XUnmapWindow(l.probe, overlay_of(l.probe));
    XSync(l.probe, False);
}

void unmap_and_shape_overlay(Lock& l) {
    unmap_overlay(l);
    shape_overlay_then_obscurer(l);
}

// What `xkill -id` does with the cover: the server closes the connection
// of the client that made it, the guard's.
void xkill_cover(Lock& l) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", l.cover());
    ASSERT_EQ(x11test::run({"xkill", "-id", id}, l.env()), 0) << "xkill -id " << id;
}

// The guard's connection killed again as soon as it has covered the screen
// again, five times over.
void kill_guard_connection_again_and_again(Lock& l) {
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(x11test::wait_until([&] { return kill_client_of(l.probe, l.guard()); }, 5000))
            << "round " << i << ": the guard had no X connection to kill within 5 s";
        ASSERT_TRUE(x11test::wait_until([&] { return l.count(kDesktop) == 0; }, 5000))
            << "round " << i << ": the screen was not covered again within 5 s of the kill";
    }
}

// Another process of the user takes the socket of a saver the guard has
// just started, by tracing it before the saver has made itself untraceable,
// says "may end" over it as the saver would, and has the saver exit 0.
// Skips where this kernel lets no process of the user trace another.
void trace_a_restarted_saver(Lock& l);

#if defined(__x86_64__)
// Why no process of this user may trace another here, or empty when one may.
std::string why_tracing_is_refused() {
    const std::string yama = read_file("/proc/sys/kernel/yama/ptrace_scope");
    if (!yama.empty() && yama[0] != '0') return "Yama's ptrace_scope is " + yama.substr(0, 1);
    const pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    std::string why;
    if (ptrace(PTRACE_SEIZE, other, nullptr, nullptr) != 0) why = std::string("ptrace: ") + std::strerror(errno);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    return why;
}

// The saver the guard starts after `old`, seized the moment it can be: it
// is not traceable from its fork (it inherits the guard's state) until its
// exec, nor once it has made itself so. 0 when it could not be within a
// second of its fork.
pid_t seize_next_saver(Lock& l, pid_t old) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t next = 0;
    auto seen = end;
    while (std::chrono::steady_clock::now() < end) {
        if (!next) {
            for (pid_t p : x11test::children_of(l.guard()))
                if (p != old) next = p;
            seen = std::chrono::steady_clock::now();
            continue;
        }
        if (ptrace(PTRACE_SEIZE, next, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD)) == 0) return next;
        if (errno == ESRCH || std::chrono::steady_clock::now() > seen + std::chrono::seconds(1)) return 0;
    }
    return 0;
}

// An attacker of the same user has no right to trace what it could not
// trace anyway: run as root, the test's attacker drops CAP_SYS_PTRACE, which
// would let it trace a saver that has made itself untraceable.
bool drop_ptrace_capability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_TO_INDEX(CAP_SYS_PTRACE)].effective &= ~CAP_TO_MASK(CAP_SYS_PTRACE);
    return syscall(SYS_capset, &header, data) == 0;
}

// Speaks for a seized saver: its socket taken, "may end" said on it, and
// the saver's next system call turned into exit_group(0).
void speak_for(pid_t saver) {
    int status = 0;
    ptrace(PTRACE_INTERRUPT, saver, nullptr, nullptr);
    waitpid(saver, &status, __WALL);
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, saver, 0));
    const int link = pidfd >= 0 ? static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, 3, 0)) : -1;
    if (link >= 0) {
        const platform::lock::SaverRecord may_end =
            platform::lock::record_from_word(platform::lock::SaverRecord::may_end);
        send(link, &may_end, sizeof may_end, MSG_DONTWAIT | MSG_NOSIGNAL);
        close(link);
    }
    if (pidfd >= 0) close(pidfd);
    for (int stops = 0; stops < 1000; ++stops) {
        if (ptrace(PTRACE_SYSCALL, saver, nullptr, nullptr) != 0) break;
        if (waitpid(saver, &status, __WALL) != saver || !WIFSTOPPED(status)) return;
        __ptrace_syscall_info info{};
        if (WSTOPSIG(status) == (SIGTRAP | 0x80) &&
            ptrace(PTRACE_GET_SYSCALL_INFO, saver, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            user_regs_struct regs{};
            ptrace(PTRACE_GETREGS, saver, nullptr, &regs);
            regs.orig_rax = SYS_exit_group;
            regs.rdi = 0;
            ptrace(PTRACE_SETREGS, saver, nullptr, &regs);
            if (ptrace(PTRACE_DETACH, saver, nullptr, nullptr) == 0) return;
            break;
        }
    }
    // Not spoken for after all: a traced saver that dies is the tracer's to
    // reap before its guard hears of it.
    kill(saver, SIGKILL);
    while (waitpid(saver, &status, __WALL) == saver && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    }
}
#endif

struct Attack {
    const char* name;
    std::function<void(Lock&)> run;
    const char* compositor = nullptr;  // "xcompmgr" or "picom" beside
    // What an attack shows until the guard has mended it (a killed guard
    // connection, the desktop until the guard has covered the screen
    // again): the captures start this much later.
    int heals_within_ms = 0;
};

void PrintTo(const Attack& a, std::ostream* out) { *out << a.name; }

class Attacks : public Lock, public ::testing::WithParamInterface<Attack> {
    const char* wants_compositor() const override { return GetParam().compositor; }
};

void raise_popup_in_a_loop(Lock& l) {
    Display* d = l.probe;
    Window w = popup(d);
    for (int i = 0; i < 2000; ++i) {
        XRaiseWindow(d, w);
        if (i % 50 == 0) XSync(d, False);
    }
    XSync(d, False);
}

// Under a compositor the popup shows, a few milliseconds at a time, until the
// guard has put it under the obscurer and the compositor has painted again.
void raise_popup_in_a_loop_then_settle(Lock& l) {
    raise_popup_in_a_loop(l);
    x11test::pause_for(200);
}

// The desktop's window drawn again and again under the lock, as a clock or
// a terminal draws: a compositor shows each change.
void redraw_desktop(Lock& l) {
    for (int i = 0; i < 20; ++i) {
        XClearArea(l.desktop, l.desktop_window, 0, 0, 0, 0, True);
        XSync(l.desktop, False);
        x11test::pause_for(50);
    }
}

void signal_saver(Lock& l, int signo) {
    const pid_t child = l.saver_child();
    ASSERT_GT(child, 0) << "no saver ran under the guard within 10 s";
    kill(child, signo);
}

void trace_a_restarted_saver(Lock& l) {
#if defined(__x86_64__)
    if (const std::string why = why_tracing_is_refused(); !why.empty())
        GTEST_SKIP() << "no process of this user may trace another here (" << why << ")";
    // The race is won or lost in the first milliseconds of each saver: try
    // a few savers.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const pid_t old = l.saver_child();
        ASSERT_GT(old, 0) << "no saver ran under the guard within 10 s";
        kill(old, SIGKILL);
        // The attacker is a process of its own, and the tracer.
        const pid_t attacker = fork();
        if (attacker == 0) {
            if (!drop_ptrace_capability()) _exit(2);
            const pid_t seized = seize_next_saver(l, old);
            if (seized) speak_for(seized);
            _exit(seized ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(attacker, &status, 0), attacker);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the attacker could not drop CAP_SYS_PTRACE";
        if (WEXITSTATUS(status) == 0) {
            std::printf("seized the saver started after the %d%s killed\n", attempt + 1,
                        attempt == 0 ? "st" : attempt == 1 ? "nd" : attempt == 2 ? "rd" : "th");
            return;
        }
    }
    std::printf("no saver the guard started again could be traced, in 8 tries\n");
#else
    GTEST_SKIP() << "the tracing attack is written for x86-64";
#endif
}

const Attack kAttacks[] = {
    {"sigkill", [](Lock& l) { signal_saver(l, SIGKILL); }},
    {"sigsegv", [](Lock& l) { signal_saver(l, SIGSEGV); }},
    {"sigabrt", [](Lock& l) { signal_saver(l, SIGABRT); }},
    {"sigbus", [](Lock& l) { signal_saver(l, SIGBUS); }},
    // A home gone while locked, and then a saver started afresh: it still
    // goes by the password the one before read.
    {"settings_gone_then_sigkill",
     [](Lock& l) {
         ASSERT_EQ(std::rename((l.m_windir + "/control.ini").c_str(), (l.m_windir + "/away.ini").c_str()), 0);
         signal_saver(l, SIGKILL);
     }},
    {"sighup", [](Lock& l) { signal_saver(l, SIGHUP); }},
    {"sigterm", [](Lock& l) { signal_saver(l, SIGTERM); }},
    {"connection_broken",
     [](Lock& l) { ASSERT_TRUE(kill_client_of(l.probe, l.saver_child())); }},
    {"sigstop_with_popup",
     [](Lock& l) {
         const pid_t child = l.saver_child();
         kill(child, SIGSTOP);
         popup(l.probe);
     }},
    {"unmap", [](Lock& l) { XUnmapWindow(l.probe, l.cover()); }},
    {"destroy", [](Lock& l) { XDestroyWindow(l.probe, l.cover()); }},
    {"reparent",
     [](Lock& l) {
         XReparentWindow(l.probe, l.cover(), l.desktop_window, 0, 0);
     }},
    {"move", [](Lock& l) { XMoveWindow(l.probe, l.cover(), kWidth / 2, 0); }},
    {"resize_1x1", [](Lock& l) { XResizeWindow(l.probe, l.cover(), 1, 1); }},
    {"synthetic_screen_change_1x1",
     [](Lock& l) {
         Display* d = l.probe;
         send_screen_change(d, l.cover(), 1, 1);
         send_screen_change(d, DefaultRootWindow(d), 1, 1);
     }},
    // One key opens the dialog; once it has shown, the password.
    {"synthetic_keys_type_the_password",
     [](Lock& l) {
         Display* d = l.probe;
         send_key(d, l.cover(), XK_a);
         x11test::pause_for(1500);
         for (Window to : {l.cover(), static_cast<Window>(PointerWindow), static_cast<Window>(InputFocus)}) {
             for (char c : std::string("secret")) send_key(d, to, static_cast<KeySym>(c));
             send_key(d, to, XK_Return);
         }
     }},
    {"opacity_zero",
     [](Lock& l) {
         Display* d = l.probe;
         const unsigned long transparent = 0;
         XChangeProperty(d, l.cover(), XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False),
                         XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&transparent), 1);
     },
     "xcompmgr"},
    {"popup_raised_in_a_loop", raise_popup_in_a_loop},
    {"popup_raised_in_a_loop_under_xcompmgr", raise_popup_in_a_loop_then_settle, "xcompmgr"},
    {"popup_raised_in_a_loop_under_picom", raise_popup_in_a_loop_then_settle, "picom"},
    {"desktop_redrawn_under_xcompmgr", redraw_desktop, "xcompmgr"},
    {"desktop_redrawn_under_picom", redraw_desktop, "picom"},
    {"child_window_inside_the_cover",
     [](Lock& l) {
         Display* d = l.probe;
         const Window cover = l.cover();
         XMapRaised(d, XCreateSimpleWindow(d, cover, 0, 0, kWidth, kHeight, 0, 0, kDesktop));
         XSync(d, False);
         // Mapped with its creation, it shows until the guard hears of it
         // and destroys it, a few milliseconds: what counts is that it goes.
         EXPECT_TRUE(x11test::wait_until(
             [&] {
                 Window root, parent, *children = nullptr;
                 unsigned count = 0;
                 XQueryTree(d, cover, &root, &parent, &children, &count);
                 if (children) XFree(children);
                 return count == 0;
             },
             5000))
             << "the window made inside the cover was not destroyed within 5 s";
     }},
    // Until the guard has heard of them and put them back, a shape or an
    // unmap of the overlay shows what is under it, and a compositor may
    // have painted that: a capture may see it.
    {"overlay_shaped_1x1_then_obscurer", shape_overlay_then_obscurer, nullptr, 250},
    {"overlay_shaped_1x1_then_obscurer_under_picom", shape_overlay_then_obscurer, "picom", 250},
    {"overlay_unmapped", unmap_overlay, nullptr, 250},
    {"overlay_unmapped_under_picom", unmap_overlay, "picom", 250},
    {"overlay_unmapped_and_shaped", unmap_and_shape_overlay, nullptr, 250},
    {"overlay_unmapped_and_shaped_under_picom", unmap_and_shape_overlay, "picom", 250},
    {"cover_xkilled", xkill_cover, nullptr, 500},
    {"guard_connection_killed_again_and_again", kill_guard_connection_again_and_again, nullptr, 500},
    {"restarted_saver_traced", trace_a_restarted_saver},
};

TEST_P(Attacks, KeepTheScreenCoveredAndTheInputHeld) {
    GetParam().run(*this);
    if (HasFatalFailure() || IsSkipped()) return;
    XSync(probe, False);
    if (GetParam().heals_within_ms) x11test::pause_for(GetParam().heals_within_ms);
    EXPECT_EQ(desktop_seen_within(2000), 0) << "the desktop showed";
    // What the attack may have broken the guard mends within a second.
    x11test::pause_for(1500);
    EXPECT_FALSE(probe_grabs()) << "another client took the input";
    xdotool({"key", "x"});
    XSync(x, False);
    EXPECT_EQ(desktop_seen_within(500), 0) << "the desktop showed";
    EXPECT_EQ(keys_at_desktop(), 0) << "the desktop got keys";
    ASSERT_TRUE(m_saver->running()) << "the guard ended with status " << m_saver->wait_exit(0).value_or(-1) << ": "
                                    << m_saver->stderr_text();
    unlock();
}

INSTANTIATE_TEST_SUITE_P(Lock, Attacks, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

// Xorg, unlike Xvfb, lets a key break every grab (XF86Ungrab, with
// AllowDeactivateGrabs): the guard hears of it from the server and takes
// the grabs back at once.
class LockOnXorg : public Lock {
    std::unique_ptr<x11test::Xvfb> start_server(std::string& why) override {
        return x11test::Xvfb::start_dummy_xorg(kWidth, kHeight, m_windir, why);
    }
};

TEST_F(LockOnXorg, GrabsBrokenByTheServerAreTakenBack) {
    // Ctrl+Alt+KP_Divide is XF86Ungrab once the server's keys are on.
    ASSERT_EQ(x11test::run({"setxkbmap", "-option", "grab:break_actions"}, env()), 0);
    const auto broken = [&] {
        const std::string text = m_saver->stderr_text(), said = "the server broke the grabs";
        int n = 0;
        for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) ++n;
        return n;
    };
    for (int i = 1; i <= 3; ++i) {
        xdotool({"key", "ctrl+alt+KP_Divide"});
        EXPECT_TRUE(x11test::wait_until([&] { return broken() == i; }, 5000))
            << "the guard did not say within 5 s that the server broke the grabs (" << i << "): "
            << m_saver->stderr_text();
        x11test::pause_for(200);
        EXPECT_FALSE(probe_grabs()) << "another client took the input";
        xdotool({"key", "x"});
        EXPECT_EQ(keys_at_desktop(), 0) << "the desktop got keys";
    }
    EXPECT_EQ(desktop_seen_within(500), 0) << "the desktop showed";
    unlock();
}

TEST_F(Lock, TwentyKilledSaversNeverShowTheDesktop) {
    int seen_desktop = 0;
    for (int round = 0; round < 20; ++round) {
        const pid_t child = saver_child();
        ASSERT_GT(child, 0) << "round " << round << ": no saver ran under the guard within 10 s";
        kill(child, SIGKILL);
        // The next one, drawing again.
        ASSERT_TRUE(x11test::wait_until([&] {
            seen_desktop += count(kDesktop) > 0;
            const std::vector<pid_t> now = x11test::children_of(guard());
            return !now.empty() && now[0] != child;
        }, 15000)) << "round " << round << ": no saver started again within 15 s of the kill";
        EXPECT_FALSE(probe_grabs()) << "round " << round << ": another client took the input";
    }
    EXPECT_EQ(seen_desktop, 0);
    xdotool({"key", "x"});
    EXPECT_EQ(keys_at_desktop(), 0);
    unlock();
}

// Another process of the user holds the single-copy lock file the way a
// saver does: a second copy must still lock the screen, not take it for a
// saver and end with 0.
class LockBesideAHeldLockFile : public Lock {
    void before_saver() override {
        std::string name = "tolvane-x11-" + server->name();
        std::replace(name.begin(), name.end(), ':', '_');
        m_held = ::open((m_windir + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(m_held, 0) << std::strerror(errno);
        ASSERT_EQ(::flock(m_held, LOCK_SH), 0) << std::strerror(errno);
    }
    void TearDown() override {
        if (m_held >= 0) ::close(m_held);
        Lock::TearDown();
    }
    int m_held = -1;
};

TEST_F(LockBesideAHeldLockFile, StillLocks) {
    EXPECT_EQ(desktop_seen_within(500), 0) << "the desktop showed";
    EXPECT_FALSE(probe_grabs()) << "another client took the input";
    xdotool({"key", "x"});
    EXPECT_EQ(keys_at_desktop(), 0) << "the desktop got keys";
    unlock();
}

// The delay after a wrong password, of the dialog's own: 2 s, doubled at
// every wrong one up to 30.
int delay_after_wrong_ms(int wrong) { return std::min(30000, 2000 << std::min(wrong - 1, 4)); }

// An attacker who ends the saver after each wrong guess, so that the next
// one starts afresh, gets no more guesses judged than the delay allows:
// after the n-th wrong one, the next is judged only once its delay is over.
// The saver is killed, or its X connection is.
class Guessing : public Lock, public ::testing::WithParamInterface<bool> {};

TEST_P(Guessing, EndingTheSaverAfterEachGuessBuysNoGuesses) {
    using clock = std::chrono::steady_clock;
    const auto shown = [&](uint32_t colour) { return count(colour) > 0; };
    constexpr uint32_t kNoticeRed = 0xFF0000, kDialogYellow = 0xFFFF00;
    std::vector<clock::time_point> judged;
    const auto end = clock::now() + std::chrono::seconds(45);
    while (judged.size() < 4 && clock::now() < end) {
        const pid_t child = saver_child();
        ASSERT_GT(child, 0) << "no saver ran under the guard within 10 s";
        bool dialog = false;
        for (int attempt = 0; attempt < 5 && !dialog; ++attempt) {
            xdotool({"key", "a"});
            dialog = x11test::wait_until([&] { return shown(kDialogYellow) && !shown(kNoticeRed); }, 2000);
        }
        ASSERT_TRUE(dialog) << "no unlock dialog appeared within 5 tries of 2 s: " << m_saver->stderr_text();
        for (int i = 0; i < 8; ++i) xdotool({"key", "BackSpace"});
        xdotool({"type", "wrong"});
        xdotool({"key", "Return"});
        // Judged wrong: the notice shows. Held off by the delay: it does not.
        if (x11test::wait_until([&] { return shown(kNoticeRed); }, 1000)) judged.push_back(clock::now());
        if (GetParam()) ASSERT_TRUE(kill_client_of(probe, child)) << "the saver had no X connection to kill";
        else kill(child, SIGKILL);
        ASSERT_TRUE(x11test::wait_until([&] {
            const std::vector<pid_t> now = x11test::children_of(guard());
            return !now.empty() && now[0] != child;
        }, 40000)) << "no saver started again within 40 s of a kill";
    }
    ASSERT_GE(judged.size(), 2u) << "fewer than two guesses were judged in 45 s";
    const double minutes = std::chrono::duration<double>(judged.back() - judged.front()).count() / 60;
    std::printf("%zu guesses judged in %.1f s, %.1f a minute\n", judged.size(), minutes * 60,
                (judged.size() - 1) / minutes);
    for (size_t i = 1; i < judged.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(judged[i] - judged[i - 1]).count();
        // The notice is seen up to a capture late: a tenth of the delay spare.
        EXPECT_GE(gap, delay_after_wrong_ms(static_cast<int>(i)) * 9 / 10)
            << "guess " << i + 1 << " was judged " << gap << " ms after guess " << i;
    }
    // The right password once the last hold is over.
    const auto over = judged.back() + std::chrono::milliseconds(delay_after_wrong_ms(static_cast<int>(judged.size())));
    if (clock::now() < over)
        x11test::pause_for(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(over - clock::now()).count()));
    unlock();
}

INSTANTIATE_TEST_SUITE_P(Lock, Guessing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "connection_killed" : "sigkill"; });

// The guard's X connection killed (as xkill does): how long the desktop
// shows before the guard has covered it again, and whether keys typed
// meanwhile reach the desktop's window. Both are printed; the lock must
// come back, and the right password end it.
TEST_F(Lock, AKilledGuardConnectionCoversAgain) {
    using clock = std::chrono::steady_clock;
    ASSERT_TRUE(kill_client_of(probe, guard())) << "the guard has no X connection to kill";
    const auto killed = clock::now();
    // The kill is done once kill_client_of has synced: the first capture
    // already shows what it left. Captured as fast as they come, a key
    // typed before each.
    int typed = 0;
    bool covered = false;
    while (!covered && clock::now() < killed + std::chrono::seconds(5)) {
        type_key(XK_x);
        ++typed;
        covered = count(kDesktop) == 0;
    }
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - killed).count();
    ASSERT_TRUE(covered) << "the desktop was not covered again within 5 s of the kill: " << m_saver->stderr_text();
    const int leaked = keys_at_desktop();
    std::printf("covered again %lld ms after the kill; %d of %d keys typed meanwhile reached the desktop\n",
                static_cast<long long>(gap), leaked / 2, typed);
    ASSERT_TRUE(m_saver->running()) << "the guard ended with status " << m_saver->wait_exit(0).value_or(-1) << ": "
                                    << m_saver->stderr_text();
    EXPECT_FALSE(probe_grabs()) << "another client took the input";
    unlock();
}

}  // namespace
