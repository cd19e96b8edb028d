// DefWindowProc: what a window does with the messages its procedure leaves.
#include <cstring>

#include "core/farptr.h"
#include "user/cursor.h"
#include "user/focus.h"
#include "user/input.h"
#include "user/nonclient.h"
#include "user/paint.h"
#include "user/queue.h"
#include "user/window.h"
#include "user/system.h"

namespace platform::user {

namespace {
// Turns the messages a window procedure passes on into their default effects, with DefWindowProc
// choosing the helper. Input goes through further messages rather than acting directly: Alt+F4
// arrives as WM_SYSKEYDOWN, becomes WM_SYSCOMMAND with SC_CLOSE, then WM_CLOSE, which destroys the
// window. Each of these is sent to the window, so its own procedure can step in at any stage. The
// title lives in the window's `text`, filled at WM_NCCREATE and then written and read by the text
// messages.
LRESULT erase_background(Window* w, HDC hdc) {
    HBRUSH brush = w->cls->background;
    // 0 tells the sender that the background was not erased.
    if (!brush || !hdc) return 0;
    RECT rc;
    GetClientRect(w->hwnd(), &rc);
    FillRect(hdc, &rc, brush);  // FillRect takes COLOR_x + 1 for a system colour too
    return 1;
}

LRESULT set_text(Window* w, LPARAM lp) {
    const char* text = static_cast<const char*>(far_pointer(lp));
    w->text = text ? text : "";
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; a plain nonzero test would also match a
    // window with just a border.
    if ((w->style & WS_CAPTION) == WS_CAPTION && is_visible(w)) paint_nonclient(w);
    return TRUE;
}

LRESULT get_text(Window* w, WPARAM size, LPARAM lp) {
    char* buffer = static_cast<char*>(far_pointer(lp));
    if (!buffer || size == 0) return 0;
    // `size` includes the terminator: "Hello" with size 3 stores "He" and returns 2.
    size_t n = std::min<size_t>(w->text.size(), size - 1);
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

// Alt+F4, Alt+Space and Alt+Escape become system commands of the top-level window.
LRESULT sys_key_down(Window* w, WPARAM vk) {
    // The key may come to a focused child, but the command is meant for the window that holds it.
    Window* top = top_level_of(w);
    HWND hwnd = top->hwnd();
    switch (vk) {
    case VK_F4:
        if (system_menu_allows(hwnd, SC_CLOSE)) SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case VK_SPACE: SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, ' '); break;
    case VK_ESCAPE:
        SendMessage(hwnd, WM_SYSCOMMAND, (GetKeyState(VK_SHIFT) < 0) ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
        break;
    }
    return 0;
}

LRESULT sys_command(Window* w, WPARAM command, LPARAM lp) {
    // The low four bits of a system command are not part of its code: 0xF012 is handled as
    // SC_MOVE, 0xF010.
    switch (command & 0xFFF0) {
    case SC_CLOSE: SendMessage(w->hwnd(), WM_CLOSE, 0, 0); break;
    case SC_KEYMENU:
        if (lp == ' ') track_system_menu(w->hwnd(), true);
        break;
    case SC_NEXTWINDOW: activate_neighbour(true); break;
    case SC_PREVWINDOW: activate_neighbour(false); break;
    case SC_MOVE: start_keyboard_move(w); break;
    }
    return 0;  // SC_TASKLIST and the rest: there is nothing to switch to
}

LRESULT nc_button_down(Window* w, WPARAM hit, LPARAM lp) {
    Window* top = top_level_of(w);
    // The signed casts keep screen positions left of or above the origin negative: 0xFFFB is -5,
    // not 65531.
    if (hit == HTCAPTION && top == w)
        track_caption_drag(w, {static_cast<INT16>(LOWORD(lp)), static_cast<INT16>(HIWORD(lp))});
    else if (hit == HTSYSMENU)
        track_system_menu(w->hwnd(), false);
    return 0;
}

// A child asks its parent first; the class cursor shows in the client area.
LRESULT set_cursor(Window* w, WPARAM wp, LPARAM lp) {
    // The parent's default handling does the same, so the question climbs to the outermost window
    // first, and a nonzero answer there stops the windows below from setting their own cursor.
    if (w->is_child() && send(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
    // FALSE leaves the shape alone and lets the child that asked go on to its own class cursor.
    if (static_cast<INT16>(LOWORD(lp)) == HTCLIENT && !w->cls->cursor) return FALSE;
    default_set_cursor(w, LOWORD(lp));
    return TRUE;
}
}  // namespace

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

LRESULT WINAPI DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w) return 0;
    switch (uMsg) {
    case WM_NCCREATE: {
        auto* cs = static_cast<const CREATESTRUCT*>(far_pointer(lParam));
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
        // A zero answer to WM_NCCREATE would make the window's creation fail.
        return TRUE;
    }
    case WM_NCHITTEST:
        return hit_test(w, {static_cast<INT16>(LOWORD(lParam)), static_cast<INT16>(HIWORD(lParam))});
    case WM_NCPAINT: draw_nonclient(w); return 0;
    case WM_NCACTIVATE:
        // Recorded for a hidden window too; only the painting waits for visibility.
        w->nc_active = wParam != 0;
        if (is_visible(w)) paint_nonclient(w);
        return TRUE;
    case WM_ACTIVATE:
        if (wParam != WA_INACTIVE) SetFocus(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Nothing is drawn, but the pair validates the update region; without it WM_PAINT would
        // keep coming.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return erase_background(w, wParam);
    case WM_SETTEXT: return set_text(w, lParam);
    case WM_GETTEXT: return get_text(w, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETCURSOR: return set_cursor(w, wParam, lParam);
    case WM_CLOSE:
        // Only closing a window directly under the desktop permits the end, and this comes first
        // because `w` may not outlive DestroyWindow.
        if (w->parent && w->parent->is_desktop() && backend::has_current()) backend::current().permit_end();
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 is set when Alt is down; WM_SYSKEYDOWN also comes without Alt when no window has
        // the focus.
        if (lParam & (1L << 29)) return sys_key_down(w, wParam);
        return 0;
    case WM_SYSCOMMAND: return sys_command(w, wParam, lParam);
    case WM_NCLBUTTONDOWN: return nc_button_down(w, wParam, lParam);
    }
    return 0;
}
