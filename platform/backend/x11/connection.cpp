// The X11 backend's connection: opening the display (or the window
// XScreenSaver hands us), the atoms, the signals that end a run, and closing.
#include <X11/XKBlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>

#include "backend/x11/errors.h"
#include "backend/x11/x11.h"
#include "backend/x11/x11_backend.h"
#include "lock/lock.h"

namespace platform::x11 {

X11Backend::~X11Backend() {
    if (m_display) {
        while (!m_surfaces.empty()) destroy(m_surfaces.back());
        m_sender.reset();
        if (m_empty_cursor != None) XFreeCursor(m_display, m_empty_cursor);
        if (m_gc) XFreeGC(m_display, m_gc);
        XCloseDisplay(m_display);
    }
}

bool X11Backend::open(Presentation mode, std::string& error) {
    m_mode = mode;
    const char* name = std::getenv("DISPLAY");
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        error = std::string("cannot open display \"") + (name ? name : "") + "\"";
        return false;
    }
    install_error_handlers();
    if (mode == Presentation::saver) mark_when_lost(m_display, m_lost);
    else end_run_when_lost(m_display);
    // Room in the socket for a whole clear's pixels, so that sending them
    // does not wait for the server to read the first ones (the system may
    // grant less).
    const int send_buffer = 4 << 20;
    setsockopt(ConnectionNumber(m_display), SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    const int screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, screen);

    if (mode == Presentation::guarded) {
        lock::Guarded* guarded = lock::guarded();
        if (!guarded || !guarded->window) {
            error = "a guarded saver needs its guard's link and cover";
            return false;
        }
        m_link = guarded->link.get();
        HostWindow cover;
        cover.id = guarded->window;
        cover.named_by = "the guard's cover";
        if (!open_hosted(cover, error)) return false;
    } else if (mode == Presentation::hosted) {
        if (!open_hosted(host_window(), error)) return false;
    } else {
        XWindowAttributes root{};
        if (!XGetWindowAttributes(m_display, m_root, &root)) {
            error = "cannot read the size of the display's root window";
            return false;
        }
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
    int shape_error_base = 0;
    if (!XShapeQueryExtension(m_display, &m_shape_event_base, &shape_error_base)) m_shape_event_base = -1;

    static const char kNoBits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(m_display, m_root, kNoBits, 1, 1);
    XColor black{};
    m_empty_cursor = XCreatePixmapCursor(m_display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(m_display, blank);

    Window root_return, child;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    if (XQueryPointer(m_display, m_root, &root_return, &child, &x, &y, &wx, &wy, &mask)) m_cursor = {x, y};
    // A saver run by the guard dies of SIGTERM like of any other signal, so
    // that a signal can never pass for the end the password allows; the
    // guard's cover leaves the signals to the guard.
    return mode == Presentation::guarded || mode == Presentation::saver || m_quit_signals.install(error);
}

bool X11Backend::open_hosted(const std::optional<HostWindow>& host, std::string& error) {
    if (!host) {
        error = "no window to draw into was given";
        return false;
    }
    const Window xid = host->root ? m_root : host->id;
    XWindowAttributes a{};
    bool ok = false;
    {
        ErrorTrap trap(m_display);
        ok = XGetWindowAttributes(m_display, xid, &a) && !trap.failed();
    }
    if (!ok) {
        error = host->named_by + " is not a window of this display";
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

void X11Backend::intern_atoms() {
    const char* names[] = {"WM_PROTOCOLS",        "WM_DELETE_WINDOW",           "_NET_WM_NAME",     "UTF8_STRING",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG", "_MOTIF_WM_HINTS",
                           "_NET_WM_WINDOW_OPACITY"};
    Atom atoms[8];
    XInternAtoms(m_display, const_cast<char**>(names), 8, False, atoms);
    m_wm_protocols = atoms[0];
    m_wm_delete = atoms[1];
    m_net_wm_name = atoms[2];
    m_utf8 = atoms[3];
    m_window_type = atoms[4];
    m_type_dialog = atoms[5];
    m_motif_hints = atoms[6];
    m_opacity = atoms[7];
}

std::unique_ptr<backend::Backend> create(std::string&) { return std::make_unique<X11Backend>(); }

// RandR's monitors, which `xrandr --setmonitor` also defines; a server
// without them, or a host window, is one monitor. The guard's cover is the
// whole root, so a saver under the guard has the root's monitors.
std::vector<Rect> X11Backend::monitors() const {
    const Rect screen = Rect::from_size(0, 0, m_size.width, m_size.height);
    std::vector<Rect> out;
    int major = 0, minor = 0;
    if ((m_hosted == None || m_mode == Presentation::guarded) && m_randr_event_base >= 0 && XRRQueryVersion(m_display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int n = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(m_display, m_root, True, &n)) {
            for (int i = 0; i < n; ++i) {
                const Rect m = Rect::from_size(info[i].x, info[i].y, info[i].width, info[i].height).intersect(screen);
                if (!m.empty()) out.push_back(m);
            }
            XRRFreeMonitors(info);
        }
    }
    if (out.empty()) out.push_back(screen);
    return out;
}

}  // namespace platform::x11
