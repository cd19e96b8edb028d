// The application queue: sent messages are direct calls; GetMessage and
// PeekMessage take posted messages, then input, then WM_QUIT, then WM_PAINT,
// and WM_TIMER last. With nothing to return, GetMessage shows the screen and
// waits in the backend until the next event or timer deadline.
#include "backend/backend.h"
#include "core/faults.h"
#include "gdi/framebuffer.h"
#include "user/queue.h"

#include <deque>
#include <optional>

#include "user/cursor.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/timer.h"

namespace platform::user {

namespace {
// Holds the state behind every call here. The posted and input queues stay apart because peek must
// exhaust matches in the first before it looks in the second.
struct Queue {
    std::deque<MSG> posted;
    std::deque<MSG> input;
    // Empty means no quit is pending, so an exit code of 0 still counts as a request. A second
    // request before retrieval replaces the code.
    std::optional<int> quit;
    DWORD message_time = 0;
    DWORD message_pos = 0;
};

Queue& queue() {
    static Queue q;
    return q;
}
}  // namespace

void reset_queue() { queue() = Queue{}; }

uint64_t now() { return backend::has_current() ? backend::current().now() : 0; }

LRESULT send(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!w || !w->proc) return 0;
    return w->proc(w->hwnd(), msg, wp, lp);
}

namespace {
// Time and pointer position are stamped when the message is made, so a queued message keeps the
// values of its posting, not of its retrieval.
MSG make_msg(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wp;
    m.lParam = lp;
    m.time = static_cast<DWORD>(now());
    m.pt.x = static_cast<INT16>(cursor_position().x);
    m.pt.y = static_cast<INT16>(cursor_position().y);
    return m;
}

// Both bounds are inclusive, and 0, 0 means no filter: 0x100 to 0x108 accepts 0x102 but not 0x200.
bool in_range(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
    return (!filter || m.hwnd == filter) && in_range(m.message, first, last);
}

// Takes the oldest match. Messages skipped by the filter stay in place and keep their order.
bool take_from(std::deque<MSG>& queue, MSG& out, HWND filter, UINT first, UINT last, bool remove) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(*it, filter, first, last)) continue;
        out = *it;
        if (remove) queue.erase(it);
        return true;
    }
    return false;
}

// The first window that waits for WM_PAINT; looked for twice a tick.
Window* window_to_paint(HWND filter) {
    // WM_PAINT is never queued by this function's callers: it is derived from the update region,
    // so it comes back until that region is emptied.
    return find_below(desktop(), [filter](const Window* w) {
        return !w->update.empty() && is_visible(w) && (!filter || w->hwnd() == filter);
    });
}

std::optional<backend::Event> poll_backend() {
    if (!backend::has_current()) return std::nullopt;
    // The present time as deadline means the call does not wait for an event.
    return backend::current().wait_event(now());
}

bool peek(MSG& msg, HWND filter, UINT first, UINT last, bool remove) {
    Queue& s = queue();
    paint_desktop();
    for (;;) {
        if (take_from(s.posted, msg, filter, first, last, remove)) return true;
        if (take_from(s.input, msg, filter, first, last, remove)) return true;
        // The move may have queued input, so both queues are searched again before the backend is
        // asked.
        if (handle_synthetic_input()) continue;
        auto event = poll_backend();
        if (!event) break;
        // One event may yield no matching message, so the loop goes on until something matches or
        // the backend has nothing left.
        handle_event(*event);
    }
    // The window filter is not applied to WM_QUIT, only the message range. Without removal the
    // request stays pending.
    if (s.quit && in_range(WM_QUIT, first, last)) {
        msg = make_msg(0, WM_QUIT, static_cast<WPARAM>(*s.quit), 0);
        if (remove) s.quit.reset();
        return true;
    }
    if (in_range(WM_PAINT, first, last))
        if (Window* w = window_to_paint(filter)) {
            msg = make_msg(w->hwnd(), WM_PAINT, 0, 0);
            return true;
        }
    return take_timer(msg, filter, first, last, remove);
}

