// The X side of the key table.
#include "backend/x11/text.h"

#include "core/keys.h"

namespace platform::x11 {

uint8_t vk_from_keysym(unsigned long keysym) { return keys::virtual_key(static_cast<uint32_t>(keysym)); }

uint8_t cp1252_from_keysym(unsigned long keysym) {
    const auto k = static_cast<uint32_t>(keysym);
    return keys::Keyboard().press(k, k, {}).ch;
}

}  // namespace platform::x11
