// The one key table. A key's virtual-key code comes from the keysym it has
// without modifiers, as the key's name; the character comes from the keysym
// the layout gives it with the modifiers held, so Shift+1 is still VK '1'
// and types '!' on a US layout and '!' or something else on another.
#include "core/keys.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include <windows.h>

#include "core/cp1252.h"

namespace platform::keys {
namespace {

struct Key {
    const char* name;  // in a script; null for keys a script reaches by another name
    uint32_t keysym;
    uint8_t vk;
    uint8_t ch;  // the control character it types, as on Windows; 0 when its keysym says
};

constexpr Key kKeys[] = {
    {"Backspace", 0xFF08, VK_BACK, 0x08},
    {"Tab", 0xFF09, VK_TAB, '\t'},
    {nullptr, 0xFE20 /* ISO_Left_Tab: Shift+Tab */, VK_TAB, '\t'},
    {"Enter", 0xFF0D, VK_RETURN, '\r'},
    {"Escape", 0xFF1B, VK_ESCAPE, 0x1B},
    {"Space", 0x20, VK_SPACE, 0},
    {"Delete", 0xFFFF, VK_DELETE, 0},
    {"Insert", 0xFF63, VK_INSERT, 0},
    {"Home", 0xFF50, VK_HOME, 0},
    {"Left", 0xFF51, VK_LEFT, 0},
    {"Up", 0xFF52, VK_UP, 0},
    {"Right", 0xFF53, VK_RIGHT, 0},
    {"Down", 0xFF54, VK_DOWN, 0},
    {"PageUp", 0xFF55, VK_PRIOR, 0},
    {"PageDown", 0xFF56, VK_NEXT, 0},
    {"End", 0xFF57, VK_END, 0},
    {"Shift", 0xFFE1, VK_SHIFT, 0},
    {nullptr, 0xFFE2, VK_SHIFT, 0},
    {"Ctrl", 0xFFE3, VK_CONTROL, 0},
    {nullptr, 0xFFE4, VK_CONTROL, 0},
    {"Alt", 0xFFE9, VK_MENU, 0},
    {nullptr, 0xFFEA, VK_MENU, 0},
    {nullptr, 0xFFE7 /* Meta_L */, VK_MENU, 0},
    {nullptr, 0xFFE8, VK_MENU, 0},
    {nullptr, 0xFF0B /* Clear */, VK_CLEAR, 0},
    {nullptr, 0xFF13 /* Pause */, VK_PAUSE, 0},
    {nullptr, 0xFFE5 /* Caps_Lock */, VK_CAPITAL, 0},
    {nullptr, 0xFF61 /* Print */, VK_SNAPSHOT, 0},
    {nullptr, 0xFF6A /* Help */, VK_HELP, 0},
    {nullptr, 0xFF7F /* Num_Lock */, VK_NUMLOCK, 0},
    {nullptr, 0xFF14 /* Scroll_Lock */, VK_SCROLL, 0},
    // The keypad with Num Lock off moves the caret, as the editing keys do.
    {nullptr, 0xFF95 /* KP_Home */, VK_HOME, 0},
    {nullptr, 0xFF96, VK_LEFT, 0},
    {nullptr, 0xFF97, VK_UP, 0},
    {nullptr, 0xFF98, VK_RIGHT, 0},
    {nullptr, 0xFF99, VK_DOWN, 0},
    {nullptr, 0xFF9A, VK_PRIOR, 0},
    {nullptr, 0xFF9B, VK_NEXT, 0},
    {nullptr, 0xFF9C, VK_END, 0},
    {nullptr, 0xFF9D /* KP_Begin */, VK_CLEAR, 0},
    {nullptr, 0xFF9E, VK_INSERT, 0},
    {nullptr, 0xFF9F, VK_DELETE, 0},
    {nullptr, 0xFF8D /* KP_Enter */, VK_RETURN, '\r'},
    {nullptr, 0xFFAA /* KP_Multiply */, VK_MULTIPLY, 0},
    {nullptr, 0xFFAB, VK_ADD, 0},
    {nullptr, 0xFFAC, VK_SEPARATOR, 0},
    {nullptr, 0xFFAD, VK_SUBTRACT, 0},
    {nullptr, 0xFFAE, VK_DECIMAL, 0},
    {nullptr, 0xFFAF, VK_DIVIDE, 0},
    // The punctuation keys by their US-layout keysyms, as Windows names them.
    {nullptr, ';', 0xBA, 0},
    {nullptr, '=', 0xBB, 0},
    {nullptr, ',', 0xBC, 0},
    {nullptr, '-', 0xBD, 0},
    {nullptr, '.', 0xBE, 0},
    {nullptr, '/', 0xBF, 0},
    {nullptr, '`', 0xC0, 0},
    {nullptr, '[', 0xDB, 0},
    {nullptr, '\\', 0xDC, 0},
    {nullptr, ']', 0xDD, 0},
    {nullptr, '\'', 0xDE, 0},
};

const Key* find(uint32_t keysym) {
    for (const Key& k : kKeys)
        if (k.keysym == keysym) return &k;
    return nullptr;
}

// The legacy keysyms of the characters Windows-1252 adds to Latin-1; newer
// layouts send them as Unicode keysyms instead.
struct Legacy {
    uint32_t keysym;
    uint16_t code;
};
constexpr Legacy kLegacy[] = {
    {0x20AC, 0x20AC}, {0xAFD, 0x201A}, {0x8F6, 0x0192}, {0xAFE, 0x201E}, {0xAAE, 0x2026}, {0xAF1, 0x2020},
    {0xAF2, 0x2021},  {0xAD5, 0x2030}, {0x1A9, 0x0160}, {0x13BC, 0x0152}, {0x1AE, 0x017D}, {0xAD0, 0x2018},
    {0xAD1, 0x2019},  {0xAD2, 0x201C}, {0xAD3, 0x201D}, {0xAE6, 0x2022}, {0xAAA, 0x2013}, {0xAA9, 0x2014},
    {0xAC9, 0x2122},  {0x1B9, 0x0161}, {0x13BD, 0x0153}, {0x1BE, 0x017E}, {0x13BE, 0x0178},
};

uint32_t unicode_from_keysym(uint32_t keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
    if ((keysym & 0xFF000000) == 0x01000000) return keysym & 0x00FFFFFF;
    // Keypad keysyms that type are 0xFF80 plus their ASCII character, bar the space.
    if (keysym == 0xFF80) return ' ';
    if (keysym == 0xFFBD || (keysym >= 0xFFAA && keysym <= 0xFFB9)) return keysym - 0xFF80;
    for (const Legacy& l : kLegacy)
        if (l.keysym == keysym) return l.code;
    return 0;
}

uint8_t character_of(uint32_t typed) {
    if (const Key* k = find(typed); k && k->ch) return k->ch;
    return cp1252_from_unicode(unicode_from_keysym(typed));
}

// Shift, Ctrl, Alt, AltGr, group switches: held while a dead key waits.
bool is_modifier(uint32_t keysym) {
    return (keysym >= 0xFFE1 && keysym <= 0xFFEE) || (keysym >= 0xFE01 && keysym <= 0xFE13) || keysym == 0xFF7E;
}

bool is_dead(uint32_t keysym) { return keysym >= 0xFE50 && keysym <= 0xFE8F; }

// What the dead keys make of the letters that follow them, in Windows-1252;
// `spacing` is the accent alone (a blank or the dead key again), 0 where
// Windows-1252 has none.
struct DeadKey {
    uint32_t keysym;
    char16_t spacing;
    const char16_t* pairs;  // base letter, then what it becomes
};
constexpr DeadKey kDeadKeys[] = {
    {0xFE50, u'`', u"aàeèiìoòuùAÀEÈIÌOÒUÙ"},
    {0xFE51, u'´', u"aáeéiíoóuúyýAÁEÉIÍOÓUÚYÝ"},
    {0xFE52, u'^', u"aâeêiîoôuûAÂEÊIÎOÔUÛ"},
    {0xFE53, u'~', u"aãnñoõAÃNÑOÕ"},
    {0xFE57, u'¨', u"aäeëiïoöuüyÿAÄEËIÏOÖUÜYŸ"},
    {0xFE58, u'°', u"aåAÅ"},
    {0xFE5A, 0, u"sšzžSŠZŽ"},
    {0xFE5B, u'¸', u"cçCÇ"},
};

// The character a dead key and the next character make; 0 when they make
// none, so that a pair no layout defines types nothing rather than a guess.
uint8_t compose(uint32_t dead, uint32_t typed, uint8_t ch) {
    for (const DeadKey& d : kDeadKeys) {
        if (d.keysym != dead) continue;
        if (ch == ' ' || typed == dead) return cp1252_from_unicode(d.spacing);
        for (const char16_t* p = d.pairs; p[0]; p += 2)
            if (cp1252_from_unicode(p[0]) == ch) return cp1252_from_unicode(p[1]);
    }
    return 0;
}

constexpr char kUsPlain[] = "`1234567890-=[]\\;',./";
constexpr char kUsShifted[] = "~!@#$%^&*()_+{}|:\"<>?";

}  // namespace

uint8_t virtual_key(uint32_t key) {
    if (key >= 'a' && key <= 'z') return static_cast<uint8_t>(key - 'a' + 'A');
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<uint8_t>(key);
    if (key >= 0xFFB0 && key <= 0xFFB9) return static_cast<uint8_t>(VK_NUMPAD0 + key - 0xFFB0);
    if (key >= 0xFFBE && key <= 0xFFCD) return static_cast<uint8_t>(VK_F1 + key - 0xFFBE);  // F1..F16
    const Key* k = find(key);
    return k ? k->vk : 0;
}

Press Keyboard::press(uint32_t key, uint32_t typed, Modifiers held) {
    Press p;
    p.vk = virtual_key(key);
    // Control and Alt combinations are commands, not typing.
    if (held.ctrl || held.alt || is_modifier(typed)) return p;
    if (is_dead(typed) && !m_dead) {
        m_dead = typed;
        return p;
    }
    p.ch = character_of(typed);
    if (m_dead) {
        // A control key (Backspace, Enter, Escape) drops the accent and does its job.
        if (p.ch >= 0x20 || is_dead(typed)) p.ch = compose(m_dead, typed, p.ch);
        m_dead = 0;
    }
    return p;
}

std::optional<uint32_t> keysym_named(std::string_view name) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(name[0])));
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        int n = 0;
        auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        if (ec == std::errc{} && end == name.data() + name.size() && n >= 1 && n <= 12)
            return static_cast<uint32_t>(0xFFBE + n - 1);
    }
    for (const Key& k : kKeys)
        if (k.name && name.size() == std::strlen(k.name) && strncasecmp(name.data(), k.name, name.size()) == 0)
            return k.keysym;
    return std::nullopt;
}

uint32_t us_layout(uint32_t key, bool shift) {
    if (!shift) return key;
    if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
    if (key > 0 && key < 0x80)
        if (const char* at = std::strchr(kUsPlain, static_cast<int>(key)))
            return static_cast<unsigned char>(kUsShifted[at - kUsPlain]);
    return key;
}

std::optional<UsKey> us_key_typing(uint8_t ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == ' ') return UsKey{ch, false};
    if (ch >= 'A' && ch <= 'Z') return UsKey{static_cast<uint32_t>(ch - 'A' + 'a'), true};
    if (ch == 0) return std::nullopt;
    if (std::strchr(kUsPlain, ch)) return UsKey{ch, false};
    if (const char* at = std::strchr(kUsShifted, ch))
        return UsKey{static_cast<unsigned char>(kUsPlain[at - kUsShifted]), true};
    return std::nullopt;
}

uint32_t keysym_of(uint8_t ch) {
    const uint32_t code = unicode_from_cp1252(ch);
    return code <= 0xFF ? code : 0x01000000 + code;
}

}  // namespace platform::keys
