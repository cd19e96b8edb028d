// Keysyms to virtual keys and Windows-1252, Windows-1252 to UTF-8.
#include "backend/x11/text.h"

#include <array>

#define XK_PUBLISHING
#define XK_TECHNICAL
#include <X11/keysym.h>

namespace platform::x11 {
namespace {

// Windows-1252 0x80..0x9F; 0 marks the five codes it leaves undefined.
constexpr std::array<uint16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The legacy keysyms of the characters Windows-1252 adds to Latin-1; newer
// layouts send them as Unicode keysyms instead.
struct LegacyKeysym {
    unsigned long keysym;
    uint16_t code;
};
constexpr LegacyKeysym kLegacy[] = {
    {XK_EuroSign, 0x20AC}, {XK_singlelowquotemark, 0x201A}, {XK_function, 0x0192},
    {XK_doublelowquotemark, 0x201E}, {XK_ellipsis, 0x2026}, {XK_dagger, 0x2020},
    {XK_doubledagger, 0x2021}, {XK_permille, 0x2030}, {XK_Scaron, 0x0160}, {XK_OE, 0x0152},
    {XK_Zcaron, 0x017D}, {XK_leftsinglequotemark, 0x2018}, {XK_rightsinglequotemark, 0x2019},
    {XK_leftdoublequotemark, 0x201C}, {XK_rightdoublequotemark, 0x201D},
    {XK_enfilledcircbullet, 0x2022}, {XK_endash, 0x2013}, {XK_emdash, 0x2014},
    {XK_trademark, 0x2122}, {XK_scaron, 0x0161}, {XK_oe, 0x0153}, {XK_zcaron, 0x017E},
    {XK_Ydiaeresis, 0x0178},
};

struct KeyVk {
    unsigned long keysym;
    uint8_t vk;
};
// The numbers are the platform's VK_ codes; the OEM keys are those of a US layout.
constexpr KeyVk kKeys[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, 0x09}, {XK_ISO_Left_Tab, 0x09}, {XK_Clear, 0x0C},
    {XK_Return, 0x0D}, {XK_Shift_L, 0x10}, {XK_Shift_R, 0x10}, {XK_Control_L, 0x11},
    {XK_Control_R, 0x11}, {XK_Alt_L, 0x12}, {XK_Alt_R, 0x12}, {XK_Meta_L, 0x12},
    {XK_Meta_R, 0x12}, {XK_Pause, 0x13}, {XK_Caps_Lock, 0x14}, {XK_Escape, 0x1B},
    {XK_space, 0x20}, {XK_Prior, 0x21}, {XK_Next, 0x22}, {XK_End, 0x23}, {XK_Home, 0x24},
    {XK_Left, 0x25}, {XK_Up, 0x26}, {XK_Right, 0x27}, {XK_Down, 0x28}, {XK_Print, 0x2C},
    {XK_Insert, 0x2D}, {XK_Delete, 0x2E}, {XK_Help, 0x2F}, {XK_Num_Lock, 0x90},
    {XK_Scroll_Lock, 0x91},
    // The keypad with Num Lock off moves the caret, as the editing keys do.
    {XK_KP_Home, 0x24}, {XK_KP_Left, 0x25}, {XK_KP_Up, 0x26}, {XK_KP_Right, 0x27},
    {XK_KP_Down, 0x28}, {XK_KP_Prior, 0x21}, {XK_KP_Next, 0x22}, {XK_KP_End, 0x23},
    {XK_KP_Begin, 0x0C}, {XK_KP_Insert, 0x2D}, {XK_KP_Delete, 0x2E}, {XK_KP_Enter, 0x0D},
    {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B}, {XK_KP_Separator, 0x6C},
    {XK_KP_Subtract, 0x6D}, {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F},
    {XK_semicolon, 0xBA}, {XK_equal, 0xBB}, {XK_comma, 0xBC}, {XK_minus, 0xBD},
    {XK_period, 0xBE}, {XK_slash, 0xBF}, {XK_grave, 0xC0}, {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC}, {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE},
};

uint32_t unicode_from_keysym(unsigned long keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
    if ((keysym & 0xFF000000) == 0x01000000) return keysym & 0x00FFFFFF;
    // Keypad keysyms that type are 0xFF80 plus their ASCII character, bar the space.
    if (keysym == XK_KP_Space) return ' ';
    if (keysym == XK_KP_Equal || (keysym >= XK_KP_Multiply && keysym <= XK_KP_9)) return keysym - 0xFF80;
    for (const auto& l : kLegacy)
        if (l.keysym == keysym) return l.code;
    return 0;
}

}  // namespace

uint8_t vk_from_keysym(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint8_t>(keysym - XK_a + 'A');
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint8_t>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint8_t>(keysym);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<uint8_t>(keysym - XK_KP_0 + 0x60);
    if (keysym >= XK_F1 && keysym <= XK_F16) return static_cast<uint8_t>(keysym - XK_F1 + 0x70);
    for (const auto& k : kKeys)
        if (k.keysym == keysym) return k.vk;
    return 0;
}

uint8_t cp1252_from_unicode(uint32_t code) {
    if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF)) return static_cast<uint8_t>(code);
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == code) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

uint8_t cp1252_from_keysym(unsigned long keysym) { return cp1252_from_unicode(unicode_from_keysym(keysym)); }

std::string utf8_from_cp1252(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        uint32_t code = c;
        if (c >= 0x80 && c <= 0x9F) code = kHighControls[c - 0x80] ? kHighControls[c - 0x80] : 0xFFFD;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace platform::x11
