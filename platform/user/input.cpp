// Input: the backend's events become key and mouse messages for the focus,
// capture or pointed-at window, and the key state follows them. A caption
// drag and the keyboard move of SC_MOVE are handled here as they happen.
#include <cstdlib>

#include "backend/backend.h"
#include "gdi/framebuffer.h"
#include "user/input.h"

#include <deque>

#include "user/cursor.h"
#include "user/focus.h"
#include "user/nonclient.h"
#include "user/paint.h"
#include "user/queue.h"

namespace platform::user {

namespace {
using backend::Event;

constexpr DWORD kDoubleClickTime = 500;
constexpr int kKeyboardMoveStep = 8;

// Input in progress.
struct Input {
    BYTE keys[256] = {};  // bit 0x80: down
    BYTE key_chars[256] = {};  // the character each key's last press typed
    struct DoubleClick {
        HWND hwnd = 0;
        UINT message = 0;
        DWORD time = 0;
        Point pos;
    } last_click;
    struct Drag {
        HWND hwnd = 0;
        Point offset;  // from the window's corner to the pointer
    } drag;
    struct KeyboardMove {
        HWND hwnd = 0;
        Rect original;
    } keyboard_move;
    std::deque<Event> synthetic;  // mouse moves made by SetCursorPos
    HWND cursor_window = 0;  // the window that last set the cursor
};

Input& state() {
    static Input i;
    return i;
}

bool down(int vk) { return (state().keys[vk] & 0x80) != 0; }

WPARAM mouse_flags() {
    WPARAM f = 0;
    if (down(VK_LBUTTON)) f |= MK_LBUTTON;
    if (down(VK_RBUTTON)) f |= MK_RBUTTON;
    if (down(VK_MBUTTON)) f |= MK_MBUTTON;
    if (down(VK_SHIFT)) f |= MK_SHIFT;
    if (down(VK_CONTROL)) f |= MK_CONTROL;
    return f;
}

int button_vk(backend::Button b) {
    switch (b) {
    case backend::Button::left: return VK_LBUTTON;
    case backend::Button::right: return VK_RBUTTON;
    case backend::Button::middle: return VK_MBUTTON;
    }
    return VK_LBUTTON;
}

// WM_LBUTTONDOWN, WM_RBUTTONDOWN or WM_MBUTTONDOWN; up and double click follow.
UINT button_down_message(backend::Button b) {
    switch (b) {
    case backend::Button::left: return WM_LBUTTONDOWN;
    case backend::Button::right: return WM_RBUTTONDOWN;
    case backend::Button::middle: return WM_MBUTTONDOWN;
    }
    return WM_LBUTTONDOWN;
}

LPARAM point_lparam(Point p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// The window the pointer's input goes to, and where on it; null when the
// input is dropped (over no window, or over a disabled one).
struct Target {
    Window* window = nullptr;
    int hit = HTNOWHERE;
};

Target mouse_target(Point p) {
    if (Window* c = find_window(capture_window())) return {c, HTCLIENT};
    Window* w = window_at(p);
    while (w) {
        if (!is_enabled(w) || !is_enabled(top_level_of(w))) return {};
        HWND hwnd = w->hwnd();
        int hit = static_cast<INT16>(send(w, WM_NCHITTEST, 0, point_lparam(p)));
        if (!find_window(hwnd)) return {};
        if (hit != HTTRANSPARENT) return {w, hit};
        w = w->is_child() ? w->parent : nullptr;
    }
    return {};
}

void set_cursor_for(const Target& t, UINT mouse_message) {
    state().cursor_window = t.window->hwnd();
    send(t.window, WM_SETCURSOR, t.window->hwnd(), MAKELPARAM(static_cast<WORD>(t.hit), mouse_message));
}

void post_mouse(const Target& t, UINT client_message, UINT nc_message, Point p) {
    if (t.hit == HTCLIENT) {
        Rect c = client_rect_screen(t.window);
        post_input(t.window->hwnd(), client_message, mouse_flags(), point_lparam({p.x - c.left, p.y - c.top}));
    } else if (nc_message) {
        post_input(t.window->hwnd(), nc_message, static_cast<WPARAM>(t.hit), point_lparam(p));
    }
}

void mouse_move(Point p) {
    Input& s = state();
    set_cursor_position(p);
    if (Window* w = find_window(s.drag.hwnd)) {
        SetWindowPos(w->hwnd(), 0, p.x - s.drag.offset.x, p.y - s.drag.offset.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    Target t = mouse_target(p);
    if (!t.window) return;
    HWND hwnd = t.window->hwnd();
    set_cursor_for(t, WM_MOUSEMOVE);
    if (find_window(hwnd)) post_mouse(t, WM_MOUSEMOVE, WM_NCMOUSEMOVE, p);
}

// A second press counts as a double click within the double-click time and
// within a rectangle of SM_CXDOUBLECLK x SM_CYDOUBLECLK centred on the first.
bool is_double_click(Window* w, UINT message, Point p) {
    const auto& last = state().last_click;
    if (!(w->cls->style & CS_DBLCLKS) || last.hwnd != w->hwnd() || last.message != message) return false;
    if (static_cast<DWORD>(now()) - last.time > kDoubleClickTime) return false;
    return std::abs(p.x - last.pos.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
           std::abs(p.y - last.pos.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

void button_down(backend::Button b, Point p) {
    Input& s = state();
    s.keys[button_vk(b)] |= 0x80;
    Target t = mouse_target(p);
    if (!t.window) return;
    HWND hwnd = t.window->hwnd();
    Window* top = top_level_of(t.window);
    if (!capture_window() && top->hwnd() != active_window()) {
        activate(top, WA_CLICKACTIVE);
        if (!find_window(hwnd)) return;
    }
    UINT message = button_down_message(b);
    set_cursor_for(t, message);
    if (!find_window(hwnd)) return;
    UINT nc_message = b == backend::Button::left ? WM_NCLBUTTONDOWN : 0;
    UINT kind = t.hit == HTCLIENT ? message : nc_message;
    if (!kind) return;
    if (is_double_click(t.window, kind, p)) {
        s.last_click = {};
        post_mouse(t, message + 2, nc_message ? nc_message + 2 : 0, p);
        return;
    }
    s.last_click = {hwnd, kind, static_cast<DWORD>(now()), p};
    post_mouse(t, message, nc_message, p);
}

void button_up(backend::Button b, Point p) {
    state().keys[button_vk(b)] &= ~0x80;
    if (state().drag.hwnd && b == backend::Button::left) {
        state().drag = {};
        return;
    }
    Target t = mouse_target(p);
    if (!t.window) return;
    post_mouse(t, button_down_message(b) + 1, b == backend::Button::left ? WM_NCLBUTTONUP : 0, p);
}

// Repeat count 1, the character where the original has the scan code, the
// previous state in bit 30 and the release in bit 31.
LPARAM key_lparam(BYTE ch, bool previous, bool up) {
    LPARAM lp = 1 | (static_cast<LPARAM>(ch) << 16);
    if (previous) lp |= 1L << 30;
    if (up) lp |= static_cast<LPARAM>(0x80000000u);
    return lp;
}

bool keyboard_move_key(BYTE vk) {
    auto& move = state().keyboard_move;
    Window* w = find_window(move.hwnd);
    if (!w) {
        move = {};
        return false;
    }
    int dx = 0, dy = 0;
    switch (vk) {
    case VK_LEFT: dx = -kKeyboardMoveStep; break;
    case VK_RIGHT: dx = kKeyboardMoveStep; break;
    case VK_UP: dy = -kKeyboardMoveStep; break;
    case VK_DOWN: dy = kKeyboardMoveStep; break;
    case VK_RETURN: move = {}; return true;
    case VK_ESCAPE:
        SetWindowPos(w->hwnd(), 0, move.original.left, move.original.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        move = {};
        return true;
    default: return true;  // every other key is swallowed while moving
    }
    SetWindowPos(w->hwnd(), 0, w->rect.left + dx, w->rect.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// Keys go to the focus window; with no focus, to the active window as
// system keys.
void key(BYTE vk, BYTE ch, bool repeat, bool up) {
    Input& s = state();
    bool alt_before = down(VK_MENU);
    if (up) {
        s.keys[vk] &= ~0x80;
    } else {
        if (!repeat) s.keys[vk] ^= 0x01;  // the toggle state
        s.keys[vk] |= 0x80;
        state().key_chars[vk] = ch;
    }
    if (!up && s.keyboard_move.hwnd && keyboard_move_key(vk)) return;
    if (!up && vk == VK_ESCAPE && down(VK_CONTROL) && !down(VK_MENU)) {
        if (active_window()) PostMessage(active_window(), WM_SYSCOMMAND, SC_TASKLIST, 0);
        return;
    }
    Window* target = find_window(focus_window());
    bool no_focus = target == nullptr;
    if (no_focus) target = find_window(active_window());
    if (!target || !is_enabled(target) || !is_enabled(top_level_of(target))) return;
    bool alt = up ? alt_before : down(VK_MENU);
    bool sys = alt || vk == VK_F10 || no_focus;
    LPARAM lp = key_lparam(up ? state().key_chars[vk] : ch, up || repeat, up);
    if (alt) lp |= 1L << 29;
    UINT message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    post_input(target->hwnd(), message, vk, lp);
}

Window* program_top_window() {
    if (Window* a = find_window(active_window())) return a;
    for (Window* t : top_levels())
        if (t->style & WS_VISIBLE) return t;
    return nullptr;
}
}  // namespace

void cursor_moved_by_program() {
    Event e;
    e.type = Event::Type::mouse_move;
    e.pos = cursor_position();
    state().synthetic.push_back(e);
}

bool handle_synthetic_input() {
    auto& synthetic = state().synthetic;
    if (synthetic.empty()) return false;
    Event e = synthetic.front();
    synthetic.pop_front();
    handle_event(e);
    return true;
}

// A window that appears under a still pointer sets its cursor at once, as
// one that the pointer enters does: the saver hides it before any movement.
void refresh_cursor() {
    Input& s = state();
    if (s.drag.hwnd || capture_window()) return;
    Target t = mouse_target(cursor_position());
    if (t.window && t.window->hwnd() != state().cursor_window) set_cursor_for(t, WM_MOUSEMOVE);
}

void start_keyboard_move(Window* w) { state().keyboard_move = {w->hwnd(), w->rect}; }

void track_caption_drag(Window* w, Point press) {
    state().drag = {w->hwnd(), {press.x - w->rect.left, press.y - w->rect.top}};
}

void forget_input_of(HWND hwnd) {
    if (state().last_click.hwnd == hwnd) state().last_click = {};
}

void reset_input() { state() = Input{}; }

void handle_event(const Event& e) {
    switch (e.type) {
    case Event::Type::mouse_move: mouse_move(e.pos); break;
    case Event::Type::button_down:
        if (e.pos != cursor_position()) mouse_move(e.pos);
        button_down(e.button, e.pos);
        break;
    case Event::Type::button_up:
        if (e.pos != cursor_position()) mouse_move(e.pos);
        button_up(e.button, e.pos);
        break;
    case Event::Type::key_down: key(e.vk, e.ch, e.repeat, false); break;
    case Event::Type::key_up: key(e.vk, 0, true, true); break;
    case Event::Type::activate: app_activated(true); break;
    case Event::Type::deactivate: app_activated(false); break;
    case Event::Type::close: {
        Window* w = e.window ? find_window(e.window) : program_top_window();
        if (w) PostMessage(top_level_of(w)->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    case Event::Type::moved:
        if (Window* w = find_window(e.window); w && !w->is_child())
            SetWindowPos(w->hwnd(), 0, e.pos.x, e.pos.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case Event::Type::expose:
        if (backend::has_current()) backend::current().present(screen(), screen().as_shown(Region(e.rect)));
        break;
    case Event::Type::resized: screen_resized({e.rect.width(), e.rect.height()}); break;
    case Event::Type::quit:
        // A signal ends the run at once, as killing a task did: the backend
        // lets go of the display first, the saver code gets no say.
        backend::set_current(nullptr);
        std::exit(e.exit_code);
    }
}

}  // namespace platform::user

using namespace platform::user;

int WINAPI GetKeyState(int vkey) {
    if (vkey < 0 || vkey > 255) return 0;
    BYTE k = state().keys[vkey];
    return static_cast<INT16>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

int WINAPI GetAsyncKeyState(int vkey) {
    if (vkey < 0 || vkey > 255) return 0;
    return (state().keys[vkey] & 0x80) ? static_cast<INT16>(0x8000) : 0;
}
