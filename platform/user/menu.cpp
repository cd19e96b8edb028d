// The system menu: each window's own copy (made on first use), greying its
// items, and the popup that tracks a choice in a modal loop of its own.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/handles.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/system.h"

namespace platform::user {

namespace {

// Holds the system menu's items for each window and runs the popup that offers them. A window has
// no copy until GetSystemMenu makes one; until then the defaults stand in and system_menu_allows
// permits everything. track_system_menu copies the items into a Tracking on its stack, which
// layout measures, paint_menu draws and menu_message changes until it is done or a window dies.
// The popup is then destroyed, and the choice goes to the owner as a posted WM_SYSCOMMAND.
struct MenuItem {
    UINT id;  // 0: a separator
    std::string text;
    std::string accelerator;
    UINT state = MF_ENABLED;  // MF_GRAYED, MF_DISABLED

    // A merely disabled item is refused like a greyed one, though paint_menu draws it in the
    // normal colour.
    bool selectable() const { return id && !(state & (MF_GRAYED | MF_DISABLED)); }
};

class Menu : public OfKind<Kind::menu> {
public:
    std::vector<MenuItem> items;
};

// Built afresh on each call, so greying an item in one window's copy does not reach another's.
std::vector<MenuItem> default_items() {
    return {{SC_MOVE, "&Move", ""}, {SC_CLOSE, "&Close", "Alt+F4"}, {0, "", ""},
            {SC_TASKLIST, "S&witch To...", "Ctrl+Esc"}};
}

Menu* menu_of(HMENU hmenu) { return handles().get<Menu>(hmenu); }

// Null means either no such window or one whose menu was never asked for; callers then fall back
// on the defaults.
Menu* copy_of(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w ? menu_of(w->system_menu) : nullptr;
}

// The popup while it is up: its items, where they lie, and the highlight.
struct Tracking {
    // A copy, so EnableMenuItem or a revert while the popup is up cannot disturb it.
    std::vector<MenuItem> items;
    // Runs parallel to items: rects[i] belongs to items[i], which paint_menu and item_at rely on.
    std::vector<Rect> rects;  // client coordinates; separators included
    int accel_x = 0;
    int highlight = -1;
    bool done = false;
    // Stays 0 when the menu is dismissed; no item that can be chosen has that id.
    UINT chosen = 0;
};

// The popup window's class data: the tracking it shows.
struct Popup : ClassData {
    // Points into the stack frame of track_system_menu, so the popup must not outlive that call.
    Tracking* tracking = nullptr;
};

constexpr int kTextMargin = 16;  // room for a check mark, as menus leave
constexpr int kAccelGap = 16;
constexpr int kSeparatorHeight = 8;

Size layout(Tracking& t) {
    int text_width = 0, accel_width = 0, y = 1;
    int line = measure_text("M", DT_SINGLELINE).height + 3;
    for (const MenuItem& item : t.items) {
        text_width = std::max(text_width, measure_text(item.text, DT_SINGLELINE).width);
        accel_width = std::max(accel_width, measure_text(item.accelerator, DT_SINGLELINE | DT_NOPREFIX).width);
    }
    // Text 80 wide and accelerators 50 wide give 16 + 80 + 16 + 50 + 8 + 2 = 172, with the
    // accelerators starting at 112.
    int width = kTextMargin + text_width + kAccelGap + accel_width + kTextMargin / 2 + 2;
    for (const MenuItem& item : t.items) {
        int h = item.id ? line : kSeparatorHeight;
        t.rects.push_back({1, y, width - 1, y + h});
        y += h;
    }
    t.accel_x = kTextMargin + text_width + kAccelGap;
    return {width, y + 1};
}

void paint_menu(HWND popup, const Tracking& t) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(popup, &ps);
    RECT client;
    GetClientRect(popup, &client);
    fill(hdc, from_api(client), COLOR_MENU);
    frame(hdc, from_api(client), COLOR_WINDOWFRAME);
    prepare_text(hdc, 0, true);
    for (size_t i = 0; i < t.items.size(); ++i) {
        const MenuItem& item = t.items[i];
        const Rect& r = t.rects[i];
        if (!item.id) {
            int mid = (r.top + r.bottom) / 2;
            fill(hdc, {r.left, mid, r.right, mid + 1}, COLOR_WINDOWFRAME);
            continue;
        }
        bool lit = static_cast<int>(i) == t.highlight;
        if (lit) fill(hdc, r, COLOR_HIGHLIGHT);
        // Grey wins over the highlight, so a greyed item under the bar still looks unavailable.
        int colour = item.state & MF_GRAYED ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
        SetTextColor(hdc, GetSysColor(colour));
        // The rectangle starts at 1, inside the frame; taking 1 off puts the text at kTextMargin
        // from the popup's edge, the origin accel_x is measured from.
        RECT rc = to_api({r.left + kTextMargin - 1, r.top, r.right, r.bottom});
        DrawText(hdc, item.text.c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER);
        rc.left = static_cast<INT16>(t.accel_x);
        DrawText(hdc, item.accelerator.c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    EndPaint(popup, &ps);
}

// A separator counts as a miss, like a point on the frame: both give -1.
int item_at(HWND popup, const Tracking& t, POINT screen_pt) {
    ScreenToClient(popup, &screen_pt);
    for (size_t i = 0; i < t.rects.size(); ++i)
        if (t.rects[i].contains({screen_pt.x, screen_pt.y})) return t.items[i].id ? static_cast<int>(i) : -1;
    return -1;
}

bool inside(HWND popup, POINT screen_pt) {
    RECT r;
    GetWindowRect(popup, &r);
    return PtInRect(&r, screen_pt) != 0;
}

// Without the early return, each mouse move within one item would repaint the popup. No erase is
// asked for, as paint_menu fills the background itself.
void set_highlight(HWND popup, Tracking& t, int index) {
    if (t.highlight == index) return;
    t.highlight = index;
    InvalidateRect(popup, nullptr, FALSE);
}

// A miss, a separator or a greyed item leaves the menu open.
void choose(Tracking& t, int index) {
    if (index < 0 || !t.items[index].selectable()) return;
    t.chosen = t.items[index].id;
    t.done = true;
}

// Wraps at both ends and skips separators but not greyed items. With the four default items, down
// from 1 passes the separator at 2 and stops at 3; up from 0 gives (0 - 1 + 4) % 4 = 3. With no
// highlight, down starts at the first item and up at the last.
void step_highlight(HWND popup, Tracking& t, int direction) {
    int n = static_cast<int>(t.items.size());
    int i = t.highlight < 0 ? (direction > 0 ? -1 : n) : t.highlight;
    for (int k = 0; k < n; ++k) {
        i = (i + direction + n) % n;
        if (t.items[i].id) break;
    }
    set_highlight(popup, t, i);
}

// What the menu's loop makes of one message; false lets it be dispatched.
bool menu_message(HWND popup, Tracking& t, const MSG& msg) {
    // Keys and mouse buttons are answered with true even when they do nothing, so they don't reach
    // the windows behind the menu.
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        switch (msg.wParam) {
        case VK_ESCAPE:
        case VK_MENU: t.done = true; break;
        case VK_UP: step_highlight(popup, t, -1); break;
        case VK_DOWN: step_highlight(popup, t, +1); break;
        case VK_RETURN: choose(t, t.highlight); break;
        default: TranslateMessage(&msg); break;  // letters come back as WM_CHAR: the mnemonics
        }
        return true;
    case WM_CHAR:
    case WM_SYSCHAR:
        // The cast to BYTE keeps the argument within the range toupper accepts. A greyed match is
        // highlighted but not chosen.
        for (size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].id && mnemonic_of(t.items[i].text) == std::toupper(static_cast<BYTE>(msg.wParam))) {
                set_highlight(popup, t, static_cast<int>(i));
                choose(t, static_cast<int>(i));
            }
        return true;
    case WM_KEYUP:
    case WM_SYSKEYUP: return true;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        // Leaving the popup keeps the last highlight.
        if (inside(popup, msg.pt)) set_highlight(popup, t, item_at(popup, t, msg.pt));
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        // A press outside closes the menu with nothing chosen; one inside only moves the
        // highlight, and the release makes the choice.
        if (!inside(popup, msg.pt)) t.done = true;
        else set_highlight(popup, t, item_at(popup, t, msg.pt));
        return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_NCLBUTTONUP:
        if (inside(popup, msg.pt)) choose(t, item_at(popup, t, msg.pt));
        return true;
    case WM_MBUTTONUP: return true;
    }
    // WM_PAINT for the popup passes here and must be dispatched, or a new highlight would not
    // show.
    return false;
}

}  // namespace

