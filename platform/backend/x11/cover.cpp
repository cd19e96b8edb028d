// The X11 backend's cover: in saver mode an override-redirect window over
// every screen, keyboard and pointer grabbed, that defends itself against
// the other clients of the display; or the window XScreenSaver hands us.
// Also the bookkeeping of our windows ("surfaces").
//
// Any client may unmap, move, resize, reparent or destroy any window, raise
// its own over ours, make ours transparent to a compositor or break our
// grabs: each of those is undone as soon as the server tells us, and the
// guard takes the grabs again with every heartbeat of its saver besides.
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>

#include "backend/x11/errors.h"
#include "backend/x11/x11_backend.h"

namespace platform::x11 {
namespace {

// Another client may hold a grab for a moment (a menu, a drag): try for
// three seconds before giving up.
constexpr int kGrabAttempts = 30;
constexpr int kGrabRetryMs = 100;
constexpr int kGrabFailedStatus = 3;

constexpr long kCoverEvents = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | VisibilityChangeMask | StructureNotifyMask |
                              SubstructureNotifyMask | PropertyChangeMask | FocusChangeMask;

const char* grab_status_text(int status) {
    switch (status) {
        case AlreadyGrabbed: return "another program holds it";
        case GrabFrozen: return "it is frozen by another grab";
        case GrabNotViewable: return "the saver window is not viewable";
        case GrabInvalidTime: return "invalid time";
        default: return "unknown reason";
    }
}

// The two grabs, as the first one at the start and every later one ask
// them. The pointer grab has its own cursor: over the Composite overlay
// window the pointer is in no window of ours, so the cover's cursor would
// not show.
xcb_grab_keyboard_cookie_t request_keyboard_grab(xcb_connection_t* c, Window w) {
    return xcb_grab_keyboard(c, 0, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
}

xcb_grab_pointer_cookie_t request_pointer_grab(xcb_connection_t* c, Window w, Cursor cursor) {
    return xcb_grab_pointer(c, 0, w, kCoverPointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                            cursor, XCB_CURRENT_TIME);
}

// The grab's status as the server answers it; -1 without an answer.
template <class Reply>
int status_of(Reply* reply) {
    if (!reply) return -1;
    const int status = reply->status;
    std::free(reply);
    return status;
}

}  // namespace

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

Surface* X11Backend::cover_surface() {
    for (Surface& s : m_surfaces)
        if (s.kind == Surface::Kind::saver) return &s;
    return nullptr;
}

Surface* X11Backend::hosted_surface() {
    for (Surface& s : m_surfaces)
        if (s.kind == Surface::Kind::hosted) return &s;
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
        for (Window w : m_other_covers) XDestroyWindow(m_display, w);
        m_other_covers.clear();
        for (Window w : m_obscurers)
            if (w != None) XDestroyWindow(m_display, w);
        m_obscurers.clear();
    }
    if (s.kind != Surface::Kind::hosted) XDestroyWindow(m_display, s.xid);
    // The overlay goes with its last user, and its children with it.
    if (s.kind == Surface::Kind::saver) {
        for (int i = 0; i < static_cast<int>(m_cover_parents.size()); ++i)
            if (m_cover_parents[i] != RootWindow(m_display, i))
                XCompositeReleaseOverlayWindow(m_display, RootWindow(m_display, i));
        m_cover_parents.clear();
    }
    // Synchronous, so that the screen is free once this returns.
    XSync(m_display, False);
    m_surfaces.erase(m_surfaces.begin() + (&s - m_surfaces.data()));
}

// In saver, hosted and guarded mode the whole screen is one surface, shown
// while any of our top-level windows is; on a desktop each one is a desktop
// window. (The guard holds its cover without USER, through X11Cover.)
void X11Backend::update_top_levels(const std::vector<TopLevel>& windows) {
    if (m_mode == Presentation::desktop) {
        sync_desktop(windows);
        return;
    }
    Surface* current = m_mode == Presentation::saver ? cover_surface() : hosted_surface();
    for (const TopLevel& w : windows) {
        if (!w.visible) continue;
        if (current) current->hwnd = w.window;
        else if (m_mode != Presentation::saver) start_hosted(w);
        else if (!m_grab_failed) start_cover(w);
        return;
    }
    if (current) destroy(*current);
}

void X11Backend::start_cover(const TopLevel& w) {
    std::string error;
    if (raise_cover(error)) {
        cover_surface()->hwnd = w.window;
        return;
    }
    m_grab_failed = true;
    std::fprintf(stderr, "tolvane: %s\n", error.c_str());
    Event quit;
    quit.type = Event::Type::quit;
    quit.exit_code = kGrabFailedStatus;
    push(quit);
}

void X11Backend::permit_end() {
    if (m_mode == Presentation::guarded && m_link) m_link->permit_end(now());
}

void X11Backend::start_hosted(const TopLevel& w) {
    Surface s;
    s.hwnd = w.window;
    s.kind = Surface::Kind::hosted;
    s.xid = m_hosted;
    s.rect = Rect::from_size(0, 0, m_size.width, m_size.height);
    // The guard's cover is black whenever one of its savers starts (it
    // clears it before a new one): the saver's first erase, a fill of the
    // whole screen that costs the server a pass over all of it, would
    // change nothing. XScreenSaver's window may hold anything.
    s.black = m_mode == Presentation::guarded;
    m_surfaces.push_back(s);
    // The guard's cover shows the cursor this saver chose.
    if (m_mode == Presentation::guarded && m_link) m_link->show_cursor(!m_cursor_hidden, now());
}

bool X11Backend::raise_cover(std::string& error) {
    Surface s;
    int event_base = 0, error_base = 0, major = 0, minor = 3;
    const bool composite = XCompositeQueryExtension(m_display, &event_base, &error_base) &&
                           XCompositeQueryVersion(m_display, &major, &minor) && (major > 0 || minor >= 3);
    // The obscurers come first: xcompmgr stacks the overlay window as it
    // first hears of it, and would paint an obscurer made later over it.
    for (int i = 0; i < ScreenCount(m_display); ++i) {
        const Window root = RootWindow(m_display, i);
        m_obscurers.push_back(composite ? create_cover(i, root, false) : None);
    }
    for (int i = 0; i < ScreenCount(m_display); ++i)
        m_cover_parents.push_back(composite ? XCompositeGetOverlayWindow(m_display, RootWindow(m_display, i))
                                            : RootWindow(m_display, i));
    s.kind = Surface::Kind::saver;
    s.black = true;
    s.xid = create_cover(DefaultScreen(m_display), m_cover_parents[DefaultScreen(m_display)], true);
    for (int i = 0; i < ScreenCount(m_display); ++i)
        if (i != DefaultScreen(m_display)) m_other_covers.push_back(create_cover(i, m_cover_parents[i], false));
    // Windows mapped later by other clients would cover the saver: raise it
    // again whenever one appears, and follow the root through monitor changes.
    XSelectInput(m_display, m_root, SubstructureNotifyMask);
    if (m_randr_event_base >= 0) XRRSelectInput(m_display, m_root, RRScreenChangeNotifyMask);
    XSync(m_display, False);
    s.rect = Rect::from_size(0, 0, m_size.width, m_size.height);
    m_surfaces.push_back(s);

    // The backend cannot tell whether the password is on, so it always
    // insists on the keyboard: a saver that cannot see the keyboard cannot be
    // ended by it either.
    std::string why;
    Grab held = grab("keyboard", s.xid, true, why);
    if (held == Grab::held) held = grab("pointer", s.xid, false, why);
    if (held == Grab::held) {
        restore_covers();
        return true;
    }
    destroy(*cover_surface());
    error = held == Grab::refused ? why : "a signal came while the grabs were tried";
    return false;
}

Window X11Backend::create_cover(int screen, Window parent, bool main) {
    Window root = RootWindow(m_display, screen);
    XWindowAttributes r{};
    if (!XGetWindowAttributes(m_display, root, &r)) {
        r.width = DisplayWidth(m_display, screen);
        r.height = DisplayHeight(m_display, screen);
        std::fprintf(stderr, "tolvane: cannot read the root window's size; covering %dx%d as at the start\n",
                     r.width, r.height);
    }
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(m_display, screen);
    a.event_mask = kCoverEvents;
    a.cursor = chosen_cursor();
    // Only the saver's cover has the saver's visual: the other screens' covers
    // and the obscurers only need to be black.
    Window w = XCreateWindow(m_display, parent, 0, 0, r.width, r.height, 0,
                             main ? m_depth : CopyFromParent, InputOutput, main ? m_visual : CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask | CWCursor, &a);
    XClassHint hint{const_cast<char*>("tolvane"), const_cast<char*>("Tolvane")};
    XSetClassHint(m_display, w, &hint);
    XMapRaised(m_display, w);
    return w;
}

bool X11Backend::is_cover(Window xid) const {
    for (const Surface& s : m_surfaces)
        if (s.kind == Surface::Kind::saver && s.xid == xid) return true;
    for (Window w : m_other_covers)
        if (w == xid) return true;
    for (Window w : m_obscurers)
        if (w != None && w == xid) return true;
    return false;
}

void X11Backend::restore_covers() {
    Surface* s = cover_surface();
    if (!s) return;
    XWindowAttributes root{};
    if (!XGetWindowAttributes(m_display, m_root, &root)) return;
    screen_changed({root.width, root.height});
    s->rect = Rect::from_size(0, 0, m_size.width, m_size.height);
    int other = 0;
    for (int i = 0; i < ScreenCount(m_display); ++i) {
        const bool put_under = m_obscurers[i] != None && restore_cover(m_obscurers[i], i, RootWindow(m_display, i));
        Window& cover = i == DefaultScreen(m_display) ? s->xid : m_other_covers[other++];
        restore_cover(cover, i, m_cover_parents[i]);
        // xcompmgr shows the overlay window as what the screen holds there,
        // so what it painted of a window over the obscurer stays until it is
        // drawn over: the cover is cleared, and the saver shows it again.
        if (put_under) XClearArea(m_display, cover, 0, 0, 0, 0, True);
    }
    hold_input();
}

xcb_connection_t* X11Backend::xcb() {
    m_readable = true;
    return XGetXCBConnection(m_display);
}

// Taking a grab we hold again changes nothing; one that was broken
// (XF86Ungrab) comes back here, and one another client took comes back at
// the first check after it lets go. Through XCB the three requests go out
// together and the guard does not wait for the answers: it would wake
// once for each of them.
void X11Backend::hold_input() {
    Surface* s = cover_surface();
    if (!s) return;
    xcb_connection_t* c = xcb();
    xcb_discard_reply(c, request_keyboard_grab(c, s->xid).sequence);
    xcb_discard_reply(c, request_pointer_grab(c, s->xid, chosen_cursor()).sequence);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, s->xid, XCB_CURRENT_TIME);
    xcb_flush(c);
}

