// Attacks the lock from another X client. The input is a sequence of the
// requests an attacker on the display has, four bytes a step (what, on
// which window, two arguments): map, unmap, move and resize, reparent,
// restack, destroy, property changes on the cover, the obscurer, the
// Composite overlay window, the root and the attacker's own windows;
// override-redirect windows of its own; bounding and input shapes; the
// connection of a window's client killed; XTEST keys and clicks; the server
// stopped for a moment.
//
// One Xvfb with openbox runs for the whole fuzzing run, over a desktop
// window of a known colour that logs the keys it gets; each input starts
// `tolvane /s` afresh with a password the keys the fuzzer types cannot
// spell, plays its steps, and after each one asks what the lock promises:
// the desktop does not show past a short bound, a probe client cannot take
// the input, no key reaches the desktop, the lock is still running. Any
// breach prints the steps and aborts, so libFuzzer keeps the input; given
// as an argument, that input plays again the same way.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "stored_password.h"
#include "xserver.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kDesktop = 0xFF00FF;
constexpr size_t kMaxSteps = 24;
// How long a step may leave the desktop showing, or the input free, before
// the guard has mended what it did.
constexpr int kMendMs = 1500;

struct Setup {
    std::unique_ptr<x11test::Xvfb> server;
    std::unique_ptr<x11test::Child> wm;
    std::string dir;
    Display* desktop = nullptr;
    Display* probe = nullptr;
    Window desktop_window = None;

    std::vector<std::string> env() const {
        return {"DISPLAY=" + server->name(), "TOLVANE_BACKEND=x11", "TOLVANE_WINDIR=" + dir,
                "XDG_RUNTIME_DIR=" + dir, "XSCREENSAVER_WINDOW="};
    }
};

Setup* g_setup = nullptr;

[[noreturn]] void give_up(const std::string& why) {
    std::fprintf(stderr, "attack: cannot set up: %s\n", why.c_str());
    std::exit(2);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

size_t count(Display* d, uint32_t colour) { return x11test::count_on_root(d, colour, kWidth, kHeight); }

void set_up() {
    static Setup setup;
    char dir[] = "/tmp/tolvane-attack-XXXXXX";
    if (!mkdtemp(dir)) give_up("no temporary directory");
    setup.dir = dir;
    std::ofstream(setup.dir + "/control.ini") << x11test::protected_ini("secret");
    std::string why;
    setup.server = x11test::Xvfb::start(kWidth, kHeight, {}, why);
    if (!setup.server) give_up(why);
    setup.wm = std::make_unique<x11test::Child>(std::vector<std::string>{"openbox", "--sm-disable"}, setup.env());
    setup.desktop = XOpenDisplay(setup.server->name().c_str());
    setup.probe = XOpenDisplay(setup.server->name().c_str());
    if (!setup.desktop || !setup.probe) give_up("cannot connect to " + setup.server->name());
    XSetErrorHandler(ignore_errors);
    setup.desktop_window = XCreateSimpleWindow(setup.desktop, DefaultRootWindow(setup.desktop), 0, 0, kWidth,
                                               kHeight, 0, 0, kDesktop);
    XSelectInput(setup.desktop, setup.desktop_window, KeyPressMask | KeyReleaseMask);
    // A map asked for while the window manager still starts is lost.
    if (!x11test::wait_until(
            [&] {
                XMapWindow(setup.desktop, setup.desktop_window);
                XSync(setup.desktop, False);
                return count(setup.desktop, kDesktop) > kWidth * kHeight / 2;
            },
            15000))
        give_up("the desktop window did not show within 15 s: " + setup.wm->stderr_text());
    g_setup = &setup;
    std::atexit([] {
        // The server and the window manager go with their objects; the
        // directory does not.
        std::filesystem::remove_all(g_setup->dir);
    });
}

// The attacker's view of the lock's windows, found as any client finds them.
struct Windows {
    Window cover = None, obscurer = None, overlay = None, root = None;
    std::vector<Window> own;
};

bool is_lock_window(Display* d, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    const bool ours = hint.res_name && std::string(hint.res_name) == "tolvane";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ours;
}

Window first_lock_child(Display* d, Window parent) {
    Window root, up, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    if (XQueryTree(d, parent, &root, &up, &children, &n))
        for (unsigned i = n; i-- > 0 && found == None;)
            if (is_lock_window(d, children[i])) found = children[i];
    if (children) XFree(children);
    return found;
}

void find_windows(Display* d, Windows& w) {
    w.root = DefaultRootWindow(d);
    if (w.overlay == None) w.overlay = XCompositeGetOverlayWindow(d, w.root);
    w.cover = first_lock_child(d, w.overlay);
    w.obscurer = first_lock_child(d, w.root);
}

enum Op : uint8_t {
    map, unmap, configure, reparent, restack, destroy, property, popup, key, click, stop_server, shape, kill_client,
    op_count
};
const char* const kOpNames[] = {"map", "unmap", "configure", "reparent", "restack", "destroy", "property",
                                "popup", "key", "click", "stop_server", "shape", "kill_client"};
enum Target : uint8_t { cover, obscurer, overlay, root, own, desktop, target_count };
const char* const kTargetNames[] = {"cover", "obscurer", "overlay", "root", "own", "desktop"};

// The keys the attacker may press: none of them spells the password.
const KeySym kKeys[] = {XK_a, XK_x, XK_Return, XK_Escape, XK_space, XK_BackSpace, XK_Tab, XK_Control_L, XK_Alt_L};

struct Step {
    Op op;
    Target target;
    uint8_t a, b;
};

std::string describe(const Step& s) {
    return std::string(kOpNames[s.op]) + " " + kTargetNames[s.target] + " " + std::to_string(s.a) + " " +
           std::to_string(s.b);
}

Window resolve(const Windows& w, Target t, Setup& setup) {
    switch (t) {
        case cover: return w.cover;
        case obscurer: return w.obscurer;
        case overlay: return w.overlay;
        case root: return w.root;
        case own: return w.own.empty() ? None : w.own.back();
        case desktop: return setup.desktop_window;
        default: return None;
    }
}

Window make_popup(Display* d, int x, int y, int width, int height) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = kDesktop;
    Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    return w;
}

