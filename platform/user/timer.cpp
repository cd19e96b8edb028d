// Timers. A timer does not queue ticks: once its deadline has passed it has
// one tick waiting, handed out after everything else; taking the tick starts
// the next interval from that moment, so a timer that fell behind fires once.
// A deadline that passed while the program was busy is due at once: the
// wait for the next event never outlasts a timer.
#include "user/timer.h"

#include <vector>

#include "user/cursor.h"
#include "user/queue.h"
#include "user/window.h"

namespace platform::user {

namespace {
struct Timer {
    HWND hwnd;
    UINT id;
    uint64_t interval;
    TIMERPROC proc;
    uint64_t deadline;
};

struct Table {
    std::vector<Timer> timers;  // the order of service: the one served last goes to the back
    UINT last_windowless_timer = 0;
};

Table& table() {
    static Table t;
    return t;
}

std::vector<Timer>& timers() { return table().timers; }

Timer* find_timer(HWND hwnd, UINT id) {
    for (Timer& t : timers())
        if (t.hwnd == hwnd && t.id == id) return &t;
    return nullptr;
}

bool in_range(UINT first, UINT last) { return (first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last); }
}  // namespace

std::optional<uint64_t> next_timer_deadline(HWND filter, UINT first, UINT last) {
    if (!in_range(first, last)) return std::nullopt;
    std::optional<uint64_t> next;
    for (const Timer& timer : timers())
        if ((!filter || timer.hwnd == filter) && (!next || timer.deadline < *next)) next = timer.deadline;
    return next;
}

bool take_timer(MSG& msg, HWND filter, UINT first, UINT last, bool remove) {
    if (!in_range(first, last)) return false;
    uint64_t t = now();
    for (Timer& timer : timers()) {
        if (timer.deadline > t || (filter && timer.hwnd != filter)) continue;
        msg = MSG{};
        msg.hwnd = timer.hwnd;
        msg.message = WM_TIMER;
        msg.wParam = timer.id;
        msg.lParam = timer.proc ? 1 : 0;  // a procedure does not fit: DispatchMessage looks it up
        msg.time = static_cast<DWORD>(t);
        msg.pt.x = static_cast<INT16>(cursor_position().x);
        msg.pt.y = static_cast<INT16>(cursor_position().y);
        if (remove) {
            timer.deadline = t + timer.interval;
            // Round robin: the timer just served goes to the back.
            Timer served = timer;
            std::erase_if(timers(), [&](const Timer& x) { return x.hwnd == served.hwnd && x.id == served.id; });
            timers().push_back(served);
        }
        return true;
    }
    return false;
}

TIMERPROC timer_proc(HWND hwnd, UINT id) {
    Timer* t = find_timer(hwnd, id);
    return t ? t->proc : nullptr;
}

void kill_timers_of(HWND hwnd) {
    std::erase_if(timers(), [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

void reset_timers() { table() = Table{}; }

}  // namespace platform::user

using namespace platform::user;

UINT WINAPI SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc) {
    if (hwnd && !find_window(hwnd)) return 0;
    if (!hwnd) {
        // A timer without a window gets an id of its own.
        UINT& last = table().last_windowless_timer;
        do last = last == 0xFFFF ? 1 : last + 1;
        while (find_timer(0, last));
        idTimer = last;
    }
    uint64_t interval = uTimeout ? uTimeout : 1;  // 0 would spin without time passing
    if (Timer* t = find_timer(hwnd, idTimer)) {
        t->interval = interval;
        t->proc = tmprc;
        t->deadline = now() + interval;
    } else {
        timers().push_back({hwnd, idTimer, interval, tmprc, now() + interval});
    }
    return idTimer ? idTimer : 1;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT idTimer) {
    if (!find_timer(hwnd, idTimer)) return FALSE;
    std::erase_if(timers(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == idTimer; });
    return TRUE;
}
