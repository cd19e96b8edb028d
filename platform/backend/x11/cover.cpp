// The X11 backend's cover: in saver mode one override-redirect window over
// the whole root window with keyboard and pointer grabbed, or the window
// XScreenSaver hands us; and the bookkeeping of our windows ("surfaces").
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>

#include "backend/x11/x11_backend.h"

namespace platform::x11 {
namespace {

// Another client may hold a grab for a moment (a menu, a drag): try for
// three seconds before giving up.
constexpr int kGrabAttempts = 30;
constexpr int kGrabRetryMs = 100;
constexpr int kGrabFailedStatus = 3;

const char* grab_status_text(int status) {
    switch (status) {
        case AlreadyGrabbed: return "another program holds it";
        case GrabFrozen: return "it is frozen by another grab";
        case GrabNotViewable: return "the saver window is not viewable";
        case GrabInvalidTime: return "invalid time";
        default: return "unknown reason";
    }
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

// In saver and hosted mode the whole screen is one surface, shown while any
// of our top-level windows is; otherwise each one is a desktop window.
void X11Backend::update_top_levels(const std::vector<TopLevel>& windows) {
    if (m_mode == Presentation::desktop) {
        sync_desktop(windows);
        return;
    }
    for (const TopLevel& w : windows) {
        if (!w.visible) continue;
        if (Surface* current = saver_surface()) current->hwnd = w.window;
        else if (!m_grab_failed) start_saver(w);
        return;
    }
    if (Surface* s = saver_surface()) destroy(*s);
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
    if (!XGetWindowAttributes(m_display, m_root, &root)) {
        std::fprintf(stderr, "tolvane: cannot read the root window's size; covering %dx%d as at the start\n",
                     m_size.width, m_size.height);
        root.width = m_size.width;
        root.height = m_size.height;
    }
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | VisibilityChangeMask;
    a.cursor = m_cursor_hidden ? m_empty_cursor : None;
    s.kind = Surface::Kind::saver;
    s.black = true;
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

}  // namespace platform::x11
