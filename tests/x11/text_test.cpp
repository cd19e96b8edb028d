// Keysyms to virtual keys and Windows-1252, and captions to UTF-8.
#include <gtest/gtest.h>

#include "backend/x11/text.h"

namespace {

using namespace platform::x11;

// Each test walks a table of inputs and expected results, where an expected 0 means no key or no
// character. The conversions are plain calls that need no X server. A wrong row does not end its
// loop, so one run reports them all, with the input beside each.
TEST(X11Text, KeysymsToVirtualKeys) {
    struct Case {
        unsigned long keysym;
        uint8_t vk;
    };
    // Letters map to their capital's code, so 'a' gives 0x41. Keys that differ only in place share
    // a code: both Shifts give 0x10, and Home and keypad Home give 0x24.
    const Case cases[] = {
        {'a', 'A'},      {'z', 'Z'},        {'0', '0'},       {'9', '9'},      {0xFFBE, 0x70} /* F1 */,
        {0xFFC9, 0x7B} /* F12 */,           {0xFF0D, 0x0D},   {0xFF1B, 0x1B},  {0xFF09, 0x09},
        {0xFE20, 0x09} /* ISO_Left_Tab */,  {0xFF08, 0x08},   {0xFFFF, 0x2E},  {0xFF63, 0x2D},
        {0xFF50, 0x24},  {0xFF57, 0x23},    {0xFF55, 0x21},   {0xFF56, 0x22},  {0xFF51, 0x25},
        {0xFF52, 0x26},  {0xFF53, 0x27},    {0xFF54, 0x28},   {0xFFE1, 0x10},  {0xFFE2, 0x10},
        {0xFFE3, 0x11},  {0xFFE4, 0x11},    {0xFFE9, 0x12},   {0xFFEA, 0x12},  {0xFFB0, 0x60} /* KP_0 */,
        {0xFFB9, 0x69},  {0xFF95, 0x24} /* KP_Home */,        {0xFF8D, 0x0D},  {0xFFAB, 0x6B},
        {0xFFAD, 0x6D},  {0xFFAE, 0x6E},    {0xFFAF, 0x6F},   {0xFFAA, 0x6A},  {';', 0xBA},
        {'/', 0xBF},     {'\'', 0xDE},      {0xE9, 0} /* eacute */,            {0x20AC, 0},
        {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(vk_from_keysym(c.keysym), c.vk) << std::hex << "keysym 0x" << c.keysym;
}

TEST(X11Text, KeysymsToWindows1252) {
    struct Case {
        unsigned long keysym;
        uint8_t ch;
    };
    // Keysyms up to 0xFF are Latin-1, and 0x1000000 plus a code point is Unicode: 0x10020AC is
    // U+20AC, byte 0x80. Return and BackSpace have virtual keys but give no character here.
    const Case cases[] = {
        {'a', 'a'},          {'A', 'A'},          {' ', ' '},          {'~', '~'},
        {0xA0, 0xA0},        {0xE9, 0xE9},        {0xFF, 0xFF},        {0x20AC, 0x80} /* EuroSign */,
        {0x10020AC, 0x80},   {0x1000153, 0x9C} /* U+0153 oe */,        {0x13BD, 0x9C} /* legacy oe */,
        {0xAD2, 0x93},       {0xAA9, 0x97},       {0x1A9, 0x8A},       {0xFFAB, '+'} /* KP_Add */,
        {0xFFB7, '7'},       {0xFF80, ' '},       {0xFF0D, 0},         {0xFF08, 0},
        {0xFFBE, 0},         {0x10003B1, 0} /* alpha */,               {0x1000081, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp1252_from_keysym(c.keysym), c.ch) << std::hex << "keysym 0x" << c.keysym;
    // The five codes Windows-1252 leaves out never come back from Unicode.
    for (uint32_t code : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) EXPECT_EQ(cp1252_from_unicode(code), 0) << code;
}

TEST(X11Text, CaptionsToUtf8) {
    struct Case {
        std::string cp1252;
        std::string utf8;
    };
    // Output can be longer than input: 0xE9 becomes two bytes and 0x80 three. The unassigned 0x81
    // becomes U+FFFD instead of being dropped.
    const Case cases[] = {
        {"Tolvane 0.1", "Tolvane 0.1"},
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"\x80 \x85 \x99", "\xE2\x82\xAC \xE2\x80\xA6 \xE2\x84\xA2"},
        {"\x81", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_from_cp1252(c.cp1252), c.utf8) << c.cp1252;
}

}  // namespace
