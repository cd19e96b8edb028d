// The key table: what a key is called, what a press types, dead keys, and
// Windows-1252.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "core/cp1252.h"
#include "core/keys.h"

namespace platform::keys {
namespace {

constexpr uint32_t kShift = 0xFFE1, kAltGr = 0xFE03;
constexpr uint32_t kDeadGrave = 0xFE50, kDeadAcute = 0xFE51, kDeadCircumflex = 0xFE52, kDeadDiaeresis = 0xFE57,
                   kDeadCaron = 0xFE5A;

// Letters map to their capital's code, so 'a' gives 'A', and left and right modifiers share one
// code. A result of 0 means the keysym has no virtual key, as with AltGr and the dead keys.
TEST(Keys, VirtualKeysFromTheKeyWithoutModifiers) {
    struct Case {
        uint32_t keysym;
        uint8_t vk;
    };
    const Case cases[] = {
        {'a', 'A'},      {'z', 'Z'},        {'0', '0'},       {'9', '9'},      {0xFFBE, VK_F1},
        {0xFFC9, VK_F12}, {0xFF0D, VK_RETURN}, {0xFF1B, VK_ESCAPE}, {0xFF09, VK_TAB},
        {0xFE20, VK_TAB} /* ISO_Left_Tab */, {0xFF08, VK_BACK}, {0xFFFF, VK_DELETE}, {0xFF63, VK_INSERT},
        {0xFF50, VK_HOME}, {0xFF57, VK_END}, {0xFF55, VK_PRIOR}, {0xFF56, VK_NEXT}, {0xFF51, VK_LEFT},
        {0xFF52, VK_UP},  {0xFF53, VK_RIGHT}, {0xFF54, VK_DOWN}, {kShift, VK_SHIFT}, {0xFFE2, VK_SHIFT},
        {0xFFE3, VK_CONTROL}, {0xFFE4, VK_CONTROL}, {0xFFE9, VK_MENU}, {0xFFEA, VK_MENU},
        {0xFFB0, VK_NUMPAD0}, {0xFFB9, VK_NUMPAD9}, {0xFF95, VK_HOME} /* KP_Home */, {0xFF8D, VK_RETURN},
        {0xFFAB, VK_ADD}, {0xFFAD, VK_SUBTRACT}, {0xFFAE, VK_DECIMAL}, {0xFFAF, VK_DIVIDE},
        {0xFFAA, VK_MULTIPLY}, {';', 0xBA}, {'/', 0xBF}, {'\'', 0xDE}, {0xE9, 0} /* eacute */,
        {0x20AC, 0}, {kAltGr, 0}, {kDeadAcute, 0}, {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(virtual_key(c.keysym), c.vk) << std::hex << "keysym 0x" << c.keysym;
}

TEST(Keys, WhatAPressTypes) {
    struct Case {
        // key is the keysym without modifiers and decides vk; typed is what the layout made of the
        // press and decides ch. A German AltGr+Q is thus 'q' and '@', giving 'Q' and '@'.
        uint32_t key, typed;
        Modifiers held;
        uint8_t vk, ch;
    };
    // The flags are positional: Shift, Ctrl, Alt.
    const Modifiers none, shift{true, false, false}, ctrl{false, true, false}, alt{false, false, true};
    // Ctrl or Alt leaves the virtual key but suppresses the character, even for Backspace. Keysyms
    // from 0x1000000 up carry a Unicode code point: 0x10020AC is U+20AC, which Windows-1252 has at
    // 0x80, while U+03B1 has no place there and gives 0.
    const Case cases[] = {
        {'a', 'a', none, 'A', 'a'},
        {'a', 'A', shift, 'A', 'A'},
        {'a', 'a', ctrl, 'A', 0},
        {'s', 's', alt, 'S', 0},
        {'1', '!', shift, '1', '!'},
        // The control characters Windows types for these keys, on every backend.
        {0xFF08, 0xFF08, none, VK_BACK, 0x08},
        {0xFF0D, 0xFF0D, none, VK_RETURN, '\r'},
        {0xFF8D, 0xFF8D, none, VK_RETURN, '\r'},
        {0xFF1B, 0xFF1B, none, VK_ESCAPE, 0x1B},
        {0xFF09, 0xFF09, none, VK_TAB, '\t'},
        {0xFF09, 0xFE20, shift, VK_TAB, '\t'},
        {0xFF08, 0xFF08, ctrl, VK_BACK, 0},
        {0xFFFF, 0xFFFF, none, VK_DELETE, 0},
        {0xFF51, 0xFF51, shift, VK_LEFT, 0},
        {0xFFBE, 0xFFBE, none, VK_F1, 0},
        {' ', ' ', none, VK_SPACE, ' '},
        {kShift, kShift, shift, VK_SHIFT, 0},
        {0xFFAB, 0xFFAB, none, VK_ADD, '+'},
        {0xFFB7, 0xFFB7, none, VK_NUMPAD0 + 7, '7'},
        {0xFF80, 0xFF80, none, 0, ' '},
        // What the layout makes of a key: AltGr+Q on a German one.
        {'q', '@', none, 'Q', '@'},
        {'e', 0x20AC, none, 'E', 0x80},
        {0xE9, 0xE9, none, 0, 0xE9},
        {0xFF, 0xFF, none, 0, 0xFF},
        {0xA0, 0xA0, none, 0, 0xA0},
        {0, 0x10020AC, none, 0, 0x80},
        {0, 0x1000153, none, 0, 0x9C} /* U+0153 oe */,
        {0, 0x13BD, none, 0, 0x9C} /* legacy oe */,
        {0, 0xAD2, none, 0, 0x93},
        {0, 0xAA9, none, 0, 0x97},
        {0, 0x1A9, none, 0, 0x8A},
        {0, 0x10003B1, none, 0, 0} /* alpha */,
        {0, 0x1000081, none, 0, 0},
        {kAltGr, kAltGr, none, 0, 0},
    };
    for (const Case& c : cases) {
        // A new Keyboard for each row, so no pending accent can reach the next one.
        const Press p = Keyboard().press(c.key, c.typed, c.held);
        EXPECT_EQ(p.vk, c.vk) << std::hex << "key 0x" << c.key << " typed 0x" << c.typed;
        EXPECT_EQ(p.ch, c.ch) << std::hex << "key 0x" << c.key << " typed 0x" << c.typed;
    }
}

// A dead key types 0 and is remembered; the next character press combines with it or drops it.
// Pressing Shift in between leaves the accent waiting, otherwise a capital could not follow.
TEST(Keys, DeadKeysMakeTheLayoutsCharacterOrNothing) {
    struct Case {
        const char* what;
        std::vector<uint32_t> typed;  // one press each, no modifiers held
        // One entry for each press, with 0 where nothing is typed, so both lists have the same
        // length.
        std::vector<uint8_t> chars;
    };
    // An impossible pair uses up both presses: after the acute, the first 'x' types 0 and only the
    // second types 'x'. Two different accents cancel each other in the same way, and the 'e' after
    // them comes out plain.
    const Case cases[] = {
        {"acute e", {kDeadAcute, 'e'}, {0, 0xE9}},
        {"circumflex, Shift, E", {kDeadCircumflex, kShift, 'E'}, {0, 0, 0xCA}},
        {"diaeresis y and Y", {kDeadDiaeresis, 'y', kDeadDiaeresis, 'Y'}, {0, 0xFF, 0, 0x9F}},
        {"caron s", {kDeadCaron, 's'}, {0, 0x9A}},
        {"grave A", {kDeadGrave, 'A'}, {0, 0xC0}},
        {"acute, blank: the accent", {kDeadAcute, ' '}, {0, 0xB4}},
        {"acute twice: the accent", {kDeadAcute, kDeadAcute}, {0, 0xB4}},
        {"caron has no accent alone", {kDeadCaron, ' '}, {0, 0}},
        {"acute x: nothing, then x", {kDeadAcute, 'x', 'x'}, {0, 0, 'x'}},
        {"two accents: nothing", {kDeadAcute, kDeadGrave, 'e'}, {0, 0, 'e'}},
        {"Backspace drops the accent", {kDeadAcute, 0xFF08, 'e'}, {0, 0x08, 'e'}},
    };
    for (const Case& c : cases) {
        // One Keyboard serves the whole row, because the pending accent lives in it from press to
        // press.
        Keyboard keyboard;
        std::vector<uint8_t> got;
        // The same keysym serves as key and as typed. Shift is reported for E, Y and A alone, the
        // capitals used above, so a row with another capital needs it added here.
        for (uint32_t t : c.typed) got.push_back(keyboard.press(t, t, {t == 'E' || t == 'Y' || t == 'A'}).ch);
        EXPECT_EQ(got, c.chars) << c.what;
    }
}

// Case does not matter: "a" and "A" both give 'a', and "f12" works like "F12". Function keys run
// from F1, 0xFFBE, to F12, eleven higher at 0xFFC9; F0 and F13 name nothing.
TEST(Keys, ScriptNames) {
    struct Case {
        const char* name;
        std::optional<uint32_t> keysym;
    };
    const Case cases[] = {
        {"a", 'a'},          {"A", 'a'},         {"7", '7'},          {"F1", 0xFFBE},   {"f12", 0xFFC9},
        {"Backspace", 0xFF08}, {"enter", 0xFF0D}, {"ESCAPE", 0xFF1B}, {"Tab", 0xFF09},  {"Space", ' '},
        {"Delete", 0xFFFF},  {"Home", 0xFF50},   {"End", 0xFF57},     {"Left", 0xFF51}, {"Shift", kShift},
        {"Ctrl", 0xFFE3},    {"Alt", 0xFFE9},    {"F13", std::nullopt}, {"F0", std::nullopt},
        {"Hyper", std::nullopt}, {"", std::nullopt}, {"!", std::nullopt}, {"ab", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(keysym_named(c.name), c.keysym) << c.name;
}

// Every character of a US keyboard, typed on the key the script picks for
// it with the Shift it says, comes out as itself.
TEST(Keys, TheUsLayoutTypesEveryAsciiCharacterBack) {
    // Covers 0x20 to 0x7E, the printable characters; 0x7F is a control code and stays out.
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::optional<UsKey> us = us_key_typing(static_cast<uint8_t>(c));
        // us is dereferenced below, so a character without a key must end the test here.
        ASSERT_TRUE(us) << char(c);
        // us_key_typing picks the key and the Shift state, and us_layout turns them back into a
        // keysym. If the two disagree about a character, the press types something other than c.
        const Press p = Keyboard().press(us->key, us_layout(us->key, us->shift), {us->shift});
        EXPECT_EQ(p.ch, c) << char(c);
        EXPECT_NE(p.vk, 0) << char(c);
    }
    for (uint8_t c : {0x00, 0x08, 0x80, 0xE9}) EXPECT_FALSE(us_key_typing(c)) << int(c);
    // Characters the US layout lacks can still be typed with key 0: keysym_of turns the
    // Windows-1252 byte into a keysym, and the press must return the same byte.
    EXPECT_EQ(Keyboard().press(0, keysym_of(0xE9), {}).ch, 0xE9);
    EXPECT_EQ(Keyboard().press(0, keysym_of(0x80), {}).ch, 0x80);
}

TEST(Cp1252, CaptionsToUtf8AndTheUndefinedCodes) {
    struct Case {
        std::string cp1252;
        std::string utf8;
    };
    // The byte 0xE9 becomes two bytes in UTF-8 and 0x80, the euro sign, three. The undefined 0x81
    // turns into U+FFFD, the replacement character. A hex escape swallows any hex digits after it,
    // so a new row must not put a letter from a to f directly behind one.
    const Case cases[] = {
        {"Tolvane 0.1", "Tolvane 0.1"},
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"\x80 \x85 \x99", "\xE2\x82\xAC \xE2\x80\xA6 \xE2\x84\xA2"},
        {"\x81", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_from_cp1252(c.cp1252), c.utf8) << c.cp1252;
    // The five codes Windows-1252 leaves out never come back from Unicode.
    for (uint32_t code : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) EXPECT_EQ(cp1252_from_unicode(code), 0) << code;
}

}  // namespace
}  // namespace platform::keys
