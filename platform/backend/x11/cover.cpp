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
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>

#include "backend/x11/cover_action.h"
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
        for (int i = 0; i < static_cast<int>(m_overlays.size()); ++i)
            if (m_overlays[i] != None) XCompositeReleaseOverlayWindow(m_display, RootWindow(m_display, i));
        m_overlays.clear();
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
    // The backend cannot tell whether the password is on, so it always
    // insists on the keyboard: a saver that cannot see the keyboard cannot be
    // ended by it either. The grabs are on the root window, which no client
    // can unmap: a cover unmapped, or an overlay window with it, breaks no
    // grab (the server drops the grabs of a window that stops being viewable).
    // They come first, before any window: a guard that connects again after
    // its connection was killed holds the keys again a round trip later.
    std::string why;
    Grab held = grab("keyboard", m_root, true, why);
    if (held == Grab::held) held = grab("pointer", m_root, false, why);
    if (held != Grab::held) {
        XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
        error = held == Grab::refused ? why : "a signal came while the grabs were tried";
        return false;
    }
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
    for (int i = 0; i < ScreenCount(m_display); ++i) {
        m_overlays.push_back(composite ? XCompositeGetOverlayWindow(m_display, RootWindow(m_display, i)) : None);
        m_cover_parents.push_back(composite ? m_overlays.back() : RootWindow(m_display, i));
    }
    s.kind = Surface::Kind::saver;
    s.black = true;
    s.xid = create_cover(DefaultScreen(m_display), m_cover_parents[DefaultScreen(m_display)], true);
    for (int i = 0; i < ScreenCount(m_display); ++i)
        if (i != DefaultScreen(m_display)) m_other_covers.push_back(create_cover(i, m_cover_parents[i], false));
    // Windows mapped later by other clients would cover the saver: raise it
    // again whenever one appears, and follow the root through monitor changes.
    XSelectInput(m_display, m_root, SubstructureNotifyMask);
    if (m_randr_event_base >= 0) XRRSelectInput(m_display, m_root, RRScreenChangeNotifyMask);
    watch_the_chain(s.xid);
    XSync(m_display, False);
    s.rect = Rect::from_size(0, 0, m_size.width, m_size.height);
    m_surfaces.push_back(s);

    restore_covers();
    return true;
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
        mend_overlay(i);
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
    xcb_discard_reply(c, request_keyboard_grab(c, m_root).sequence);
    xcb_discard_reply(c, request_pointer_grab(c, m_root, chosen_cursor()).sequence);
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
    CoverChain chain;
    chain.covers = m_other_covers;
    chain.covers.push_back(cover_surface()->xid);
    for (Window w : m_obscurers) chain.covers.push_back(w);
    for (size_t i = 0; i < m_overlays.size(); ++i)
        if (m_cover_parents[i] == m_overlays[i]) chain.overlays.push_back(m_overlays[i]);
    chain.opacity = m_opacity;
    chain.mark = m_mark;
    chain.shape_event_base = m_shape_event_base;
    chain.randr_event_base = m_randr_event_base;
    switch (cover_action(e, chain)) {
        case CoverAction::not_ours: return false;
        case CoverAction::none: return true;
        case CoverAction::destroy_window:
            XDestroyWindow(m_display, e.xcreatewindow.window);
            XFlush(m_display);
            return true;
        case CoverAction::report_ungrab:
            std::fprintf(stderr, "tolvane: the server broke the grabs; took them back\n");
            m_restore_due = true;
            return true;
        case CoverAction::raise_overlays:
            for (Window overlay : chain.overlays) XRaiseWindow(m_display, overlay);
            m_restore_due = true;
            return true;
        case CoverAction::restore: m_restore_due = true; return true;
        case CoverAction::take_mark_again:
            std::fprintf(stderr, "tolvane: another client took the display's mark; took it back\n");
            take_mark();
            return true;
        case CoverAction::unshape: {
            const XShapeEvent& shape = reinterpret_cast<const XShapeEvent&>(e);
            unshape(shape.window, shape.kind);
            return true;
        }
        case CoverAction::delete_opacity:
            XDeleteProperty(m_display, e.xproperty.window, m_opacity);
            XFlush(m_display);
            return true;
        case CoverAction::screen_changed:
            XRRUpdateConfiguration(const_cast<XEvent*>(&e));
            restore_covers();
            return true;
    }
    return false;
}

