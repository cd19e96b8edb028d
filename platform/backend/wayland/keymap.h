// The compositor's keyboard through xkbcommon, in the terms of the one key
// table (core/keys.h): the keymap it sends (again whenever it likes), the
// modifiers it says are held, and what each key means with them.
#pragma once

#include <cstdint>
#include <string>

#include "core/keys.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::wayland {

class Keymap {
public:
    Keymap();
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;
    ~Keymap();

    // A keymap in xkb's text form replaces the one before; false (the old
    // one kept) when xkbcommon cannot read it.
    bool load(const char* text, size_t size);
    bool loaded() const { return m_state != nullptr; }
    void set_modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    // Shift, Ctrl and Alt as the modifiers are now.
    keys::Modifiers held() const;

    // What a press or release of evdev key `key` means; `keyboard` holds a
    // dead key from one press to the next.
    keys::Press translate(uint32_t key, bool press, keys::Keyboard& keyboard) const;
    // Whether the keymap lets the key repeat when held.
    bool repeats(uint32_t key) const;

private:
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

}  // namespace platform::wayland
