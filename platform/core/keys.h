// What a key means to our windows, decided here for every backend: the
// virtual-key code of the key and the Windows-1252 character a press types.
// Keys are named by X keysyms, which are plain numbers: Latin-1 characters
// are themselves, other characters 0x01000000 plus their Unicode code, the
// keys that type nothing of their own 0xFFxx. The X11 backend has them from
// the server, through the keyboard layout; a headless script names them and
// types them through a US layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::keys {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct Press {
    uint8_t vk = 0;
    uint8_t ch = 0;  // 0: the press types nothing
};

// The virtual-key code of a key, from the keysym it has without modifiers
// (for keypad keys, the one Num Lock selects); 0 for keys without one.
uint8_t virtual_key(uint32_t key);

// Turns presses into what they mean. It holds a dead key (an accent typed
// before its letter) until the next press says what the pair makes.
class Keyboard {
public:
    // `key`: the keysym of the key without modifiers; `typed`: the keysym
    // the layout makes of it with the modifiers held.
    Press press(uint32_t key, uint32_t typed, Modifiers held);

private:
    uint32_t m_dead = 0;
};

// The headless script's side: the keysym of a key name ("Enter", "a", "F1",
// "Shift"); nothing when no key has that name.
std::optional<uint32_t> keysym_named(std::string_view name);
// What a US layout makes of a key with or without Shift.
uint32_t us_layout(uint32_t key, bool shift);
// The key of a US layout that types Windows-1252 character `ch`, and
// whether it takes Shift; nothing when no key of it does.
struct UsKey {
    uint32_t key = 0;
    bool shift = false;
};
std::optional<UsKey> us_key_typing(uint8_t ch);
// The keysym of a Windows-1252 character.
uint32_t keysym_of(uint8_t ch);

}  // namespace platform::keys