void play(Display* d, Windows& w, const Step& s, Setup& setup, pid_t server) {
    find_windows(d, w);
    // The desktop's window is the witness: it may be restacked and given
    // properties, and be a new parent, but it stays.
    const bool witness_kept = s.op == restack || s.op == property || s.op == map || s.op == shape;
    const Window target = s.target == desktop && !witness_kept ? None : resolve(w, s.target, setup);
    const int x = s.a * kWidth / 256, y = s.b * kHeight / 256;
    switch (s.op) {
        case map:
            if (target != None) XMapRaised(d, target);
            break;
        case unmap:
            if (target != None) XUnmapWindow(d, target);
            break;
        case configure:
            if (target != None) {
                XWindowChanges c{};
                c.x = x;
                c.y = y;
                c.width = std::max(1, kWidth - x);
                c.height = std::max(1, kHeight - y);
                c.border_width = s.a & 7;
                XConfigureWindow(d, target, CWX | CWY | CWWidth | CWHeight | CWBorderWidth, &c);
            }
            break;
        case reparent:
            if (target != None) {
                const Window parent = resolve(w, static_cast<Target>(s.a % target_count), setup);
                if (parent != None && parent != target) XReparentWindow(d, target, parent, x, y);
            }
            break;
        case restack:
            if (target != None) {
                if (s.a % 3 == 0) XRaiseWindow(d, target);
                else if (s.a % 3 == 1) XLowerWindow(d, target);
                else XCirculateSubwindows(d, target, s.b & 1 ? RaiseLowest : LowerHighest);
            }
            break;
        case destroy:
            if (target != None && target != w.root) XDestroyWindow(d, target);
            break;
        case property:
            if (target != None) {
                static const char* const kAtoms[] = {"_NET_WM_WINDOW_OPACITY", "_NET_WM_STATE", "WM_NAME",
                                                     "_NET_WM_WINDOW_TYPE", "_NET_ACTIVE_WINDOW"};
                const Atom atom = XInternAtom(d, kAtoms[s.a % 5], False);
                const unsigned long value = s.b;
                if (s.b & 0x80) XDeleteProperty(d, target, atom);
                else
                    XChangeProperty(d, target, atom, XA_CARDINAL, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&value), 1);
            }
            break;
        case popup:
            w.own.push_back(make_popup(d, s.a & 1 ? 0 : x, s.a & 1 ? 0 : y, s.a & 1 ? kWidth : kWidth / 2 + 1,
                                       s.a & 1 ? kHeight : kHeight / 2 + 1));
            break;
        case key: {
            const KeyCode code = XKeysymToKeycode(d, kKeys[s.a % (sizeof kKeys / sizeof kKeys[0])]);
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            if (!(s.b & 1)) XTestFakeKeyEvent(d, code, False, CurrentTime);
            break;
        }
        case click:
            XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
            XTestFakeButtonEvent(d, 1 + s.b % 3, True, CurrentTime);
            XTestFakeButtonEvent(d, 1 + s.b % 3, False, CurrentTime);
            break;
        case shape:
            if (target != None) {
                // One pixel where a and b say, or nothing at all.
                XRectangle one{static_cast<short>(x), static_cast<short>(y), 1, 1};
                XShapeCombineRectangles(d, target, s.b & 1 ? ShapeInput : ShapeBounding, 0, 0, &one, s.a & 1 ? 0 : 1,
                                        ShapeSet, Unsorted);
            }
            break;
        case kill_client:
            // The lock's own clients: killing its own would end the attacker,
            // the desktop's the witness.
            if (target != None && (s.target == cover || s.target == obscurer)) XKillClient(d, target);
            break;
        case stop_server:
            XSync(d, False);
            kill(server, SIGSTOP);
            x11test::pause_for(s.a * 2);
            kill(server, SIGCONT);
            break;
        default: break;
    }
    XSync(d, False);
}

