// The X11 backend's output: showing the changed parts of our screen in each
// of our windows, and the pointer (warps and the hidden cursor).
#include "backend/x11/x11_backend.h"
#include "gdi/framebuffer.h"

namespace platform::x11 {

void X11Backend::present(const Framebuffer& screen, const Damage& damage) {
    for (Surface& s : m_surfaces) m_sender->show(s.xid, m_gc, screen, damage, s.rect, s.black);
    flush();
}

// No round trip: a tick's frame costs one write and no wait for the server,
// so the process sleeps only until the next tick; a server that falls behind
// holds the next frame back through the socket.
void X11Backend::flush() {
    XFlush(m_display);
    caught_up();
}

void X11Backend::set_cursor_pos(Point p) {
    XWarpPointer(m_display, None, m_root, 0, 0, 0, 0, p.x, p.y);
    m_cursor = p;
    // Under the guard the warp comes back as the guard's record instead.
    if (m_mode == Presentation::guarded) m_warped = p;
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
    const Cursor cursor = chosen_cursor();
    for (const Surface& s : m_surfaces) {
        if (s.kind != Surface::Kind::hosted) XDefineCursor(m_display, s.xid, cursor);
        if (s.kind == Surface::Kind::saver) XChangeActivePointerGrab(m_display, kCoverPointerEvents, cursor, CurrentTime);
        // The guard holds the pointer: it shows the cursor this saver chooses.
        if (s.kind == Surface::Kind::hosted && m_mode == Presentation::guarded && m_link) m_link->show_cursor(visible, now());
    }
    XFlush(m_display);
}

}  // namespace platform::x11
