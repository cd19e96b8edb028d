// The X11 backend's event translation: the server's events become our
// backend events (keys as virtual keys and Windows-1252 characters, pointer
// positions in screen coordinates), and the saver window follows the root.
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <cstdio>

#include "backend/x11/keyboard.h"
#include "backend/x11/x11_backend.h"

namespace platform::x11 {

void X11Backend::screen_changed(Size size) {
    if (size == m_size) return;
    m_size = size;
    Event e;
    e.type = Event::Type::resized;
    e.rect = Rect::from_size(0, 0, size.width, size.height);
    push(e);
}

void X11Backend::translate(XEvent& e) {
    // Any client may send any event to any window; a saver believes only
    // the server. (The window manager's own requests to close a desktop
    // window come this way, so those are read.)
    if (m_mode != Presentation::desktop && e.xany.send_event) return;
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        return;
    }
    if (cover_event(e)) return;
    Surface* s = find(e.xany.window);
    // The cover's grabs are on the root window: its input is the cover's.
    const bool input = e.type == KeyPress || e.type == KeyRelease || e.type == ButtonPress ||
                       e.type == ButtonRelease || e.type == MotionNotify;
    if (!s && input && e.xany.window == m_root) s = cover_surface();
    if (!s) return;
    Event out;
    switch (e.type) {
        case Expose:
            out.type = Event::Type::expose;
            out.rect = Rect::from_size(s->rect.left + e.xexpose.x, s->rect.top + e.xexpose.y, e.xexpose.width,
                                       e.xexpose.height);
            push(out);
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
                XWindowAttributes a{};
                if (!XGetWindowAttributes(m_display, s->xid, &a)) break;
                s->rect = Rect::from_size(0, 0, a.width, a.height);
                screen_changed({a.width, a.height});
            } else if (s->kind == Surface::Kind::desktop) {
                window_configured(*s);
            }
            break;
        case DestroyNotify:
            // XScreenSaver normally signals first; without its window the run
            // is over. A guard that lost its cover makes a new one and starts
            // its saver again: this one ends without the word that unlocks.
            if (s->kind == Surface::Kind::hosted) {
                if (m_mode == Presentation::guarded) std::fprintf(stderr, "tolvane: the guard's window is gone\n");
                m_surfaces.erase(m_surfaces.begin() + (s - m_surfaces.data()));
                m_hosted = None;
                out.type = Event::Type::quit;
                out.exit_code = m_mode == Presentation::guarded ? 1 : 0;
                push(out);
            }
            break;
        default:
            break;
    }
}

void X11Backend::translate_key(XKeyEvent& e, bool press) {
    const keys::Press meaning = x11::translate_key(e, m_keyboard);
    Event out;
    out.vk = meaning.vk;
    const unsigned code = e.keycode & 0xFF;
    if (press) {
        out.type = Event::Type::key_down;
        out.repeat = m_keys_down[code];
        out.ch = meaning.ch;
        m_keys_down[code] = true;
    } else {
        out.type = Event::Type::key_up;
        m_keys_down[code] = false;
    }
    push(out);
}

}  // namespace platform::x11
