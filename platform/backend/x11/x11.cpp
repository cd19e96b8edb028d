// The X11 backend. The saver is one override-redirect window over the whole
// root window, keyboard and pointer grabbed, or draws into the window
// XScreenSaver hands it; the configuration dialogs are ordinary windows of
// the desktop, each showing its rectangle of our screen.
#include "backend/x11/x11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <bitset>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "backend/x11/errors.h"
#include "backend/x11/image.h"
#include "backend/x11/text.h"
#include "gdi/framebuffer.h"

namespace platform::x11 {
namespace {

using backend::Event;
using backend::TopLevel;

// Another client may hold a grab for a moment (a menu, a drag): try for
// three seconds before giving up.
constexpr int kGrabAttempts = 30;
constexpr int kGrabRetryMs = 100;
constexpr int kGrabFailedStatus = 3;

// SIGTERM and SIGINT only write to this pipe; wait_event polls it beside the
// X connection and turns it into a quit event.
int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_last_signal = 0;

void on_signal(int signo) {
    g_last_signal = signo;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &byte, 1);
}

bool signal_arrives_within(int ms) {
    pollfd p{g_signal_pipe[0], POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

const char* grab_status_text(int status) {
    switch (status) {
        case AlreadyGrabbed: return "another program holds it";
        case GrabFrozen: return "it is frozen by another grab";
        case GrabNotViewable: return "the saver window is not viewable";
        case GrabInvalidTime: return "invalid time";
        default: return "unknown reason";
    }
}

struct Surface {
    enum class Kind { saver, hosted, desktop };
    Kind kind = Kind::desktop;
    uint16_t hwnd = 0;
    Window xid = None;
    Rect rect;  // the part of our screen it shows, in screen coordinates
    std::string caption;
    uint16_t owner = 0;
    Point requested;         // the last position we asked the desktop for
    int pending_moves = 0;   // moves asked for and not yet answered
};

Point top_left(const Rect& r) { return {r.left, r.top}; }

class X11Backend final : public backend::Backend {
public:
    ~X11Backend() override;

    bool open(std::string& error) override;
    Size screen_size() const override { return m_size; }
    uint64_t now() override;
    std::optional<Event> wait_event(std::optional<uint64_t> deadline) override;
    void present(const Framebuffer& screen, const Region& dirty) override;
    Point cursor_pos() const override { return m_cursor; }
    void set_cursor_pos(Point p) override;
    void show_cursor(bool visible) override;
    void update_top_levels(const std::vector<TopLevel>& windows) override;

private:
    bool open_hosted(const char* id, std::string& error);
    bool install_signal_handlers(std::string& error);
    void intern_atoms();

    Surface* find(Window xid);
    Surface* find_hwnd(uint16_t hwnd);
    Surface* saver_surface();
    void destroy(Surface& s);

    void start_saver(const TopLevel& w);
    enum class Grab { held, refused, interrupted };
    Grab grab(const char* what, Window win, bool keyboard);
    void sync_desktop(const std::vector<TopLevel>& windows);
    void pass_focus(uint16_t hwnd);
    void create_desktop_window(const TopLevel& w);
    void update_desktop_window(Surface& s, const TopLevel& w);
    void set_size_hints(Window xid, const Rect& r);
    void set_caption(Window xid, const std::string& caption);

    void translate(XEvent& e);
    void translate_key(XKeyEvent& e, bool press);
    void window_configured(Surface& s);
    void focus_changed(const XFocusChangeEvent& e);
    void push(Event e) { m_pending.push_back(e); }
    // The screen is the root window, or the host window of a display mode:
    // when it changes size, USER follows.
    void screen_changed(Size size) {
        if (size == m_size) return;
        m_size = size;
        Event e;
        e.type = Event::Type::resized;
        e.rect = Rect::from_size(0, 0, size.width, size.height);
        push(e);
    }

    Display* m_display = nullptr;
    Window m_root = None;
    Window m_hosted = None;  // $XSCREENSAVER_WINDOW
    Visual* m_visual = nullptr;
    int m_depth = 0;
    GC m_gc = nullptr;
    Size m_size;
    std::unique_ptr<ImageSender> m_sender;
    Cursor m_empty_cursor = None;
    bool m_cursor_hidden = false;
    Point m_cursor;
    bool m_active = true;  // one of our windows has the desktop's focus
    bool m_grab_failed = false;
    int m_randr_event_base = -1;
    std::bitset<256> m_keys_down;
    std::vector<Surface> m_surfaces;
    std::deque<Event> m_pending;
    struct sigaction m_old_term {}, m_old_int {};
    bool m_signals_installed = false;

    Atom m_wm_protocols = None, m_wm_delete = None, m_net_wm_name = None, m_utf8 = None,
         m_window_type = None, m_type_dialog = None, m_motif_hints = None;
};

X11Backend::~X11Backend() {
    if (m_display) {
        while (!m_surfaces.empty()) destroy(m_surfaces.back());
        m_sender.reset();
        if (m_empty_cursor != None) XFreeCursor(m_display, m_empty_cursor);
        if (m_gc) XFreeGC(m_display, m_gc);
        XCloseDisplay(m_display);
    }
    if (m_signals_installed) {
        sigaction(SIGTERM, &m_old_term, nullptr);
        sigaction(SIGINT, &m_old_int, nullptr);
        close(g_signal_pipe[0]);
        close(g_signal_pipe[1]);
        g_signal_pipe[0] = g_signal_pipe[1] = -1;
    }
}

bool X11Backend::open(std::string& error) {
    const char* name = std::getenv("DISPLAY");
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        error = std::string("cannot open display \"") + (name ? name : "") + "\"";
        return false;
    }
    install_error_handlers();
    // Room in the socket for a whole clear's pixels, so that sending them
    // does not wait for the server to read the first ones (the system may
    // grant less).
    const int send_buffer = 4 << 20;
    setsockopt(ConnectionNumber(m_display), SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    const int screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, screen);

    if (const char* id = std::getenv("XSCREENSAVER_WINDOW"); id && *id) {
        if (!open_hosted(id, error)) return false;
    } else {
        XWindowAttributes root{};
        XGetWindowAttributes(m_display, m_root, &root);
        m_visual = DefaultVisual(m_display, screen);
        m_depth = DefaultDepth(m_display, screen);
        m_size = {root.width, root.height};
    }
    if (!visual_matches_framebuffer(m_display, m_visual, m_depth)) {
        error = "the display's visual (depth " + std::to_string(m_depth) +
                ") is not a 24- or 32-bit TrueColor one, the only kind Tolvane draws on";
        return false;
    }
    m_gc = XCreateGC(m_display, m_hosted != None ? m_hosted : m_root, 0, nullptr);
    m_sender = std::make_unique<ImageSender>(m_display, m_visual, m_depth);
    intern_atoms();

    // Held keys then repeat as presses alone, not as release-press pairs.
    XkbSetDetectableAutoRepeat(m_display, True, nullptr);
    int randr_error_base = 0;
    if (!XRRQueryExtension(m_display, &m_randr_event_base, &randr_error_base)) m_randr_event_base = -1;

    static const char kNoBits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(m_display, m_root, kNoBits, 1, 1);
    XColor black{};
    m_empty_cursor = XCreatePixmapCursor(m_display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(m_display, blank);

    Window root_return, child;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    if (XQueryPointer(m_display, m_root, &root_return, &child, &x, &y, &wx, &wy, &mask)) m_cursor = {x, y};
    return install_signal_handlers(error);
}

bool X11Backend::open_hosted(const char* id, std::string& error) {
    // "0x..." is hexadecimal, anything else decimal; strtoul alone would
    // also take a sign, blanks and octal.
    const bool hex = id[0] == '0' && (id[1] == 'x' || id[1] == 'X');
    const char* digits = hex ? id + 2 : id;
    char* end = nullptr;
    const unsigned long xid =
        std::isxdigit(static_cast<unsigned char>(*digits)) ? std::strtoul(digits, &end, hex ? 16 : 10) : 0;
    XWindowAttributes a{};
    bool ok = xid != 0 && *end == '\0';
    if (ok) {
        ErrorTrap trap(m_display);
        ok = XGetWindowAttributes(m_display, xid, &a) && !trap.failed();
    }
    if (!ok) {
        error = std::string("XSCREENSAVER_WINDOW is not a window of this display: \"") + id + "\"";
        return false;
    }
    m_hosted = xid;
    m_visual = a.visual;
    m_depth = a.depth;
    m_size = {a.width, a.height};
    // Only what we need: XScreenSaver owns the input, and only one client may
    // select button presses on a window.
    XSelectInput(m_display, m_hosted, ExposureMask | StructureNotifyMask);
    return true;
}

bool X11Backend::install_signal_handlers(std::string& error) {
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot create the signal pipe";
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &m_old_term);
    sigaction(SIGINT, &sa, &m_old_int);
    m_signals_installed = true;
    return true;
}

void X11Backend::intern_atoms() {
    const char* names[] = {"WM_PROTOCOLS",        "WM_DELETE_WINDOW",           "_NET_WM_NAME",     "UTF8_STRING",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG", "_MOTIF_WM_HINTS"};
    Atom atoms[7];
    XInternAtoms(m_display, const_cast<char**>(names), 7, False, atoms);
    m_wm_protocols = atoms[0];
    m_wm_delete = atoms[1];
    m_net_wm_name = atoms[2];
    m_utf8 = atoms[3];
    m_window_type = atoms[4];
    m_type_dialog = atoms[5];
    m_motif_hints = atoms[6];
}

uint64_t X11Backend::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

std::optional<Event> X11Backend::wait_event(std::optional<uint64_t> deadline) {
    for (;;) {
        while (m_pending.empty() && XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            translate(e);
        }
        if (!m_pending.empty()) {
            Event e = m_pending.front();
            m_pending.pop_front();
            return e;
        }
        int timeout = -1;
        if (deadline) {
            const uint64_t t = now();
            if (t >= *deadline) return std::nullopt;
            timeout = static_cast<int>(std::min<uint64_t>(*deadline - t, INT_MAX));
        }
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, timeout) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            char buf[16];
            while (read(g_signal_pipe[0], buf, sizeof buf) > 0) {
            }
            // A saver ended by its launcher ends as any saver does; anything
            // else stopped by a signal says so the usual way.
            Event quit;
            quit.type = Event::Type::quit;
            quit.exit_code = saver_surface() ? 0 : 128 + g_last_signal;
            push(quit);
        }
    }
}

void X11Backend::present(const Framebuffer& screen, const Region& dirty) {
    for (const Surface& s : m_surfaces) {
        const Rect shown = s.rect.intersect(screen.bounds());
        for (const Rect& r : dirty.rects()) {
            const Rect part = r.intersect(shown);
            m_sender->send(s.xid, m_gc, screen, part, part.left - s.rect.left, part.top - s.rect.top);
        }
    }
    m_sender->finish();
}

void X11Backend::set_cursor_pos(Point p) {
    XWarpPointer(m_display, None, m_root, 0, 0, 0, 0, p.x, p.y);
    m_cursor = p;
    // The warp's own motion event: USER has already queued this move.
    XSync(m_display, False);
    XEvent e;
    auto is_warp = [](Display*, XEvent* ev, XPointer arg) -> Bool {
        const Point* at = reinterpret_cast<const Point*>(arg);
        return ev->type == MotionNotify && ev->xmotion.x_root == at->x && ev->xmotion.y_root == at->y;
    };
    XCheckIfEvent(m_display, &e, is_warp, reinterpret_cast<XPointer>(&p));
}

void X11Backend::show_cursor(bool visible) {
    m_cursor_hidden = !visible;
    for (const Surface& s : m_surfaces)
        if (s.kind != Surface::Kind::hosted) XDefineCursor(m_display, s.xid, m_cursor_hidden ? m_empty_cursor : None);
    XFlush(m_display);
}

Surface* X11Backend::find(Window xid) {
    for (Surface& s : m_surfaces)
        if (s.xid == xid) return &s;
    return nullptr;
}

Surface* X11Backend::find_hwnd(uint16_t hwnd) {
    for (Surface& s : m_surfaces)
        if (s.hwnd == hwnd) return &s;
    return nullptr;
}

Surface* X11Backend::saver_surface() {
    for (Surface& s : m_surfaces)
        if (s.kind != Surface::Kind::desktop) return &s;
    return nullptr;
}

// Ungrabbing and destroying is all it takes to give the screen back: the
// server repaints what the saver covered.
void X11Backend::destroy(Surface& s) {
    if (s.kind == Surface::Kind::saver) {
        XUngrabKeyboard(m_display, CurrentTime);
        XUngrabPointer(m_display, CurrentTime);
        XSelectInput(m_display, m_root, NoEventMask);
        if (m_randr_event_base >= 0) XRRSelectInput(m_display, m_root, 0);
    }
    if (s.kind != Surface::Kind::hosted) XDestroyWindow(m_display, s.xid);
    // Synchronous, so that the screen is free once this returns.
    XSync(m_display, False);
    m_surfaces.erase(m_surfaces.begin() + (&s - m_surfaces.data()));
}

void X11Backend::update_top_levels(const std::vector<TopLevel>& windows) {
    const TopLevel* saver = nullptr;
    for (const TopLevel& w : windows)
        if (w.visible && w.fullscreen) {
            saver = &w;
            break;
        }
    if (saver) {
        for (size_t i = m_surfaces.size(); i-- > 0;)
            if (m_surfaces[i].kind == Surface::Kind::desktop) destroy(m_surfaces[i]);
        if (Surface* current = saver_surface()) current->hwnd = saver->window;
        else if (!m_grab_failed) start_saver(*saver);
        return;
    }
    if (Surface* s = saver_surface()) destroy(*s);
    sync_desktop(windows);
}

void X11Backend::start_saver(const TopLevel& w) {
    Surface s;
    s.hwnd = w.window;
    if (m_hosted != None) {
        s.kind = Surface::Kind::hosted;
        s.xid = m_hosted;
        s.rect = Rect::from_size(0, 0, m_size.width, m_size.height);
        m_surfaces.push_back(s);
        return;
    }
    XWindowAttributes root{};
    XGetWindowAttributes(m_display, m_root, &root);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | VisibilityChangeMask;
    a.cursor = m_cursor_hidden ? m_empty_cursor : None;
    s.kind = Surface::Kind::saver;
    s.rect = Rect::from_size(0, 0, root.width, root.height);
    s.xid = XCreateWindow(m_display, m_root, 0, 0, root.width, root.height, 0, m_depth, InputOutput, m_visual,
                          CWOverrideRedirect | CWBackPixel | CWEventMask | CWCursor, &a);
    XClassHint hint{const_cast<char*>("tolvane"), const_cast<char*>("Tolvane")};
    XSetClassHint(m_display, s.xid, &hint);
    // Windows mapped later by other clients would cover the saver: raise it
    // again whenever one appears, and follow the root through monitor changes.
    XSelectInput(m_display, m_root, SubstructureNotifyMask);
    if (m_randr_event_base >= 0) XRRSelectInput(m_display, m_root, RRScreenChangeNotifyMask);
    XMapRaised(m_display, s.xid);
    XSync(m_display, False);
    m_surfaces.push_back(s);

    // The backend cannot tell whether the password is on, so it always
    // insists on the keyboard: a saver that cannot see the keyboard cannot be
    // ended by it either.
    Grab held = grab("keyboard", s.xid, true);
    if (held == Grab::held) held = grab("pointer", s.xid, false);
    if (held == Grab::held) return;
    destroy(*saver_surface());
    m_grab_failed = true;
    if (held == Grab::refused) {
        Event quit;
        quit.type = Event::Type::quit;
        quit.exit_code = kGrabFailedStatus;
        push(quit);
    }
}

X11Backend::Grab X11Backend::grab(const char* what, Window win, bool keyboard) {
    for (int attempt = 1;; ++attempt) {
        const int status =
            keyboard ? XGrabKeyboard(m_display, win, False, GrabModeAsync, GrabModeAsync, CurrentTime)
                     : XGrabPointer(m_display, win, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (status == GrabSuccess) return Grab::held;
        if (attempt == kGrabAttempts) {
            std::fprintf(stderr, "tolvane: cannot grab the %s (%s), so the saver does not start\n", what,
                         grab_status_text(status));
            return Grab::refused;
        }
        // A signal ends the wait: the run is over anyway.
        if (signal_arrives_within(kGrabRetryMs)) return Grab::interrupted;
    }
}

void X11Backend::sync_desktop(const std::vector<TopLevel>& windows) {
    auto shown = [&](uint16_t hwnd) {
        for (const TopLevel& w : windows)
            if (w.window == hwnd && w.visible) return true;
        return false;
    };
    // A window of ours that goes with the focus hands it to its owner, as
    // the window manager would; without one, the keyboard would go nowhere.
    std::optional<uint16_t> heir;
    for (size_t i = m_surfaces.size(); i-- > 0;) {
        Surface& s = m_surfaces[i];
        if (shown(s.hwnd)) continue;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        if (focus == s.xid) heir = s.owner;
        destroy(s);
    }
    if (heir) pass_focus(*heir);

    std::vector<const TopLevel*> fresh;
    for (const TopLevel& w : windows) {
        if (!w.visible) continue;
        if (Surface* s = find_hwnd(w.window)) {
            update_desktop_window(*s, w);
        } else {
            create_desktop_window(w);
            fresh.push_back(&w);
        }
    }
    // Owners first, so the window manager knows the owner when it places the
    // window over it, and a server without one stacks it above.
    auto depth = [&](const TopLevel* w) {
        int d = 0;
        for (Surface* o = find_hwnd(w->owner); o && d < 16; o = find_hwnd(o->owner)) ++d;
        return d;
    };
    std::stable_sort(fresh.begin(), fresh.end(),
                     [&](const TopLevel* a, const TopLevel* b) { return depth(a) < depth(b); });
    for (const TopLevel* w : fresh) {
        Surface* s = find_hwnd(w->window);
        if (Surface* o = find_hwnd(w->owner)) XSetTransientForHint(m_display, s->xid, o->xid);
        XMapWindow(m_display, s->xid);
    }
    XSync(m_display, False);
}

void X11Backend::pass_focus(uint16_t hwnd) {
    Surface* s = find_hwnd(hwnd);
    if (!s && !m_surfaces.empty()) s = &m_surfaces.back();
    XWindowAttributes a{};
    if (!s || !XGetWindowAttributes(m_display, s->xid, &a) || a.map_state != IsViewable) return;
    XSetInputFocus(m_display, s->xid, RevertToParent, CurrentTime);
}

void X11Backend::create_desktop_window(const TopLevel& w) {
    Surface s;
    s.hwnd = w.window;
    s.rect = w.rect;
    s.caption = w.caption;
    s.owner = w.owner;
    s.requested = top_left(w.rect);
    XSetWindowAttributes a{};
    a.background_pixmap = None;  // exposed parts are repainted from our screen
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | FocusChangeMask | StructureNotifyMask;
    a.cursor = m_cursor_hidden ? m_empty_cursor : None;
    s.xid = XCreateWindow(m_display, m_root, w.rect.left, w.rect.top, std::max(1, w.rect.width()),
                          std::max(1, w.rect.height()), 0, m_depth, InputOutput, m_visual,
                          CWBackPixmap | CWEventMask | CWCursor, &a);
    XSetWMProtocols(m_display, s.xid, &m_wm_delete, 1);
    XClassHint hint{const_cast<char*>("tolvane"), const_cast<char*>("Tolvane")};
    XSetClassHint(m_display, s.xid, &hint);
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    XSetWMHints(m_display, s.xid, &wm);
    XChangeProperty(m_display, s.xid, m_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&m_type_dialog), 1);
    // Our windows draw their own caption and frame; a second title bar from
    // the window manager would stack over ours. It still manages them: task
    // bar, stacking, focus, its own move and close commands.
    const long no_decorations[5] = {2 /* decorations field set */, 0, 0, 0, 0};
    XChangeProperty(m_display, s.xid, m_motif_hints, m_motif_hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(no_decorations), 5);
    set_size_hints(s.xid, w.rect);
    set_caption(s.xid, w.caption);
    m_surfaces.push_back(s);
}

void X11Backend::update_desktop_window(Surface& s, const TopLevel& w) {
    if (w.caption != s.caption) {
        s.caption = w.caption;
        set_caption(s.xid, w.caption);
    }
    if (w.owner != s.owner) {
        s.owner = w.owner;
        if (Surface* o = find_hwnd(w.owner)) XSetTransientForHint(m_display, s.xid, o->xid);
    }
    if (w.rect.width() != s.rect.width() || w.rect.height() != s.rect.height()) {
        set_size_hints(s.xid, w.rect);
        XResizeWindow(m_display, s.xid, std::max(1, w.rect.width()), std::max(1, w.rect.height()));
    }
    // A move the desktop made and we reported comes back here as our own
    // rect; asking for it again would fight the window manager.
    if (top_left(w.rect) != s.requested) {
        s.requested = top_left(w.rect);
        ++s.pending_moves;
        XMoveWindow(m_display, s.xid, w.rect.left, w.rect.top);
    }
    s.rect = w.rect;
}

void X11Backend::set_size_hints(Window xid, const Rect& r) {
    XSizeHints hints{};
    // Static gravity: the position we give is that of our window itself, not
    // of the frame the window manager puts around it.
    hints.flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize | PWinGravity;
    hints.x = r.left;
    hints.y = r.top;
    hints.width = hints.min_width = hints.max_width = std::max(1, r.width());
    hints.height = hints.min_height = hints.max_height = std::max(1, r.height());
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(m_display, xid, &hints);
}

void X11Backend::set_caption(Window xid, const std::string& caption) {
    // WM_NAME is Latin-1, which Windows-1252 extends; _NET_WM_NAME is exact.
    XStoreName(m_display, xid, caption.c_str());
    const std::string utf8 = utf8_from_cp1252(caption);
    XChangeProperty(m_display, xid, m_net_wm_name, m_utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

void X11Backend::translate(XEvent& e) {
    if (m_randr_event_base >= 0 && e.type == m_randr_event_base + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&e);
        if (Surface* s = saver_surface(); s && s->kind == Surface::Kind::saver) {
            const auto& change = reinterpret_cast<const XRRScreenChangeNotifyEvent&>(e);
            s->rect = Rect::from_size(0, 0, change.width, change.height);
            XMoveResizeWindow(m_display, s->xid, 0, 0, change.width, change.height);
            XRaiseWindow(m_display, s->xid);
            screen_changed({change.width, change.height});
        }
        return;
    }
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        return;
    }
    if (e.type == MapNotify && e.xmap.event == m_root) {
        Surface* s = saver_surface();
        if (s && s->kind == Surface::Kind::saver && e.xmap.window != s->xid) XRaiseWindow(m_display, s->xid);
        return;
    }
    Surface* s = find(e.xany.window);
    if (!s) return;
    Event out;
    switch (e.type) {
        case Expose:
            out.type = Event::Type::expose;
            out.rect = Rect::from_size(s->rect.left + e.xexpose.x, s->rect.top + e.xexpose.y, e.xexpose.width,
                                       e.xexpose.height);
            push(out);
            break;
        case VisibilityNotify:
            if (s->kind == Surface::Kind::saver && e.xvisibility.state != VisibilityUnobscured)
                XRaiseWindow(m_display, s->xid);
            break;
        case MotionNotify:
            m_cursor = {e.xmotion.x_root, e.xmotion.y_root};
            out.type = Event::Type::mouse_move;
            out.pos = m_cursor;
            push(out);
            break;
        case ButtonPress:
        case ButtonRelease: {
            // Buttons 4 and up are the wheel and extra buttons, which Windows 3.1 never had.
            if (e.xbutton.button < Button1 || e.xbutton.button > Button3) break;
            static constexpr backend::Button kButtons[] = {backend::Button::left, backend::Button::middle,
                                                           backend::Button::right};
            m_cursor = {e.xbutton.x_root, e.xbutton.y_root};
            out.type = e.type == ButtonPress ? Event::Type::button_down : Event::Type::button_up;
            out.button = kButtons[e.xbutton.button - Button1];
            out.pos = m_cursor;
            push(out);
            break;
        }
        case KeyPress:
        case KeyRelease:
            translate_key(e.xkey, e.type == KeyPress);
            break;
        case FocusIn:
        case FocusOut:
            focus_changed(e.xfocus);
            break;
        case ClientMessage:
            if (e.xclient.message_type == m_wm_protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == m_wm_delete) {
                out.type = Event::Type::close;
                out.window = s->hwnd;
                push(out);
            }
            break;
        case ConfigureNotify:
            if (s->kind == Surface::Kind::hosted) {
                s->rect = Rect::from_size(0, 0, e.xconfigure.width, e.xconfigure.height);
                screen_changed({e.xconfigure.width, e.xconfigure.height});
            } else if (s->kind == Surface::Kind::desktop) {
                window_configured(*s);
            }
            break;
        case DestroyNotify:
            // XScreenSaver normally signals first; without its window the run is over.
            if (s->kind == Surface::Kind::hosted) {
                m_surfaces.erase(m_surfaces.begin() + (s - m_surfaces.data()));
                m_hosted = None;
                out.type = Event::Type::quit;
                out.exit_code = 0;
                push(out);
            }
            break;
        default:
            break;
    }
}

void X11Backend::translate_key(XKeyEvent& e, bool press) {
    char text[8];
    KeySym typed = NoSymbol;
    XLookupString(&e, text, sizeof text, &typed, nullptr);
    // The key's own keysym, so that Shift+1 is still the key 1; the keypad
    // alone takes the one Num Lock chose, as its keys change meaning with it.
    const KeySym key = IsKeypadKey(typed) ? typed : XLookupKeysym(&e, 0);
    Event out;
    out.vk = vk_from_keysym(key);
    const unsigned code = e.keycode & 0xFF;
    if (press) {
        out.type = Event::Type::key_down;
        out.repeat = m_keys_down[code];
        // Control and Alt combinations are commands, not typing.
        out.ch = (e.state & (ControlMask | Mod1Mask)) ? 0 : cp1252_from_keysym(typed);
        m_keys_down[code] = true;
    } else {
        out.type = Event::Type::key_up;
        m_keys_down[code] = false;
    }
    push(out);
}

void X11Backend::window_configured(Surface& s) {
    Window child;
    Point at;
    XTranslateCoordinates(m_display, s.xid, m_root, 0, 0, &at.x, &at.y, &child);
    // Answers to our own earlier moves describe where we no longer want to be.
    if (s.pending_moves > 0) --s.pending_moves;
    if (s.pending_moves > 0 && at != s.requested) return;
    s.pending_moves = 0;
    s.requested = at;
    if (at == top_left(s.rect)) return;
    Event out;
    out.type = Event::Type::moved;
    out.window = s.hwnd;
    out.pos = at;
    push(out);
}

void X11Backend::focus_changed(const XFocusChangeEvent& e) {
    // Grabs move the focus for a moment, and the pointer drags it along when
    // no window has it; neither is the program losing the desktop.
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab) return;
    if (e.detail == NotifyInferior || e.detail == NotifyPointer) return;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    const bool ours = find(focus) != nullptr;
    if (ours == m_active) return;
    m_active = ours;
    Event out;
    out.type = ours ? Event::Type::activate : Event::Type::deactivate;
    push(out);
}

}  // namespace

std::unique_ptr<backend::Backend> create(std::string&) { return std::make_unique<X11Backend>(); }

}  // namespace platform::x11
