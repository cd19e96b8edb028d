// Activation, the keyboard focus and the mouse capture, inside the program
// and as the desktop gives and takes the program's focus.
#include "user/focus.h"

#include "user/paint.h"
#include "user/queue.h"

namespace platform::user {

namespace {
// Holds handles rather than Window pointers, since a message handler can destroy a window while a
// switch is under way; code that needs the object looks it up again with find_window.
struct Focus {
    HWND active = 0;
    HWND focus = 0;
    HWND capture = 0;
    HWND last_active = 0;  // the active window when the program lost the desktop's focus
    bool app_active = true;
};

Focus& state() {
    static Focus f;
    return f;
}

bool can_be_active(const Window* w) { return w && is_visible(w) && is_enabled(w) && !w->destroying; }

void kill_focus() {
    Focus& s = state();
    HWND old = s.focus;
    if (!old) return;
    // Cleared before the message goes out, so a handler that asks for the focus sees none and a
    // nested kill_focus returns at once.
    s.focus = 0;
    SendMessage(old, WM_KILLFOCUS, 0, 0);
}

bool focus_inside(const Window* w) {
    return state().focus && (state().focus == w->hwnd() || IsChild(w->hwnd(), state().focus));
}

// Every switch of the active window goes through here; `forced` when the
// old window may not refuse (it is being hidden or destroyed).
bool change_active(Window* w, WORD how, bool forced) {
    Focus& s = state();
    Window* old = find_window(s.active);
    if (w == old) return true;
    if (old) {
        // Answering FALSE to WM_NCACTIVATE refuses the switch; nothing has changed yet, so
        // returning here leaves the state intact.
        if (!send(old, WM_NCACTIVATE, FALSE, 0) && !forced) return false;
        HWND new_active = handle_of(w);
        // The handler may have destroyed the old window, so the pointer is fetched again.
        old = find_window(s.active);
        if (old) send(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(new_active, 0));
        if (new_active && !find_window(new_active)) w = nullptr;  // gone while the old one let go
    }
    // Set before the new window gets its messages, so its handlers already see it as active.
    s.active = handle_of(w);
    if (!w) {
        kill_focus();
        return true;
    }
    {
        ExposeTracker tracker;
        bring_to_top(w);
        tracker.finish();
    }
    HWND hwnd = w->hwnd();
    send(w, WM_NCACTIVATE, TRUE, 0);
    if (find_window(hwnd)) send(w, WM_ACTIVATE, how, MAKELPARAM(handle_of(old), 0));
    // The focus never stays behind in a window that is no longer active.
    if (Window* now_active = find_window(s.active); now_active && s.focus && !focus_inside(now_active)) kill_focus();
    return true;
}
}  // namespace

HWND active_window() { return state().active; }
HWND focus_window() { return state().focus; }
HWND capture_window() { return state().capture; }

void forget_focus_of(HWND hwnd) {
    Focus& s = state();
    if (s.capture == hwnd) s.capture = 0;
    if (s.last_active == hwnd) s.last_active = 0;
}

void reset_focus() { state() = Focus{}; }

bool activate(Window* w, WORD how) { return change_active(w ? top_level_of(w) : nullptr, how, false); }

// The owner is preferred even when it is not topmost. Windows owned by `leaving` are passed over
// in the search, and if nothing qualifies, the forced switch leaves no window active and drops the
// focus.
void activate_next_after(Window* leaving) {
    Window* next = find_window(leaving->owner);
    if (!can_be_active(next)) {
        next = nullptr;
        for (Window* t : top_levels())
            if (t != leaving && t->owner != leaving->hwnd() && can_be_active(t)) {
                next = t;
                break;
            }
    }
    change_active(next, WA_ACTIVE, true);
}

// Takes away focus and capture but leaves the window active if it was.
void window_disabled(Window* w) {
    Focus& s = state();
    if (focus_inside(w)) kill_focus();
    if (s.capture == w->hwnd() || IsChild(w->hwnd(), s.capture)) s.capture = 0;
}

void focus_lost_with(Window* w) {
    if (focus_inside(w)) kill_focus();
}

void app_activated(bool active) {
    Focus& s = state();
    if (active == s.app_active) return;
    s.app_active = active;
    // The handles are gathered before any message is sent, because handlers may create or destroy
    // windows and change the list.
    std::vector<HWND> tops;
    HWND current = find_window(s.active) ? s.active : 0;
    if (current) tops.push_back(current);
    for (Window* t : top_levels())
        if (t->hwnd() != current) tops.push_back(t->hwnd());

    if (!active) {
        bool refused = current && !SendMessage(current, WM_NCACTIVATE, FALSE, 0);
        if (current && !refused) SendMessage(current, WM_ACTIVATE, WA_INACTIVE, 0);
        for (HWND t : tops) SendMessage(t, WM_ACTIVATEAPP, FALSE, 0);
        // After a refusal the active window and focus stay, so regaining the desktop's focus finds
        // s.active again before trying last_active.
        if (!refused) {
            s.last_active = s.active;
            s.active = 0;
            kill_focus();
        }
        return;
    }
    for (HWND t : tops) SendMessage(t, WM_ACTIVATEAPP, TRUE, 0);
    Window* target = find_window(s.active);
    if (!target) target = find_window(s.last_active);
    if (!can_be_active(target)) {
        target = nullptr;
        for (Window* t : top_levels())
            if (can_be_active(t)) {
                target = t;
                break;
            }
    }
    if (!target) return;
    // Set directly, without change_active: the z-order stays as it is, and no focus is given here.
    s.active = target->hwnd();
    send(target, WM_NCACTIVATE, TRUE, 0);
    SendMessage(s.active, WM_ACTIVATE, WA_ACTIVE, 0);
}

// With A, B, C from the top and A active, next puts A below C and activates B, giving B, C, A;
// previous activates C, giving C, A, B.
void activate_neighbour(bool next) {
    std::vector<Window*> candidates;
    for (Window* t : top_levels())
        if (can_be_active(t)) candidates.push_back(t);
    if (candidates.size() < 2) return;
    Window* current = find_window(state().active);
    if (next) {
        // The active window goes to the bottom; the one below it comes up.
        if (current)
            SetWindowPos(current->hwnd(), candidates.back()->hwnd(), 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        activate(candidates[candidates[0] == current ? 1 : 0], WA_ACTIVE);
    } else {
        activate(candidates.back(), WA_ACTIVE);
    }
}

}  // namespace platform::user

using namespace platform::user;

HWND WINAPI SetActiveWindow(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w) return 0;
    HWND old = state().active;
    activate(w, WA_ACTIVE);
    return old;
}