bool retrieve(MSG& msg, HWND filter, UINT first, UINT last, bool remove) {
    if (!peek(msg, filter, first, last, remove)) return false;
    // Merely looking at a message leaves what GetMessageTime and GetMessagePos report unchanged.
    if (remove) {
        queue().message_time = msg.time;
        // x goes in the low word and y in the high one: (100, 50) gives 50 * 65536 + 100 =
        // 3276900.
        queue().message_pos = MAKELONG(msg.pt.x, msg.pt.y);
    }
    return true;
}

// Needs a current backend whenever something is dirty; GetMessage checks for one first.
void present_screen() {
    Framebuffer& fb = screen();
    if (fb.dirty().empty()) return;
    backend::current().present(fb, fb.take_dirty());
}
}  // namespace

void post_input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { queue().input.push_back(make_msg(hwnd, msg, wp, lp)); }

namespace {
void post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { queue().posted.push_back(make_msg(hwnd, msg, wp, lp)); }
}  // namespace

void drop_messages_for(HWND hwnd) {
    std::erase_if(queue().posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(queue().input, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

LRESULT WINAPI SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    return w ? send(w, uMsg, wParam, lParam) : 0;
}

BOOL WINAPI PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !find_window(hwnd)) return FALSE;
    post(hwnd, uMsg, wParam, lParam);
    return TRUE;
}

BOOL WINAPI GetMessage(LPMSG lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax) {
    if (!lpmsg) return FALSE;
    for (;;) {
        if (retrieve(*lpmsg, hwnd, uMsgFilterMin, uMsgFilterMax, true)) return lpmsg->message != WM_QUIT;
        if (!backend::has_current()) return FALSE;  // nothing could ever arrive
        present_screen();
        // The deadline uses the caller's filter. If it passes without an event, the next round of
        // the loop looks for the due timer.
        if (auto event = backend::current().wait_event(next_timer_deadline(hwnd, uMsgFilterMin, uMsgFilterMax))) handle_event(*event);
    }
}

BOOL WINAPI PeekMessage(LPMSG lpmsg, HWND hwnd, UINT uFilterFirst, UINT uFilterLast, UINT fuRemove) {
    if (!lpmsg) return FALSE;
    return retrieve(*lpmsg, hwnd, uFilterFirst, uFilterLast, (fuRemove & PM_REMOVE) != 0);
}

BOOL WINAPI TranslateMessage(const MSG FAR* lpmsg) {
    if (!lpmsg || (lpmsg->message != WM_KEYDOWN && lpmsg->message != WM_SYSKEYDOWN)) return FALSE;
    // The character travels in bits 16 to 23 of lParam: 0x00410001 gives 0x41, 'A'. Zero means the
    // key has no character.
    BYTE ch = static_cast<BYTE>(lpmsg->lParam >> 16);
    if (!ch) return FALSE;
    UINT message = lpmsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // Being posted, the character is retrieved ahead of input already waiting, such as the release
    // of the same key.
    post(lpmsg->hwnd, message, ch, lpmsg->lParam);
    return TRUE;
}

LONG WINAPI DispatchMessage(const MSG FAR* lpmsg) {
    if (!lpmsg) return 0;
    if (lpmsg->message == WM_TIMER && lpmsg->lParam) {
        // lParam only signals that a callback exists; the procedure itself is looked up by window
        // and timer id. If none is found, the message is dropped and does not reach the window.
        if (TIMERPROC proc = timer_proc(lpmsg->hwnd, lpmsg->wParam))
            proc(lpmsg->hwnd, WM_TIMER, lpmsg->wParam, GetTickCount());
        return 0;
    }
    Window* w = find_window(lpmsg->hwnd);
    return w ? send(w, lpmsg->message, lpmsg->wParam, lpmsg->lParam) : 0;
}

void WINAPI PostQuitMessage(int nExitCode) { queue().quit = nExitCode; }

LRESULT WINAPI CallWindowProc(WNDPROC wndprcPrev, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return wndprcPrev ? wndprcPrev(hwnd, uMsg, wParam, lParam) : 0;
}

UINT WINAPI RegisterWindowMessage(LPCSTR lpsz) {
    if (platform::fault_injected("RegisterWindowMessage")) return 0;
    if (!lpsz || !*lpsz) return 0;
    return find_atom(lpsz, true);
}

DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(now()); }

DWORD WINAPI GetMessagePos(void) { return queue().message_pos; }

LONG WINAPI GetMessageTime(void) { return static_cast<LONG>(queue().message_time); }
