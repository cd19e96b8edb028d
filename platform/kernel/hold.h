// The hold after wrong passwords, kept by the platform for the saver code
// (GetPasswordHold, SetPasswordHold) so that it can outlive the process: a
// saver its guard starts again goes on from the hold of the one before.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Times are GetTickCount's. `told` hears of every hold the saver sets.
using HoldListener = std::function<void(uint32_t judged, uint32_t delay)>;
void keep_password_hold(uint32_t judged, uint32_t delay, HoldListener told);

}  // namespace platform
