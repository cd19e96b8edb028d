// The compositor's keymap through xkbcommon into the key table: keymaps as
// a compositor sends them (xkb's text form), made here from layout names.
#include "backend/wayland/keymap.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <windows.h>

namespace {

using platform::wayland::Keymap;

// The text of a keymap for `layout` (and `variant`), as a compositor sends it.
std::string keymap_text(const char* layout, const char* variant = "") {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    EXPECT_NE(keymap, nullptr) << "no keymap for layout " << layout;
    std::string text;
    if (keymap) {
        char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = s;
        std::free(s);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return text;
}

// The depressed-modifiers mask of the named modifiers in that keymap.
uint32_t mask_of(const std::string& text, std::initializer_list<const char*> mods) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    uint32_t mask = 0;
    for (const char* m : mods) mask |= 1u << xkb_keymap_mod_get_index(keymap, m);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return mask;
}

// A keymap loaded the way the backend loads one: the compositor's text
// with its trailing NUL.
void load(Keymap& k, const std::string& text) { ASSERT_TRUE(k.load(text.c_str(), text.size() + 1)); }

TEST(WaylandKeymap, KeysMeanWhatTheLayoutSays) {
    struct Case {
        const char* layout;
        uint32_t key;
        std::initializer_list<const char*> held;
        uint8_t vk;
        uint8_t ch;
    } cases[] = {
        {"us", KEY_A, {}, 'A', 'a'},
        {"us", KEY_A, {"Shift"}, 'A', 'A'},
        {"us", KEY_1, {"Shift"}, '1', '!'},
        {"us", KEY_BACKSPACE, {}, VK_BACK, 0x08},
        {"us", KEY_ENTER, {}, VK_RETURN, '\r'},
        {"us", KEY_ESC, {}, VK_ESCAPE, 0x1B},
        {"us", KEY_A, {"Control"}, 'A', 0},  // a command, not typing
        {"us", KEY_A, {"Mod1"}, 'A', 0},
        {"us", KEY_LEFTSHIFT, {}, VK_SHIFT, 0},
        {"us", KEY_F1, {}, VK_F1, 0},
        // Num Lock decides what the keypad's keys are.
        {"us", KEY_KP1, {"Mod2"}, VK_NUMPAD0 + 1, '1'},
        {"us", KEY_KP1, {}, VK_END, 0},
        // German: Z and Y change places; AltGr (level three) makes @ of Q.
        {"de", KEY_Y, {}, 'Z', 'z'},
        {"de", KEY_Q, {"Mod5"}, 'Q', '@'},
        {"de", KEY_LEFTBRACE, {}, 0, 0xFC},   // ü
        {"de", KEY_2, {"Shift"}, '2', '"'},
        {"fr", KEY_Q, {}, 'A', 'a'},
    };
    for (const Case& c : cases) {
        Keymap k;
        const std::string text = keymap_text(c.layout);
        load(k, text);
        const uint32_t mask = mask_of(text, c.held);
        k.set_modifiers(mask, 0, 0, 0);
        platform::keys::Keyboard kb;
        const platform::keys::Press p = k.translate(c.key, true, kb);
        EXPECT_EQ(p.vk, c.vk) << c.layout << " key " << c.key;
        EXPECT_EQ(p.ch, c.ch) << c.layout << " key " << c.key;
        EXPECT_EQ(k.translate(c.key, false, kb).vk, c.vk) << "release of " << c.layout << " key " << c.key;
    }
}

TEST(WaylandKeymap, DeadKeysComposeAsTheLayoutSays) {
    Keymap k;
    load(k, keymap_text("de"));
    platform::keys::Keyboard kb;
    // ^ then e: ê, typed by the second press alone.
    EXPECT_EQ(k.translate(KEY_GRAVE, true, kb).ch, 0);
    EXPECT_EQ(k.translate(KEY_E, true, kb).ch, 0xEA);
    // ^ then Backspace: the accent is dropped and Backspace does its job.
    EXPECT_EQ(k.translate(KEY_GRAVE, true, kb).ch, 0);
    EXPECT_EQ(k.translate(KEY_BACKSPACE, true, kb).ch, 0x08);
    EXPECT_EQ(k.translate(KEY_E, true, kb).ch, 'e');
}

TEST(WaylandKeymap, ANewKeymapReplacesTheOldAndABadOneKeepsIt) {
    Keymap k;
    platform::keys::Keyboard kb;
    load(k, keymap_text("us"));
    EXPECT_EQ(k.translate(KEY_Y, true, kb).ch, 'y');
    load(k, keymap_text("de"));
    EXPECT_EQ(k.translate(KEY_Y, true, kb).ch, 'z');
    const std::string bad = "xkb_keymap { nonsense";
    EXPECT_FALSE(k.load(bad.c_str(), bad.size()));
    EXPECT_EQ(k.translate(KEY_Y, true, kb).ch, 'z');
}

TEST(WaylandKeymap, ModifiersHeldAndRepeatingKeysComeFromTheKeymap) {
    Keymap k;
    EXPECT_EQ(k.translate(KEY_A, true, *std::make_unique<platform::keys::Keyboard>()).vk, 0)
        << "a key before any keymap means nothing";
    const std::string text = keymap_text("us");
    load(k, text);
    k.set_modifiers(mask_of(text, {"Shift", "Mod1"}), 0, 0, 0);
    const platform::keys::Modifiers held = k.held();
    EXPECT_TRUE(held.shift);
    EXPECT_FALSE(held.ctrl);
    EXPECT_TRUE(held.alt);
    EXPECT_TRUE(k.repeats(KEY_A));
    EXPECT_FALSE(k.repeats(KEY_LEFTSHIFT));
}

}  // namespace