// The screen's size is asked of the server, never taken from an event, as
// any client can send events. A cover made anew is a new window for
// whoever draws into it.
bool X11Backend::restore_cover(Window& cover, int screen, Window parent) {
    bool put_under = false;
    ErrorTrap trap(m_display);
    XWindowAttributes root{}, a{};
    if (!XGetWindowAttributes(m_display, RootWindow(m_display, screen), &root)) return false;
    if (!XGetWindowAttributes(m_display, cover, &a) || trap.failed()) {
        cover = create_cover(screen, parent, cover == cover_surface()->xid);
        return false;
    }
    Window root_return = None, current_parent = None, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(m_display, cover, &root_return, &current_parent, &children, &count) && children) {
        // Windows other clients made inside the cover would show over it.
        for (unsigned i = 0; i < count; ++i) XDestroyWindow(m_display, children[i]);
        XFree(children);
    }
    if (current_parent != parent) XReparentWindow(m_display, cover, parent, 0, 0);
    if (a.x != 0 || a.y != 0 || a.width != root.width || a.height != root.height || a.border_width != 0) {
        XSetWindowBorderWidth(m_display, cover, 0);
        XMoveResizeWindow(m_display, cover, 0, 0, root.width, root.height);
    }
    if (a.map_state == IsUnmapped || current_parent != parent) XMapWindow(m_display, cover);
    XDeleteProperty(m_display, cover, m_opacity);
    // Raised only when something is above it: a raise of the top window
    // would still be reported, and answered, without end. An obscurer stays
    // put and what came over it goes under it instead: xcompmgr would stack
    // a raised obscurer over the overlay window, and paint black over the
    // cover from then on.
    children = nullptr;
    count = 0;
    if (XQueryTree(m_display, parent, &root_return, &current_parent, &children, &count)) {
        unsigned at = count;
        for (unsigned i = 0; i < count; ++i)
            if (children[i] == cover) at = i;
        if (cover != m_obscurers[screen] || at == count) {
            if (count == 0 || children[count - 1] != cover) XRaiseWindow(m_display, cover);
        } else {
            XWindowChanges below{};
            below.sibling = cover;
            below.stack_mode = Below;
            for (unsigned i = at + 1; i < count; ++i)
                XConfigureWindow(m_display, children[i], CWSibling | CWStackMode, &below);
            put_under = at + 1 < count;
        }
        if (children) XFree(children);
    }
    return put_under;
}

