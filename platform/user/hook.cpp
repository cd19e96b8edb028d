// The message-filter hook chain: the newest hook runs first and hands on to
// the one it replaced through DefHookProc.
#include <algorithm>
#include <vector>

#include <windows.h>

#include "user/hook.h"

namespace {
std::vector<HOOKPROC>& chain() {
    static std::vector<HOOKPROC> hooks;  // the newest last
    return hooks;
}
}  // namespace

void platform::user::reset_hooks() { chain().clear(); }

HOOKPROC WINAPI SetWindowsHook(int idHook, HOOKPROC hkprc) {
    if (idHook != WH_MSGFILTER || !hkprc) return nullptr;
    HOOKPROC previous = chain().empty() ? nullptr : chain().back();
    chain().push_back(hkprc);
    return previous;
}

BOOL WINAPI UnhookWindowsHook(int idHook, HOOKPROC hkprc) {
    auto& hooks = chain();
    auto it = std::find(hooks.begin(), hooks.end(), hkprc);
    if (idHook != WH_MSGFILTER || it == hooks.end()) return FALSE;
    hooks.erase(it);
    return TRUE;
}

// *lplpfnNextHook is what SetWindowsHook returned to the calling hook; a hook
// unhooked since then is not called.
LRESULT WINAPI DefHookProc(int code, WPARAM wParam, LPMSG lpMsg, HOOKPROC FAR* lplpfnNextHook) {
    if (!lplpfnNextHook || !*lplpfnNextHook) return 0;
    auto& hooks = chain();
    if (std::find(hooks.begin(), hooks.end(), *lplpfnNextHook) == hooks.end()) return 0;
    return (*lplpfnNextHook)(code, wParam, lpMsg);
}

BOOL WINAPI CallMsgFilter(LPMSG lpmsg, int nCode) {
    if (!lpmsg || chain().empty()) return FALSE;
    return chain().back()(nCode, 0, lpmsg) != 0;
}
