// The words and longs a window carries: the fields GetWindowWord and
// GetWindowLong name, its cbWndExtra bytes, and GWL_WNDPROC's procedure
// tokens.
#include "user/window_words.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <windows.h>

#include "user/window.h"

using namespace platform::user;

namespace {
// A procedure pointer does not fit in a LONG on this machine: GWL_WNDPROC
// hands out a token per procedure instead, which SetWindowLong takes back.
std::vector<WNDPROC>& proc_tokens() {
    // The table only grows until reset_window_words empties it, so a procedure's index, and with
    // it its token, stays the same in between.
    static std::vector<WNDPROC> procs;
    return procs;
}
constexpr LONG kProcTokenBase = 0x7E000000;

// Looks the procedure up before adding it, so repeated calls give the same token. The third
// different procedure gets index 2 and token 0x7E000002.
LONG token_of(WNDPROC proc) {
    auto& procs = proc_tokens();
    auto it = std::find(procs.begin(), procs.end(), proc);
    if (it == procs.end()) it = procs.insert(procs.end(), proc);
    return kProcTokenBase + static_cast<LONG>(it - procs.begin());
}

// Null for a value that matches no entry; SetWindowLong then leaves the window's procedure as it
// was.
WNDPROC proc_of(LONG token) {
    auto& procs = proc_tokens();
    size_t i = static_cast<size_t>(token - kProcTokenBase);
    return token >= kProcTokenBase && i < procs.size() ? procs[i] : nullptr;
}

// The sign is tested before the cast, which would turn a negative offset into a huge one. With 4
// extra bytes a WORD fits at offset 2 (2 + 2 <= 4) but not at 3.
template <class T>
bool extra_fits(const Window* w, int offset) {
    return offset >= 0 && static_cast<size_t>(offset) + sizeof(T) <= w->extra.size();
}

// The caller must have checked extra_fits. Copying bytes allows odd offsets, where reading through
// a T pointer could be misaligned.
template <class T>
T get_extra(const Window* w, int offset) {
    T value;
    std::memcpy(&value, w->extra.data() + offset, sizeof(T));
    return value;
}

template <class T>
T swap_extra(Window* w, int offset, T value) {
    T old = get_extra<T>(w, offset);
    std::memcpy(w->extra.data() + offset, &value, sizeof(T));
    return old;
}
}  // namespace

// Indexes start from 0 again, so tokens must not be kept across this call.
void platform::user::reset_window_words() { proc_tokens().clear(); }

WORD WINAPI GetWindowWord(HWND hwnd, int nOffset) {
    Window* w = find_window(hwnd);
    if (!w) return 0;
    switch (nOffset) {
    case GWW_HINSTANCE: return w->instance;
    case GWW_HWNDPARENT: return GetParent(hwnd);
    case GWW_ID: return w->id;
    }
    // Other offsets count bytes into the extra area. A 0 can be the stored value or an offset that
    // does not fit.
    return extra_fits<WORD>(w, nOffset) ? get_extra<WORD>(w, nOffset) : 0;
}

WORD WINAPI SetWindowWord(HWND hwnd, int nOffset, WORD nVal) {
    Window* w = find_window(hwnd);
    if (!w) return 0;
    WORD old = 0;
    switch (nOffset) {
    case GWW_HINSTANCE: old = w->instance; w->instance = nVal; return old;
    case GWW_ID: old = w->id; w->id = nVal; return old;
    case GWW_HWNDPARENT: return 0;  // reparenting is not offered
    }
    return extra_fits<WORD>(w, nOffset) ? swap_extra<WORD>(w, nOffset, nVal) : 0;
}

LONG WINAPI GetWindowLong(HWND hwnd, int nOffset) {
    Window* w = find_window(hwnd);
    if (!w) return 0;
    switch (nOffset) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exstyle);
    case GWL_WNDPROC: return token_of(w->proc);
    }
    return extra_fits<LONG>(w, nOffset) ? get_extra<LONG>(w, nOffset) : 0;
}

LONG WINAPI SetWindowLong(HWND hwnd, int nOffset, LONG nVal) {
    Window* w = find_window(hwnd);
    if (!w) return 0;
    // Read before anything changes. For GWL_WNDPROC this also enters the current procedure in the
    // table, so a caller that subclasses the window can pass the result back later to restore it.
    LONG old = GetWindowLong(hwnd, nOffset);
    switch (nOffset) {
    // Only the stored bits change here; nothing is redrawn and no message is sent.
    case GWL_STYLE: w->style = static_cast<DWORD>(nVal); return old;
    case GWL_EXSTYLE: w->exstyle = static_cast<DWORD>(nVal); return old;
    case GWL_WNDPROC:
        if (WNDPROC proc = proc_of(nVal)) {
            w->proc = proc;
            return old;
        }
        return 0;
    }
    return extra_fits<LONG>(w, nOffset) ? swap_extra<LONG>(w, nOffset, nVal) : 0;
}
