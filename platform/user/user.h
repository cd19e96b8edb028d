// The window manager's insides, shared by the files of USER: windows and
// classes, the queue with its timers, and the state of focus and input.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "core/geometry.h"
#include "core/handles.h"

namespace platform::user {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbWndExtra = 0;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
};

// What a window's class keeps for it (a control's state, a dialog's): held
// in the window's own record, as Windows keeps it in the extra bytes, and
// gone with the window.
struct ClassData {
    virtual ~ClassData() = default;
};

class Window : public OfKind<Kind::window> {
public:
    HWND hwnd() const { return handle(); }
    bool is_child() const { return (style & WS_CHILD) != 0; }
    bool is_desktop() const { return parent == nullptr; }

    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exstyle = 0;
    HINSTANCE instance = 0;
    WORD id = 0;                      // children: the control id
    Window* parent = nullptr;         // the desktop for top-level windows
    HWND owner = 0;                   // top-level windows only
    std::vector<Window*> children;    // z-order, the top first
    Rect rect;                        // the window rectangle, in the parent's client coordinates
    std::string text;
    std::vector<BYTE> extra;          // cbWndExtra bytes
    Region update;                    // screen coordinates, within the visible client area
    bool erase_pending = false;
    bool nc_active = false;           // the caption is drawn active
    bool destroying = false;
    std::unique_ptr<ClassData> class_data;
    HMENU system_menu = 0;            // its own copy of the system menu, once asked for
};

struct Timer {
    HWND hwnd;
    UINT id;
    uint64_t interval;
    TIMERPROC proc;
    uint64_t deadline;
};

// Everything USER holds for the process, in one place: start() makes a fresh
// one, and nothing of an earlier start survives it.
struct State {
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Class names and registered message names share one atom table, as on
    // Windows: both are numbered from 0xC000 by their place in it.
    std::vector<std::string> atoms;
    Window* desktop = nullptr;
    HWND active = 0;
    HWND focus = 0;
    HWND capture = 0;
    HWND last_active = 0;  // the active window when the program lost the desktop's focus
    bool app_active = true;
    HCURSOR cursor = 0;
    int cursor_count = 0;  // ShowCursor's display count
    Point cursor_pos;
    BYTE keys[256] = {};  // bit 0x80: down
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::optional<int> quit;
    DWORD message_time = 0;
    DWORD message_pos = 0;
    struct DoubleClick {
        HWND hwnd = 0;
        UINT message = 0;
        DWORD time = 0;
        Point pos;
    } last_click;
    // The screen DCs handed out and not yet released; each one's view of the
    // screen follows its window through every change of the window tree.
    struct ScreenDC {
        HDC hdc;
        HWND hwnd;
        bool whole_window;  // GetWindowDC: the frame too
        std::optional<Region> paint;  // BeginPaint: what may be painted, in the DC's coordinates
    };
    std::vector<ScreenDC> dcs;

    std::vector<Timer> timers;  // the order of service: the one served last goes to the back
    UINT last_windowless_timer = 0;
    std::vector<HOOKPROC> hooks;  // the message-filter chain, the newest last
    std::vector<WNDPROC> proc_tokens;  // GWL_WNDPROC's stand-ins for procedure pointers
    DLGPROC creating_dialog_proc = nullptr;  // DefDlgProc attaches it at WM_NCCREATE

    // Input in progress.
    struct Drag {
        HWND hwnd = 0;
        Point offset;  // from the window's corner to the pointer
    } drag;
    struct KeyboardMove {
        HWND hwnd = 0;
        Rect original;
    } keyboard_move;
    BYTE key_chars[256] = {};  // the character each key's last press typed
    std::deque<backend::Event> synthetic;  // mouse moves made by SetCursorPos
    HWND cursor_window = 0;  // the window that last set the cursor
};
State& state();

// A window's class data of type T: class_data gives what is there (nullptr
// for none, or one of another type), make_class_data makes it on first use.
template <class T>
T* class_data(HWND hwnd);
template <class T>
T* make_class_data(HWND hwnd);

// The atom of `name` (letter case ignored), added when `add`; 0 when it is
// not there or the table is full.
ATOM find_atom(const char* name, bool add);

