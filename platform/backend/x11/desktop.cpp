// The X11 backend's desktop windows: in configuration mode each of our
// top-level windows is an ordinary window of the desktop showing its
// rectangle of our screen, managed (moved, focused, closed) by the window
// manager.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <optional>

#include "backend/x11/x11_backend.h"
#include "core/cp1252.h"

namespace platform::x11 {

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
    a.cursor = chosen_cursor();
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

}  // namespace platform::x11