// Every window the cover depends on tells of its changes: the covers and
// obscurers of their own (kCoverEvents), the overlay windows of their map
// state and place, and all of them of their shapes.
void X11Backend::watch_the_chain(Window main_cover) {
    std::vector<Window> chain = m_other_covers;
    chain.push_back(main_cover);
    for (Window w : m_obscurers)
        if (w != None) chain.push_back(w);
    for (Window w : m_overlays)
        if (w != None) {
            chain.push_back(w);
            XSelectInput(m_display, w, StructureNotifyMask);
            // A shape set before the lock began counts as one set during it.
            unshape(w, ShapeBounding);
        }
    if (m_shape_event_base < 0) return;
    for (Window w : chain) XShapeSelectInput(m_display, w, ShapeNotifyMask);
}

bool X11Backend::is_overlay(Window xid) const {
    for (Window w : m_overlays)
        if (w != None && w == xid) return true;
    return false;
}

// A window of the chain given a shape: the shape goes, and the covers, the
// grabs and the focus are checked again. The overlay window's input shape
// is the compositor's to set; its bounding shape is what shows the screen.
void X11Backend::unshape(Window xid, int kind) {
    if (m_shape_event_base < 0) return;
    const bool overlay = is_overlay(xid);
    if (!overlay && !is_cover(xid)) return;
    if (overlay && kind == ShapeInput) return;
    ErrorTrap trap(m_display);
    XShapeCombineMask(m_display, xid, kind, 0, 0, None, ShapeSet);
    if (!trap.failed()) m_restore_due = true;
}

// The overlay window of `screen` mapped and over the whole root, as the
// server made it. One the server will not map again leaves its cover on
// the root window, over every other window there, from then on: the screen
// stays black and the grabs (on the root) held.
void X11Backend::mend_overlay(int screen) {
    const Window overlay = m_overlays[screen];
    if (overlay == None || m_cover_parents[screen] != overlay) return;
    ErrorTrap trap(m_display);
    XWindowAttributes a{}, root{};
    if (!XGetWindowAttributes(m_display, RootWindow(m_display, screen), &root)) return;
    const bool known = XGetWindowAttributes(m_display, overlay, &a) && !trap.failed();
    if (known && (a.x != 0 || a.y != 0 || a.width != root.width || a.height != root.height))
        XMoveResizeWindow(m_display, overlay, 0, 0, root.width, root.height);
    if (known && a.map_state == IsViewable) return;
    XMapWindow(m_display, overlay);
    if (XGetWindowAttributes(m_display, overlay, &a) && !trap.failed() && a.map_state == IsViewable) {
        std::fprintf(stderr, "tolvane: the Composite overlay window was unmapped; mapped it again\n");
        return;
    }
    std::fprintf(stderr,
                 "tolvane: the Composite overlay window of screen %d cannot be mapped again; its cover stands "
                 "on the root window from now on\n",
                 screen);
    m_cover_parents[screen] = RootWindow(m_display, screen);
}

void X11Backend::take_mark() {
    if (m_mark_atom == None) m_mark_atom = XInternAtom(m_display, "_TOLVANE_LOCK", False);
    if (m_mark == None) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        m_mark = XCreateWindow(m_display, m_root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &a);
    }
    XSetSelectionOwner(m_display, m_mark_atom, m_mark, CurrentTime);
    if (XGetSelectionOwner(m_display, m_mark_atom) != m_mark)
        std::fprintf(stderr, "tolvane: cannot mark the display as locked; a second copy will not see this one\n");
}

bool X11Backend::marked_by_another() {
    if (m_mark_atom == None) m_mark_atom = XInternAtom(m_display, "_TOLVANE_LOCK", False);
    const Window owner = XGetSelectionOwner(m_display, m_mark_atom);
    return owner != None && owner != m_mark;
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
        if (QuitSignals::arrives_within(kGrabRetryMs)) return Grab::interrupted;
    }
}

}  // namespace platform::x11
