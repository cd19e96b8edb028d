// The hold after wrong passwords, as the saver last set it.
#include "kernel/hold.h"

#include <windows.h>

namespace platform {
namespace {

struct Hold {
    DWORD judged = 0;
    DWORD delay = 0;
    HoldListener told;
};

// Built on the first call, so it is ready however early that comes.
Hold& hold() {
    static Hold h;
    return h;
}

}  // namespace

void keep_password_hold(uint32_t judged, uint32_t delay, HoldListener told) {
    // Replaces the listener too, but does not call it.
    hold() = {judged, delay, std::move(told)};
}

}  // namespace platform

void WINAPI GetPasswordHold(DWORD FAR* lpdwJudged, DWORD FAR* lpdwDelay) {
    if (lpdwJudged) *lpdwJudged = platform::hold().judged;
    if (lpdwDelay) *lpdwDelay = platform::hold().delay;
}

void WINAPI SetPasswordHold(DWORD dwJudged, DWORD dwDelay) {
    platform::hold().judged = dwJudged;
    platform::hold().delay = dwDelay;
    // Runs after both values are stored, so a listener that reads the hold sees the new one.
    // Calling an empty std::function would throw.
    if (platform::hold().told) platform::hold().told(dwJudged, dwDelay);
}