// The server's word about a cover, or about a window mapped over it: true
// when the event was about the cover's defence and is spent.
bool X11Backend::cover_event(const XEvent& e) {
    if (!cover_surface()) return false;
    switch (e.type) {
        case CreateNotify:
            if (!is_cover(e.xcreatewindow.parent)) return false;
            XDestroyWindow(m_display, e.xcreatewindow.window);
            XFlush(m_display);
            return true;
        case MapNotify:
            // Another window came up, over the root or inside a cover.
            if (is_cover(e.xmap.window)) return true;
            m_restore_due = true;
            return true;
        case UnmapNotify:
        case DestroyNotify:
        case ReparentNotify:
        case ConfigureNotify:
        case CirculateNotify:
        case GravityNotify:
            m_restore_due = true;
            return true;
        case VisibilityNotify:
            // A window raised over the overlay window itself: the server
            // keeps no window above it for us, and does not list it among
            // the root's children, so this is the only word of it.
            if (e.xvisibility.state != VisibilityUnobscured) {
                for (Window parent : m_cover_parents)
                    if (parent != m_root) XRaiseWindow(m_display, parent);
                m_restore_due = true;
            }
            return true;
        case FocusOut:
            // The grabs broken by the server (XF86Ungrab), taken by another
            // client after that, or the focus taken away: all come back with
            // the covers, which may be what lost them (an unmap reported in
            // the same batch: the focus cannot go to a cover not yet mapped).
            if (e.xfocus.detail == NotifyInferior) return true;
            m_restore_due = true;
            if (e.xfocus.mode == NotifyUngrab) std::fprintf(stderr, "tolvane: the server broke the grabs; took them back\n");
            return true;
        case FocusIn:
            // Another client's grab let go: the focus comes back to us.
            if (e.xfocus.mode == NotifyUngrab) m_restore_due = true;
            return true;
        case PropertyNotify:
            if (e.xproperty.atom == m_opacity && e.xproperty.state == PropertyNewValue) {
                XDeleteProperty(m_display, e.xproperty.window, m_opacity);
                XFlush(m_display);
            }
            return true;
        default:
            if (m_randr_event_base >= 0 && e.type == m_randr_event_base + RRScreenChangeNotify) {
                XRRUpdateConfiguration(const_cast<XEvent*>(&e));
                restore_covers();
                return true;
            }
            return false;
    }
}

void X11Backend::clear_cover() {
    if (Surface* s = cover_surface()) XClearWindow(m_display, s->xid);
    XFlush(m_display);
}

X11Backend::Grab X11Backend::grab(const char* what, Window win, bool keyboard, std::string& why) {
    xcb_connection_t* c = xcb();
    for (int attempt = 1;; ++attempt) {
        const int status =
            keyboard ? status_of(xcb_grab_keyboard_reply(c, request_keyboard_grab(c, win), nullptr))
                     : status_of(xcb_grab_pointer_reply(
                           c, request_pointer_grab(c, win, chosen_cursor()), nullptr));
        if (status == GrabSuccess) return Grab::held;
        if (attempt == kGrabAttempts) {
            why = std::string("cannot grab the ") + what + " (" + grab_status_text(status) +
                  "), so the saver does not start";
            return Grab::refused;
        }
        // A signal ends the wait: the run is over anyway.
        if (signal_arrives_within(kGrabRetryMs)) return Grab::interrupted;
    }
}

}  // namespace platform::x11
