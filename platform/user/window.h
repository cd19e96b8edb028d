// The window tree: each window's record, the desktop at its root, and
// walking, looking up and ordering windows. The tree is window.cpp's.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/handles.h"
#include "user/class.h"

namespace platform::user {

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

// A window's class data of type T: class_data gives what is there (nullptr
// for none, or one of another type), make_class_data makes it on first use.
template <class T>
T* class_data(HWND hwnd);
template <class T>
T* make_class_data(HWND hwnd);

// The root of the tree, covering the screen; null before USER starts.
Window* desktop();
// Drops every window, the desktop too, without messages (a new start).
void reset_window_tree();
// A new desktop over the screen as it is now, with no windows below it.
void make_desktop();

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
// The window the mouse is over: the top-level window under the point (even a
// disabled one), then its deepest visible, enabled, opaque child there.
Window* window_at(Point screen_pt);

// Geometry: where a window and its client area are on the screen.
Rect window_rect_screen(const Window* w);
Rect client_rect_screen(const Window* w);

// Z-order.
void bring_to_top(Window* w);
void notify_top_levels();  // tells the backend about the top-level windows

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