HWND WINAPI GetActiveWindow(void) { return state().active; }

HWND WINAPI SetFocus(HWND hwnd) {
    Focus& s = state();
    HWND old = s.focus;
    if (!hwnd) {
        kill_focus();
        return old;
    }
    Window* w = find_window(hwnd);
    if (!w || !is_enabled(w)) return 0;
    if (hwnd == old) return old;
    Window* top = top_level_of(w);
    if (top->hwnd() != s.active) {
        // Activation can succeed and a handler still activate another window, hence the second
        // test.
        if (!activate(top, WA_ACTIVE) || s.active != top->hwnd()) return 0;
        if (!find_window(hwnd)) return 0;
        // A handler run during activation may have focused this window already; going on would
        // send it WM_SETFOCUS twice.
        if (s.focus == hwnd) return old;
    }
    // Read again because activation may have moved the focus; `old` remains the value to return.
    HWND previous = s.focus;
    if (previous) {
        s.focus = 0;
        SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
    }
    // The WM_KILLFOCUS handler may have destroyed the window about to get the focus.
    if (!find_window(hwnd)) return 0;
    s.focus = hwnd;
    SendMessage(hwnd, WM_SETFOCUS, previous, 0);
    return old;
}

HWND WINAPI GetFocus(void) { return state().focus; }

// An unknown handle leaves the present capture in place, and the window losing it is sent no
// message.
HWND WINAPI SetCapture(HWND hwnd) {
    HWND old = state().capture;
    if (find_window(hwnd)) state().capture = hwnd;
    return old;
}

void WINAPI ReleaseCapture(void) { state().capture = 0; }

HWND WINAPI GetCapture(void) { return state().capture; }
