// Keysyms through xkbcommon, meanings from the key table.
#include "backend/wayland/keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <string>

namespace platform::wayland {

namespace {
// Wayland sends evdev codes; xkb's keycodes are those plus 8, as X's are.
constexpr uint32_t kEvdevOffset = 8;

bool is_keypad(xkb_keysym_t sym) { return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal; }
}  // namespace

Keymap::Keymap() : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

Keymap::~Keymap() {
    if (m_state) xkb_state_unref(m_state);
    if (m_keymap) xkb_keymap_unref(m_keymap);
    if (m_context) xkb_context_unref(m_context);
}

bool Keymap::load(const char* text, size_t size) {
    if (!m_context) return false;
    // The compositor's text ends with its NUL, which xkbcommon does not take as part of it.
    while (size > 0 && text[size - 1] == '\0') --size;
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(m_context, text, size, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return false;
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (m_state) xkb_state_unref(m_state);
    if (m_keymap) xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = state;
    return true;
}

void Keymap::set_modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (m_state) xkb_state_update_mask(m_state, depressed, latched, locked, 0, 0, group);
}

keys::Press Keymap::translate(uint32_t key, bool press, keys::Keyboard& keyboard) const {
    if (!m_state) return {};
    const xkb_keycode_t code = key + kEvdevOffset;
    // The layout's keysym for the modifiers held, AltGr and Shift included.
    const xkb_keysym_t typed = xkb_state_key_get_one_sym(m_state, code);
    // The key's own keysym, its first level in the group in use, so that
    // Shift+1 is still the key 1; the keypad alone takes the one Num Lock
    // chose, as its keys change meaning with it.
    xkb_keysym_t plain = typed;
    if (!is_keypad(typed)) {
        const xkb_keysym_t* syms = nullptr;
        const xkb_layout_index_t layout = xkb_state_key_get_layout(m_state, code);
        if (xkb_keymap_key_get_syms_by_level(m_keymap, code, layout, 0, &syms) > 0) plain = syms[0];
    }
    // Letters are named by their lower case, as X names a key by its first keysym.
    plain = xkb_keysym_to_lower(plain);
    if (!press) return {keys::virtual_key(plain), 0};
    return keyboard.press(plain, typed, held());
}

keys::Modifiers Keymap::held() const {
    if (!m_state) return {};
    auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(m_state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    return {active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL), active(XKB_MOD_NAME_ALT)};
}

bool Keymap::repeats(uint32_t key) const { return m_keymap && xkb_keymap_key_repeats(m_keymap, key + kEvdevOffset); }

}  // namespace platform::wayland