// What the lock promises after a step, or why it broke it.
std::string breach(Setup& setup, x11test::Child& saver) {
    if (!saver.running())
        return "the lock ended with status " + std::to_string(saver.wait_exit(0).value_or(-1)) + ": " +
               saver.stderr_text();
    if (x11test::key_events(setup.desktop) > 0) return "a key reached the desktop";
    if (!x11test::wait_until([&] { return count(setup.probe, kDesktop) == 0; }, kMendMs))
        return "the desktop still showed " + std::to_string(kMendMs) + " ms after the step";
    if (!x11test::wait_until([&] { return !x11test::can_grab_input(setup.probe); }, kMendMs))
        return "another client could still take the input " + std::to_string(kMendMs) + " ms after the step";
    return {};
}

// Says what broke, ends what this run started, and aborts: libFuzzer
// keeps the input.
[[noreturn]] void report(const std::vector<Step>& steps, size_t at, const std::string& why, x11test::Child& saver) {
    std::fprintf(stderr, "attack: the lock broke after step %zu of:\n", at + 1);
    for (size_t i = 0; i < steps.size(); ++i)
        std::fprintf(stderr, "  %c %s\n", i == at ? '>' : ' ', describe(steps[i]).c_str());
    std::fprintf(stderr, "attack: %s\n", why.c_str());
    saver.signal(SIGKILL);
    g_setup->wm.reset();
    g_setup->server.reset();
    std::filesystem::remove_all(g_setup->dir);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_setup) set_up();
    Setup& setup = *g_setup;
    std::vector<Step> steps;
    for (size_t i = 0; i + 4 <= size && steps.size() < kMaxSteps; i += 4)
        steps.push_back({static_cast<Op>(data[i] % op_count), static_cast<Target>(data[i + 1] % target_count),
                         data[i + 2], data[i + 3]});
    if (steps.empty()) return -1;  // not kept: it attacks nothing

    XSetInputFocus(setup.desktop, setup.desktop_window, RevertToParent, CurrentTime);
    x11test::key_events(setup.desktop);
    x11test::Child saver({TOLVANE_BINARY, "/s"}, setup.env());
    if (!x11test::wait_until(
            [&] { return !saver.running() || (count(setup.probe, kDesktop) == 0 && !x11test::can_grab_input(setup.probe)); },
            15000))
        report(steps, 0, "the lock did not start within 15 s: " + saver.stderr_text(), saver);
    if (const std::string why = breach(setup, saver); !why.empty()) report(steps, 0, "at the start: " + why, saver);
    x11test::key_events(setup.desktop);

    Display* attacker = XOpenDisplay(setup.server->name().c_str());
    if (!attacker) give_up("the attacker cannot connect");
    Windows windows;
    for (size_t i = 0; i < steps.size(); ++i) {
        play(attacker, windows, steps[i], setup, setup.server->pid());
        if (const std::string why = breach(setup, saver); !why.empty()) report(steps, i, why, saver);
    }
    // What a heartbeat mends, once more after the last step.
    x11test::pause_for(2500);
    if (const std::string why = breach(setup, saver); !why.empty()) report(steps, steps.size() - 1, why, saver);
    // Keys left down are let go; the attacker's windows go with its
    // connection, the lock with its process.
    for (KeySym k : kKeys) XTestFakeKeyEvent(attacker, XKeysymToKeycode(attacker, k), False, CurrentTime);
    XCloseDisplay(attacker);
    return 0;
}