LRESULT CALLBACK menu_popup_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Popup* popup = class_data<Popup>(hwnd);
    // The tracking is attached only after CreateWindowEx returns, so messages during creation take
    // the default path.
    if (msg == WM_PAINT && popup && popup->tracking) {
        paint_menu(hwnd, *popup->tracking);
        return 0;
    }
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;  // the menu never takes the activation
    return DefWindowProc(hwnd, msg, wp, lp);
}

BOOL system_menu_allows(HWND hwnd, UINT command) {
    Menu* m = copy_of(hwnd);
    if (!m) return TRUE;
    // The low four bits of a system command are used by the system: 0xF012 is masked to 0xF010,
    // SC_MOVE. A command that is not in the menu is allowed.
    for (const MenuItem& item : m->items)
        if (item.id == (command & 0xFFF0)) return item.selectable();
    return TRUE;
}

void track_system_menu(HWND hwnd, bool by_keyboard) {
    if (!IsWindow(hwnd)) return;
    Tracking t;
    Menu* own = copy_of(hwnd);
    t.items = own ? own->items : default_items();
    Size size = layout(t);

    // Under the caption's menu box, kept on the screen.
    POINT at{0, 0};
    ClientToScreen(hwnd, &at);
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not permit,
    // when the popup is larger than the screen.
    int x = std::clamp<int>(at.x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - size.width));
    int y = std::clamp<int>(at.y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - size.height));
    HWND popup = CreateWindowEx(WS_EX_TOPMOST, kMenuClass, "", WS_POPUP, x, y, size.width, size.height, hwnd, 0, 0,
                                nullptr);
    Popup* data = make_class_data<Popup>(popup);
    if (!data) {
        DestroyWindow(popup);
        return;
    }
    // Must come before the popup is shown, as painting needs it.
    data->tracking = &t;
    if (by_keyboard) step_highlight(popup, t, +1);
    ShowWindow(popup, SW_SHOWNA);
    // With the capture, mouse presses outside the popup reach the loop too and can close the menu.
    SetCapture(popup);

    modal_loop(
        MSGF_MENU, [&] { return t.done || !IsWindow(popup) || !IsWindow(hwnd); },
        [&](MSG& msg) { return menu_message(popup, t, msg); });

    // Another window may have taken the capture meanwhile; then it is left alone.
    if (GetCapture() == popup) ReleaseCapture();
    if (IsWindow(popup)) DestroyWindow(popup);
    // Posted, not sent, so the command runs after this function has returned and its popup is
    // gone.
    if (t.chosen && IsWindow(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(t.chosen), 0);
}

}  // namespace platform::user