// Looking up and walking windows. find_window gives the program's windows
// only: the desktop's handle is no window the program may move, show,
// destroy or send to; the few calls that take it (GetDC(0), GetWindow,
// GetWindowRect, ClientToScreen...) look it up themselves.
Window* find_window(HWND hwnd);
HWND handle_of(const Window* w);
bool is_visible(const Window* w);  // this window and every ancestor shown
bool is_enabled(const Window* w);
Window* top_level_of(Window* w);
std::vector<Window*> top_levels();  // z-order, the top first
std::vector<Window*> all_windows();  // every window below the desktop, parents before children, in z-order
// The first window below `parent` (none below none), in the order of
// all_windows, for which `pred` holds; a walk that lists nothing.
template <class Pred>
Window* find_below(const Window* parent, Pred&& pred) {
    if (!parent) return nullptr;
    for (Window* c : parent->children) {
        if (pred(c)) return c;
        if (Window* w = find_below(c, pred)) return w;
    }
    return nullptr;
}
void destroy_all_windows();  // drops every window without messages (a new start)
// The window the mouse is over: the top-level window under the point (even a
// disabled one), then its deepest visible, enabled, opaque child there.
Window* window_at(Point screen_pt);

// Geometry: the frame and caption around the client area.
Rect window_rect_screen(const Window* w);
Rect client_rect_screen(const Window* w);
Rect client_from_window(const Window* w, const Rect& window_rect);  // same coordinates as the input

// Z-order and exposure.
void bring_to_top(Window* w);
// Records what is visible before a change of the window tree; finish() then
// invalidates (with erase) every part that the change uncovered.
class ExposeTracker {
public:
    ExposeTracker();
    void repaint_whole(const Window* w) { m_whole.push_back(w); }
    void finish();

private:
    std::vector<std::pair<HWND, Region>> m_before;
    std::vector<const Window*> m_whole;
    Region m_desktop_before;
};
Region visible_region(const Window* w, bool client);  // screen coordinates
void invalidate(Window* w, const Region& screen_region, bool erase);
void paint_nonclient(Window* w);
void erase_desktop(const Region& screen_region);
// Erases what of the desktop's update region is visible.
void paint_desktop();
void notify_top_levels();  // tells the backend about the top-level windows
void release_window_dcs(HWND hwnd);
void update_screen_dcs();  // after the window tree changed: every DC's origin and clip again
void screen_resized(Size size);
void refresh_cursor();  // after the window tree changed under the pointer

// The class table.
std::shared_ptr<WindowClass> find_class(const char* name);

// Messages.
LRESULT send(Window* w, UINT msg, WPARAM wp, LPARAM lp);
void drop_messages_for(HWND hwnd);
void post_input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Timers.
// The earliest deadline of the timers a GetMessage with this filter takes,
// passed or not; nothing when there is none.
std::optional<uint64_t> next_timer_deadline(HWND filter, UINT first, UINT last);
// The due timer tick that matches the filter; removes it when `remove`.
bool take_timer(MSG& msg, HWND filter, UINT first, UINT last, bool remove);
TIMERPROC timer_proc(HWND hwnd, UINT id);
void kill_timers_of(HWND hwnd);
uint64_t now();

// Activation and focus.
bool activate(Window* w, WORD how);  // false when the old window refused
// `leaving` (the active window) is being hidden or destroyed: its owner, or
// else the topmost other window that can be, becomes active.
void activate_next_after(Window* leaving);
void window_disabled(Window* w);
void app_activated(bool active);
void focus_lost_with(Window* w);  // w and its children are going away or hidden
void activate_neighbour(bool next);

// Input from the backend.
void handle_event(const backend::Event& e);
void cursor_moved_by_program();  // queues the mouse move SetCursorPos makes
bool handle_synthetic_input();  // handles one such move; false when none waits
void start_keyboard_move(Window* w);  // SC_MOVE: arrows move the window, Enter ends, Escape undoes
void track_caption_drag(Window* w, Point press);

// Cursor.
void default_set_cursor(Window* w, WORD hit);
HCURSOR arrow_cursor();

// Non-client areas.
int hit_test(const Window* w, Point screen_pt);
bool has_frame(const Window* w);
void draw_nonclient(Window* w);  // DefWindowProc(WM_NCPAINT)

}  // namespace platform::user

namespace platform::user {

template <class T>
T* class_data(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w ? dynamic_cast<T*>(w->class_data.get()) : nullptr;
}

template <class T>
T* make_class_data(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w) return nullptr;
    if (!w->class_data) w->class_data = std::make_unique<T>();
    return dynamic_cast<T*>(w->class_data.get());
}

}  // namespace platform::user
