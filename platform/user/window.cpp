// Windows: the tree of parents, owners and z-order under the desktop,
// creation and destruction, showing, moving, and the texts windows carry.
#include "user/window.h"

#include "backend/backend.h"
#include "core/api_rect.h"
#include "core/farptr.h"
#include "core/verify.h"
#include "gdi/framebuffer.h"
#include "user/focus.h"
#include "user/input.h"
#include "user/nonclient.h"
#include "user/paint.h"
#include "user/queue.h"
#include "user/timer.h"

namespace platform::user {

namespace {
// The root of the tree; every window is below it.
Window*& desktop_slot() {
    static Window* root = nullptr;
    return root;
}
}  // namespace

Window* desktop() { return desktop_slot(); }

Window* find_window(HWND hwnd) {
    Window* w = handles().get<Window>(hwnd);
    // The desktop is told apart only by its null parent, so a new window must have its parent set
    // before this can find it.
    return w && !w->is_desktop() ? w : nullptr;
}

HWND handle_of(const Window* w) { return w ? w->hwnd() : 0; }

bool is_visible(const Window* w) {
    // The desktop's own style is not looked at. The loop ends on the desktop for a linked window
    // and on null only when null was passed, so null counts as not visible.
    for (; w && !w->is_desktop(); w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return w != nullptr;
}

bool is_enabled(const Window* w) { return w && !(w->style & WS_DISABLED); }

Window* top_level_of(Window* w) {
    while (w && w->parent && !w->parent->is_desktop()) w = w->parent;
    return w;
}

// Returns a copy, so callers may reorder the tree while they walk the list.
std::vector<Window*> top_levels() { return desktop() ? desktop()->children : std::vector<Window*>{}; }

namespace {
// Top-level windows owned by a top-most window stay above every other
// window too, or a dialog owned by the saver would be hidden beneath it.
bool in_topmost_band(const Window* w) {
    // Starts with w itself and climbs the chain of owners until one has no live owner.
    for (; w; w = find_window(w->owner))
        if (w->exstyle & WS_EX_TOPMOST) return true;
    return false;
}

std::vector<Window*> owned_by(const Window* owner) {
    std::vector<Window*> out;
    for (Window* t : top_levels())
        if (t->owner == owner->hwnd()) out.push_back(t);
    return out;
}

void unlink(Window* w) { std::erase(w->parent->children, w); }

void insert_at(Window* w, size_t index) {
    auto& list = w->parent->children;
    // An index past the end appends.
    list.insert(list.begin() + std::min(index, list.size()), w);
}

size_t index_of(const Window* w) {
    auto& list = w->parent->children;
    return std::find(list.begin(), list.end(), w) - list.begin();
}

// Puts each window owned by owner directly above it, then does the same for the windows those own.
// The owner's index is looked up again for each one, because every unlink and insert can shift it.
void raise_owned(Window* owner) {
    auto owned = owned_by(owner);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        unlink(*it);
        insert_at(*it, index_of(owner));
    }
    for (Window* o : owned) raise_owned(o);
}

void place_below(Window* w, Window* after) {
    unlink(w);
    // The index is taken after the unlink, since removing w may shift `after`. With A, B, C and A
    // going below C, the list is first B, C, then C is at 1 and A goes in at 2. `after` must be a
    // sibling of w and not w itself.
    insert_at(w, index_of(after) + 1);
}
}  // namespace

std::vector<Window*> all_windows() {
    std::vector<Window*> out;
    // The predicate records each window and refuses it, so the search never stops early and visits
    // the whole tree. Without a desktop the list is empty.
    find_below(desktop(), [&out](Window* w) {
        out.push_back(w);
        return false;
    });
    return out;
}

void bring_to_top(Window* w) {
    unlink(w);
    size_t index = 0;
    // An ordinary top-level window goes below the leading top-most ones: with T1, T2, A, B,
    // raising B skips two and gives T1, T2, B, A. Children and top-most windows go to index 0.
    if (w->parent->is_desktop() && !in_topmost_band(w)) {
        auto& list = w->parent->children;
        while (index < list.size() && in_topmost_band(list[index])) ++index;
    }
    insert_at(w, index);
    // Owned windows must follow, or the raised owner would cover its own dialogs.
    if (w->parent->is_desktop()) raise_owned(w);
}

// A child's rect is relative to its parent's client area, so this and client_rect_screen call each
// other up the tree until a top-level window, whose rect is already in screen coordinates.
Rect window_rect_screen(const Window* w) {
    if (!w->parent || w->parent->is_desktop()) return w->rect;
    Rect parent_client = client_rect_screen(w->parent);
    return w->rect.offset(parent_client.left, parent_client.top);
}

Rect client_rect_screen(const Window* w) {
    if (w->is_desktop()) return w->rect;
    return client_from_window(w, window_rect_screen(w));
}

void notify_top_levels() {
    // Windows can change while no backend is set; then there is nobody to tell.
    if (!backend::has_current()) return;
    std::vector<backend::TopLevel> list;
    for (Window* t : top_levels()) {
        backend::TopLevel tl;
        tl.window = t->hwnd();
        tl.rect = t->rect;
        tl.caption = t->text;
        tl.visible = (t->style & WS_VISIBLE) != 0;
        tl.owner = t->owner;
        list.push_back(tl);
    }
    backend::current().update_top_levels(list);
}

namespace {
void send_size_and_move(Window* w) {
    Rect c = client_rect_screen(w);
    // WM_MOVE carries the client area's corner, not the window's: relative to the parent's client
    // area for a child, to the screen for a top-level window.
    Rect origin = w->is_child() ? client_rect_screen(w->parent) : Rect{};
    SendMessage(w->hwnd(), WM_MOVE, 0, MAKELPARAM(c.left - origin.left, c.top - origin.top));
    // The WM_MOVE handler may have destroyed the window, so the handle is checked before w is used
    // again.
    if (IsWindow(w->hwnd())) SendMessage(w->hwnd(), WM_SIZE, 0, MAKELPARAM(c.width(), c.height()));
}

// Removes the window's handle and what only it held: its class data goes
// with the object, its copy of the system menu and its DCs here.
void discard(Window* w) {
    // The handle is copied first because removing it from the table frees w. Nothing may touch w
    // after the last line.
    HWND hwnd = w->hwnd();
    release_window_dcs(hwnd);
    if (w->system_menu) handles().remove(w->system_menu);
    handles().remove(hwnd);
}

// Frees the object behind the handle. Everything pointing at it is gone.
void free_window(Window* w) {
    // Timers, queued messages, focus and input state refer to the window by handle, so they are
    // cleared while it still exists. The unlink needs w->parent and must come before discard.
    HWND hwnd = w->hwnd();
    kill_timers_of(hwnd);
    drop_messages_for(hwnd);
    forget_focus_of(hwnd);
    forget_input_of(hwnd);
    unlink(w);
    discard(w);
}

// Sends WM_DESTROY to a parent before its children and WM_NCDESTROY to the children before the
// parent. The flag set first makes a DestroyWindow call from a handler return FALSE instead of
// starting a second pass.
void destroy_tree(Window* w) {
    w->destroying = true;
    HWND hwnd = w->hwnd();
    send(w, WM_DESTROY, 0, 0);
    // The WM_DESTROY handler runs program code, so w may be used again only if its handle still
    // resolves.
    if (!find_window(hwnd)) return;
    // Only top-level windows can own others. Those go through DestroyWindow so that they are
    // hidden and give up the focus first.
    if (!w->is_child())
        for (Window* o : owned_by(w)) DestroyWindow(o->hwnd());
    while (!w->children.empty()) destroy_tree(w->children.front());
    send(w, WM_NCDESTROY, 0, 0);
    free_window(w);
}

// Hides w (a change the caller tracks), moving the activation and the focus
// away from it.
void hide(Window* w) {
    // The flag is cleared first, so the code that moves the focus and picks the next active window
    // already finds w hidden.
    w->style &= ~WS_VISIBLE;
    focus_lost_with(w);
    if (active_window() == w->hwnd()) activate_next_after(w);
}
}  // namespace

// Drops every window without messages (a new start): no desktop until
// make_desktop().
void reset_window_tree() {
    Window*& root = desktop_slot();
    if (!root) return;
    // all_windows gives a finished list before the first window is freed; walking the tree while
    // freeing would read the child lists of dead parents. Nothing is unlinked, as the whole tree
    // goes, the root last.
    for (Window* w : all_windows()) discard(w);
    handles().remove(root->hwnd());
    root = nullptr;
}

// Needs the screen to exist already, for its bounds, and the old tree to be gone, since the root
// slot is simply overwritten. The new object's parent stays null, which is what marks it as the
// desktop.
void make_desktop() {
    auto object = std::make_unique<Window>();
    Window* root = object.get();
    PLATFORM_VERIFY(handles().add(std::move(object)) != 0);
    root->cls = std::make_shared<WindowClass>();
    root->cls->name = "#32769";
    // A class background may be a system colour index plus one instead of a brush handle.
    root->cls->background = COLOR_BACKGROUND + 1;
    root->style = WS_VISIBLE;
    root->rect = screen().bounds();
    // Painted when the program next looks at its queue: by then a saver
    // window covers it, and the screen never shows the desktop's colour.
    root->update = Region(screen().bounds());
    desktop_slot() = root;
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

// Builds the window hidden, links it into the tree, then sends WM_NCCREATE, WM_CREATE, WM_MOVE and
// WM_SIZE, and shows it last. Each of these can run program code that destroys the window, so the
// handle is looked up again before w is used further.
HWND WINAPI CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x,
                           int y, int nWidth, int nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst,
                           void FAR* lpvCreateParams) {
    auto cls = find_class(lpszClassName);
    if (!cls || !desktop()) return 0;
    Window* parent = desktop();
    HWND owner = 0;
    if (dwStyle & WS_CHILD) {
        // find_window refuses the desktop, so a WS_CHILD window needs a real program window as
        // parent.
        parent = find_window(hwndParent);
        if (!parent) return 0;
    } else if (hwndParent) {
        Window* o = find_window(hwndParent);
        if (!o) return 0;
        owner = top_level_of(o)->hwnd();  // an owner is always a top-level window
    }

    auto object = std::make_unique<Window>();
    Window* w = object.get();
    // The handle table owns the object from here on; w is a plain pointer, good only while hwnd
    // resolves.
    if (!handles().add(std::move(object))) return 0;
    HWND hwnd = w->hwnd();
    w->cls = cls;
    w->proc = cls->proc;
    // WS_VISIBLE is held back so that ShowWindow at the end makes the change itself, with its
    // message, repaint and activation. The CREATESTRUCT still carries the style as asked for.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exstyle = dwExStyle;
    w->instance = hinst;
    // For a child the menu argument carries the control id.
    w->id = (dwStyle & WS_CHILD) ? hmenu : 0;
    w->parent = parent;
    w->owner = owner;
    w->rect = Rect::from_size(x, y, std::max(nWidth, 0), std::max(nHeight, 0));
    w->extra.assign(cls->cbWndExtra, 0);
    // Children go to the bottom so that the order of creation is the order of
    // GW_HWNDNEXT (a dialog's tab order); top-level windows to the top.
    if (w->is_child())
        parent->children.push_back(w);
    else
        bring_to_top(w);

    CREATESTRUCT cs{};
    cs.lpCreateParams = lpvCreateParams;
    cs.hInstance = hinst;
    cs.hMenu = hmenu;
    cs.hwndParent = hwndParent;
    // The handler sees the size as the caller gave it, cut to 16 bits: a width of -5 arrives as
    // -5, although the window's rect was clamped to width 0.
    cs.cx = static_cast<INT16>(nWidth);
    cs.cy = static_cast<INT16>(nHeight);
    cs.x = static_cast<INT16>(x);
    cs.y = static_cast<INT16>(y);
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    FarPointer token(&cs);
    // Zero refuses the window. It is freed directly, without WM_DESTROY or WM_NCDESTROY, unless
    // the handler already destroyed it.
    if (!send(w, WM_NCCREATE, 0, token.lparam())) {
        if (find_window(hwnd)) free_window(w);
        return 0;
    }
    if (!find_window(hwnd)) return 0;
    // After a refusal here the window goes through DestroyWindow and so does get its destroy
    // messages.
    if (send(w, WM_CREATE, 0, token.lparam()) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (!find_window(hwnd)) return 0;
    send_size_and_move(w);
    if (!find_window(hwnd)) return 0;
    // A child is shown without activation; a top-level window becomes active.
    if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, w->is_child() ? SW_SHOWNA : SW_SHOW);
    notify_top_levels();
    return find_window(hwnd) ? hwnd : 0;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    Window* w = find_window(hwnd);
    // A window already in destroy_tree is refused, which stops handlers from destroying it twice.
    if (!w || w->destroying) return FALSE;
    {
        // The window is hidden before any destroy message, and the tracker, made before the
        // change, invalidates what it uncovered.
        ExposeTracker tracker;
        if (w->style & WS_VISIBLE) hide(w);
        // A hidden window skips hide(), yet it or a child may still hold the focus.
        focus_lost_with(w);
        tracker.finish();
    }
    // Losing focus or activation can run handlers that destroy the window, so it is looked up
    // afresh.
    w = find_window(hwnd);
    if (w && !w->destroying) destroy_tree(w);
    notify_top_levels();
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) { return find_window(hwnd) != nullptr; }

BOOL WINAPI IsWindowVisible(HWND hwnd) { return is_visible(find_window(hwnd)); }

BOOL WINAPI IsWindowEnabled(HWND hwnd) { return is_enabled(find_window(hwnd)); }

BOOL WINAPI IsChild(HWND hwndParent, HWND hwnd) {
    Window* w = find_window(hwnd);
    // Climbs through WS_CHILD windows only, so ownership does not count and a window is not its
    // own child.
    for (; w && w->is_child(); w = w->parent)
        if (w->parent->hwnd() == hwndParent) return TRUE;
    return FALSE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL fEnable) {
    Window* w = find_window(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) != 0;
    // Already in the state asked for, so no WM_ENABLE is sent. The result tells whether the window
    // was disabled before: enabling a disabled window returns TRUE.
    if (was_disabled == !fEnable) return was_disabled;
    if (fEnable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        window_disabled(w);
    }
    if (find_window(hwnd)) send(w, WM_ENABLE, fEnable ? TRUE : FALSE, 0);
    return was_disabled;
}

BOOL WINAPI ShowWindow(HWND hwnd, int nCmdShow) {
    Window* w = find_window(hwnd);
    if (!w) return FALSE;
    // The result is the window's own earlier flag, not success, and a hidden ancestor does not
    // change it.
    BOOL was_visible = (w->style & WS_VISIBLE) != 0;
    if (nCmdShow == SW_HIDE) {
        if (was_visible) {
            send(w, WM_SHOWWINDOW, FALSE, 0);
            if (!find_window(hwnd)) return was_visible;
            // The tracker is made after WM_SHOWWINDOW, so it records the tree as the handler left
            // it, and before the flag changes, so finish() can see the difference.
            ExposeTracker tracker;
            hide(w);
            tracker.finish();
            notify_top_levels();
        }
        return was_visible;
    }
    if (!was_visible) {
        send(w, WM_SHOWWINDOW, TRUE, 0);
        if (!find_window(hwnd)) return was_visible;
        ExposeTracker tracker;
        tracker.repaint_whole(w);
        w->style |= WS_VISIBLE;
        tracker.finish();
    }
    // Other commands, such as SW_SHOWNA, show without activating. A window that was already
    // visible is still activated.
    bool activating = nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOW || nCmdShow == SW_SHOWMAXIMIZED ||
                      nCmdShow == SW_SHOWMINIMIZED;
    if (activating && !w->is_child() && find_window(hwnd)) activate(w, WA_ACTIVE);
    notify_top_levels();
    return was_visible;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND hwndInsertAfter, int x, int y, int cx, int cy, UINT fuFlags) {
    Window* w = find_window(hwnd);
    if (!w) return FALSE;
    if (fuFlags & SWP_HIDEWINDOW) {
        ShowWindow(hwnd, SW_HIDE);
        return TRUE;
    }
    Rect old = w->rect;
    bool moved = false;
    {
        ExposeTracker tracker;
        // The move comes first, because the new right and bottom are measured from the new corner.
        // {10,10,110,60} moved to (30,20) is {30,20,130,70}; a size of 50 by 40 then makes it
        // {30,20,80,60}.
        if (!(fuFlags & SWP_NOMOVE)) w->rect = w->rect.offset(x - w->rect.left, y - w->rect.top);
        if (!(fuFlags & SWP_NOSIZE)) {
            w->rect.right = w->rect.left + std::max(cx, 0);
            w->rect.bottom = w->rect.top + std::max(cy, 0);
        }
        if (!(fuFlags & SWP_NOZORDER)) {
            Window* after = find_window(hwndInsertAfter);
            // place_below needs a sibling other than w, since it unlinks w before looking for
            // `after`.
            if (after && after != w && after->parent == w->parent)
                place_below(w, after);
            else
                bring_to_top(w);
        }
        // True for a change of size alone as well, so that also repaints the window and sends
        // WM_MOVE and WM_SIZE.
        moved = w->rect != old;
        if (moved) {
            // The update region is kept in screen coordinates, so it shifts by the same distance
            // as the window's corner.
            w->update.offset(w->rect.left - old.left, w->rect.top - old.top);
            tracker.repaint_whole(w);
        }
        tracker.finish();
    }
    if (!find_window(hwnd)) return TRUE;
    if (moved) send_size_and_move(w);
    if (!find_window(hwnd)) return TRUE;
    // Without SWP_SHOWWINDOW, a visible top-level window is activated only if neither
    // SWP_NOACTIVATE nor SWP_NOZORDER is set. MoveWindow passes both, so it never activates.
    if (fuFlags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (fuFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (!(fuFlags & SWP_NOACTIVATE) && !w->is_child() && is_visible(w) && !(fuFlags & SWP_NOZORDER))
        activate(w, WA_ACTIVE);
    notify_top_levels();
    return TRUE;
}

void WINAPI MoveWindow(HWND hwnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL) {
    SetWindowPos(hwnd, 0, nLeft, nTop, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void WINAPI BringWindowToTop(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w) return;
    // A top-level window is also activated by this, a child only raised.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | (w->is_child() ? SWP_NOACTIVATE : 0));
}

namespace {
Point client_origin(HWND hwnd) {
    // Asks the handle table directly, so the desktop is accepted here, unlike with find_window.
    Window* w = handles().get<Window>(hwnd);
    if (!w) return {};
    Rect c = client_rect_screen(w);
    return {c.left, c.top};
}
}  // namespace

void WINAPI GetWindowRect(HWND hwnd, LPRECT lprc) {
    Window* w = handles().get<Window>(hwnd);
    if (w && lprc) *lprc = to_api(window_rect_screen(w));
}

void WINAPI GetClientRect(HWND hwnd, LPRECT lprc) {
    Window* w = handles().get<Window>(hwnd);
    if (!w || !lprc) return;
    Rect c = client_rect_screen(w);
    *lprc = to_api({0, 0, c.width(), c.height()});
}

void WINAPI ClientToScreen(HWND hwnd, LPPOINT lppt) {
    if (!lppt || !handles().get<Window>(hwnd)) return;
    Point o = client_origin(hwnd);
    // The sum is cut to 16 bits and wraps like the other coordinates given to programs.
    lppt->x = static_cast<INT16>(lppt->x + o.x);
    lppt->y = static_cast<INT16>(lppt->y + o.y);
}

void WINAPI ScreenToClient(HWND hwnd, LPPOINT lppt) {
    if (!lppt || !handles().get<Window>(hwnd)) return;
    Point o = client_origin(hwnd);
    lppt->x = static_cast<INT16>(lppt->x - o.x);
    lppt->y = static_cast<INT16>(lppt->y - o.y);
}

namespace platform::user {
Window* window_at(Point p) {
    for (Window* t : top_levels()) {
        // The first visible top-level window under the point settles the search; windows below it
        // are not tried.
        if (!(t->style & WS_VISIBLE) || !t->rect.contains(p)) continue;
        Window* w = t;
        for (bool deeper = true; deeper;) {
            deeper = false;
            // A point on the frame or caption belongs to w itself, even where a child's rectangle
            // reaches under it.
            if (!client_rect_screen(w).contains(p)) break;
            for (Window* c : w->children) {
                if ((c->style & WS_VISIBLE) && is_enabled(c) && !(c->exstyle & WS_EX_TRANSPARENT) &&
                    window_rect_screen(c).contains(p)) {
                    // Leaving the inner loop at once matters: w is now the child, and the next
                    // pass must search that child's own list. The pass that finds no child ends
                    // the descent.
                    w = c;
                    deeper = true;
                    break;
                }
            }
        }
        return w;
    }
    return nullptr;
}
}  // namespace platform::user

HWND WINAPI WindowFromPoint(POINT pt) { return handle_of(window_at({pt.x, pt.y})); }

HWND WINAPI ChildWindowFromPoint(HWND hwndParent, POINT pt) {
    Window* w = handles().get<Window>(hwndParent);
    if (!w) return 0;
    Rect c = client_rect_screen(w);
    Point p{c.left + pt.x, c.top + pt.y};
    if (!c.contains(p)) return 0;
    // Looks at direct children only, hidden and disabled ones included, unlike window_at. A point
    // in the client area but on no child gives the parent.
    for (Window* child : w->children)
        if (window_rect_screen(child).contains(p)) return child->hwnd();
    return hwndParent;
}

void WINAPI SetWindowText(HWND hwnd, LPCSTR lpsz) {
    Window* w = find_window(hwnd);
    if (!w) return;
    // A null text is sent as an empty one. The window procedure gets it through WM_SETTEXT, and
    // the backend is told afterwards because it holds the captions.
    FarPointer text(lpsz ? lpsz : "");
    send(w, WM_SETTEXT, 0, text.lparam());
    notify_top_levels();
}

int WINAPI GetWindowText(HWND hwnd, LPSTR lpsz, int cbMax) {
    Window* w = find_window(hwnd);
    // Rejected before sending, so a window procedure never sees a null buffer or a size below 1
    // from here.
    if (!w || !lpsz || cbMax <= 0) return 0;
    FarPointer buffer(lpsz);
    return static_cast<int>(send(w, WM_GETTEXT, static_cast<WPARAM>(cbMax), buffer.lparam()));
}

int WINAPI GetWindowTextLength(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w ? static_cast<int>(send(w, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

HWND WINAPI GetParent(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w) return 0;
    // For a top-level window this is its owner, 0 when it has none, and never the desktop.
    return w->is_child() ? w->parent->hwnd() : w->owner;
}

HWND WINAPI GetWindow(HWND hwnd, UINT fuRel) {
    // The desktop has children (the top-level windows, the top one first)
    // but no siblings or owner.
    Window* w = hwnd && hwnd == GetDesktopWindow() ? desktop() : find_window(hwnd);
    if (!w) return 0;
    if (fuRel == GW_CHILD) return w->children.empty() ? 0 : w->children.front()->hwnd();
    // The lines below read w->parent, which is null for the desktop.
    if (w->is_desktop()) return 0;
    auto& siblings = w->parent->children;
    size_t i = index_of(w);
    switch (fuRel) {
    case GW_HWNDFIRST: return siblings.front()->hwnd();
    case GW_HWNDLAST: return siblings.back()->hwnd();
    // Siblings are stored top first, so the next window is the one below and the previous the one
    // above; both ends give 0.
    case GW_HWNDNEXT: return i + 1 < siblings.size() ? siblings[i + 1]->hwnd() : 0;
    case GW_HWNDPREV: return i > 0 ? siblings[i - 1]->hwnd() : 0;
    case GW_OWNER: return w->owner;
    }
    return 0;
}

HWND WINAPI GetDesktopWindow(void) { return handle_of(desktop()); }

