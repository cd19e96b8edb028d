// Keys and characters on the X side: keysyms to virtual-key codes and to the
// Windows-1252 characters our windows expect, and Windows-1252 captions to
// the UTF-8 the window manager shows. Free of X headers, so tests can use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::x11 {

// The virtual-key code of a key, from the keysym it has without modifiers
// (for keypad keys, the keysym Num Lock selects); 0 for keys without one.
uint8_t vk_from_keysym(unsigned long keysym);

// The Windows-1252 character a keysym types; 0 when it types none there
// (control keys, characters outside Windows-1252).
uint8_t cp1252_from_keysym(unsigned long keysym);

// The Windows-1252 code of a Unicode code point; 0 when it has none.
uint8_t cp1252_from_unicode(uint32_t code);

std::string utf8_from_cp1252(std::string_view text);

}  // namespace platform::x11