using namespace platform::user;

// Repeated calls return the same handle. A revert drops the copy, so handles given out earlier go
// stale, and returns 0; the next plain call starts again from the defaults.
HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL fRevert) {
    Window* w = find_window(hwnd);
    if (!w) return 0;
    if (fRevert) {
        if (w->system_menu) platform::handles().remove(w->system_menu);
        w->system_menu = 0;
        return 0;
    }
    if (w->system_menu) return w->system_menu;
    auto menu = std::make_unique<platform::user::Menu>();
    menu->items = platform::user::default_items();
    // The handle table takes ownership; the window keeps only the handle.
    w->system_menu = platform::handles().add(std::move(menu));
    return w->system_menu;
}

// Returns the item's earlier grey and disabled bits, or -1 when the menu or item is not found.
BOOL WINAPI EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable) {
    platform::user::Menu* m = platform::user::menu_of(hmenu);
    if (!m) return -1;
    platform::user::MenuItem* item = nullptr;
    if (uEnable & MF_BYPOSITION) {
        // Positions count separators: in the default menu, 2 is the separator and 3 is
        // SC_TASKLIST.
        if (idEnableItem < m->items.size()) item = &m->items[idEnableItem];
    } else {
        for (auto& i : m->items)
            if (i.id && i.id == idEnableItem) item = &i;
    }
    if (!item) return -1;
    constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED;
    UINT previous = item->state & kStateBits;
    // Both bits are replaced together, so MF_ENABLED, which is 0, clears them.
    item->state = (item->state & ~kStateBits) | (uEnable & kStateBits);
    return static_cast<BOOL>(previous);
}
