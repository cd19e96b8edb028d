// Between our Rect and the API's RECT, whose sides are 16 bits: a side past
// the 16-bit range wraps, as it would have on the original.
#pragma once

#include <windows.h>

#include "core/geometry.h"

namespace platform {

inline RECT to_api(const Rect& r) {
    return {static_cast<INT16>(r.left), static_cast<INT16>(r.top), static_cast<INT16>(r.right),
            static_cast<INT16>(r.bottom)};
}

inline Rect from_api(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace platform
