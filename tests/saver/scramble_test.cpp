// In-process tests of the password's stored form: the guarded step, the two
// passes, and the properties the dialogs rely on.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "password/password.h"

namespace {

// The accepted set, written out from the file format rather than from the code.
bool accepted(int b) {
    if (b <= 0x20) return false;
    if (b == 0x3D || b == 0x5B || b == 0x5D) return false;
    if (b >= 0x7F && b <= 0x90) return false;
    if (b >= 0x93 && b <= 0x9F) return false;
    return true;
}

std::string converted(std::string text) {
    char buffer[64] = {};
    text.copy(buffer, sizeof buffer - 1);
    ConvertString(buffer);
    return buffer;
}

std::string hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

TEST(TwiddleBits, AppliesOnlyStepsThatLandInTheAcceptedSet) {
    for (int byte = 1; byte < 256; ++byte)
        for (int v = 0; v < 256; ++v) {
            BYTE b = static_cast<BYTE>(byte);
            INT16 applied = TwiddleBits(&b, static_cast<INT16>(v | 0x7F00));  // high bits take no part
            int candidate = byte ^ v;
            ASSERT_EQ(applied, accepted(candidate) ? 1 : 0) << "byte " << byte << " value " << v;
            ASSERT_EQ(b, applied ? candidate : byte) << "byte " << byte << " value " << v;
        }
}

TEST(ConvertString, StoredForms) {
    struct Case {
        const char* password;
        std::string stored;
        const char* why;
    };
    const Case cases[] = {
        {"", "", "no pass: the empty value means no password"},
        // 'A' ^ 1 = '@', then ^ 0xA5.
        {"a", "\xE5", "one character: a step with 1, then the fixed character"},
        // '=' ^ 1 = '<' is applied, '<' ^ 0xA5 = 0x99 is refused.
        {"=", "<", "a refused step leaves the byte"},
        // '<' ^ 1 = '=' and '<' ^ 0xA5 = 0x99 are both refused.
        {"<", "<", "every step refused: the password's own byte stays"},
        // Forward: A -> C -> E6; B -> @ -> A -> A7. Backward: A7 -> A5, then
        // A5 ^ A5 = 0 is refused; E6 -> E4, ^0 leaves it, ^A5 -> 41.
        {"ab", "A\xA5", "two characters: both passes, the position-0 step"},
        {"AB", "A\xA5", "upper case gives the same form"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(converted(c.password)), hex(c.stored)) << c.why << " (\"" << c.password << "\")";
}

TEST(ConvertString, LetterCaseDoesNotMatter) {
    const char* pairs[][2] = {{"secret", "SECRET"}, {"MiXeD 123", "mIxEd 123"}, {"\xE9t\xE9", "\xC9T\xC9"}};
    for (auto& p : pairs) EXPECT_EQ(hex(converted(p[0])), hex(converted(p[1]))) << p[0];
}

// For random passwords, every byte of the stored form is either in the
// accepted set or the upper-cased password's own byte, and the length holds.
TEST(ConvertString, RandomPasswordsStayWithinTheAcceptedSet) {
    std::mt19937 gen(20240601);
    std::uniform_int_distribution<int> length(0, 20), byte(1, 255);
    for (int n = 0; n < 10000; ++n) {
        char password[PASSWORD_BUFFER] = {};
        int len = length(gen);
        for (int i = 0; i < len; ++i) password[i] = static_cast<char>(byte(gen));
        char upper[PASSWORD_BUFFER];
        lstrcpy(upper, password);
        AnsiUpper(upper);
        char stored[PASSWORD_BUFFER];
        lstrcpy(stored, password);
        ConvertString(stored);

        ASSERT_EQ(lstrlen(stored), len) << hex(password);
        for (int i = 0; i < len; ++i) {
            int b = static_cast<unsigned char>(stored[i]);
            ASSERT_TRUE(accepted(b) || stored[i] == upper[i])
                << "byte " << i << " of " << hex(stored) << " from " << hex(password);
        }
        ASSERT_EQ(converted(password), stored) << "the same text gives the same form";
    }
}

}  // namespace
