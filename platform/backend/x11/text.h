// Keys and characters on the X side, through the one key table
// (core/keys.h): free of X headers, so tests can use them.
#pragma once

#include <cstdint>

#include "core/cp1252.h"

namespace platform::x11 {

using platform::utf8_from_cp1252;

// The virtual-key code of a key, from the keysym it has without modifiers.
uint8_t vk_from_keysym(unsigned long keysym);

// The Windows-1252 character a keysym types; 0 when it types none.
uint8_t cp1252_from_keysym(unsigned long keysym);

}  // namespace platform::x11
