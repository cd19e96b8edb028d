// lstr*, the ANSI casing, wsprintf, LoadString, procedure instances and sound.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kernel/resource.h"
#include "windows.h"

namespace {

// Runs the kernel string, formatting, resource and sound functions on tables of inputs with known
// results. The string tests pass plain buffers and compare both the text left behind and the
// returned pointer or length, while format() turns wvsprintf's output into a std::string that a
// table can hold. The lookup tests share one registration for the whole process: the Resources
// fixture registers kTable before each of its tests and an empty table after it.
// ResourcesUnregistered relies on that second step to find nothing, whichever test ran before it.
TEST(AnsiCase, UpperAndLowerMapTheLettersOfWindows1252) {
    struct Case {
        unsigned lower, upper;
    } letters[] = {{'a', 'A'}, {'z', 'Z'}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E},
                   {0xFF, 0x9F}, {0xE0, 0xC0}, {0xE9, 0xC9}, {0xF6, 0xD6}, {0xF8, 0xD8}, {0xFE, 0xDE}};
    for (const Case& c : letters) {
        char s[2] = {static_cast<char>(c.lower), 0};
        // The cast keeps bytes above 0x7F from comparing as negative numbers where char is signed.
        // AnsiUpper changes s in place, so the next check starts from the capital and has to come
        // back: 0xFF becomes 0x9F, then 0xFF again. That pair is 0x60 apart and 0x9A/0x8A only
        // 0x10, so subtracting 0x20 is not enough for every letter.
        EXPECT_EQ(static_cast<unsigned char>(*AnsiUpper(s)), c.upper) << std::hex << c.lower;
        EXPECT_EQ(static_cast<unsigned char>(*AnsiLower(s)), c.lower) << std::hex << c.upper;
    }
    // Everything else stays, in both directions: 0xF7 and 0xD7 are signs, not letters.
    for (unsigned b : {0x00u + '1', 0x00u + '@', 0x00u + '[', 0x00u + '`', 0x00u + '{', 0xF7u, 0xD7u, 0xDFu, 0x80u,
                       0x9Bu, 0xA0u, 0xBFu}) {
        // '@' and '[' lie just outside 'A' to 'Z', '`' and '{' just outside 'a' to 'z', so a range
        // that is off by one fails here.
        char s[2] = {static_cast<char>(b), 0};
        EXPECT_EQ(static_cast<unsigned char>(*AnsiUpper(s)), b) << std::hex << b;
        EXPECT_EQ(static_cast<unsigned char>(*AnsiLower(s)), b) << std::hex << b;
    }
}

TEST(AnsiCase, WorksInPlaceAndPassesNonStringsThrough) {
    char text[] = "Mot de passe \xE9t\xE9!";
    EXPECT_EQ(AnsiUpper(text), text);
    EXPECT_STREQ(text, "MOT DE PASSE \xC9T\xC9!");
    EXPECT_EQ(AnsiLower(text), text);
    EXPECT_STREQ(text, "mot de passe \xE9t\xE9!");
    EXPECT_EQ(AnsiUpper(nullptr), nullptr);
    // A small integer in place of a pointer must come back without being read as an address. 0x61
    // is also the code of 'a', so a result of 0x41 would mean it had been converted as a single
    // character.
    LPSTR atom = const_cast<LPSTR>(MAKEINTRESOURCE(0x61));
    EXPECT_EQ(AnsiUpper(atom), atom);
    EXPECT_EQ(AnsiLower(atom), atom);
}

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not its size: 7
// gives 1 - 0 = 1 and -3 gives 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Lstr, CompareCopyConcatenateMeasure) {
    struct Case {
        const char* a;
        const char* b;
        int cmp, cmpi;
    } cases[] = {
        {"abc", "abc", 0, 0},     {"abc", "ABC", 1, 0},       {"/s", "/S", 1, 0},
        {"abc", "abd", -1, -1},   {"ab", "abc", -1, -1},      {"", "", 0, 0},
        {"\xE9", "\xC9", 1, 0},   {"\xFF", "\x9F", 1, 0},     {"\xF7", "\xD7", 1, 1},
        {"z", "\xE0", -1, -1},    // bytes compare unsigned
        {"[", "a", -1, 1},        // '[' lies between the upper and the lower letters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(lstrcmp(c.a, c.b)), c.cmp) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(lstrcmp(c.b, c.a)), -c.cmp) << c.b << " vs " << c.a;
        // Ignoring case means comparing capitals. '[' is 0x5B, below 'a' (0x61) but above 'A'
        // (0x41), so the "[" and "a" row turns from -1 to 1 here; folding to small letters would
        // leave it at -1.
        EXPECT_EQ(sign(lstrcmpi(c.a, c.b)), c.cmpi) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(lstrcmpi(c.b, c.a)), -c.cmpi) << c.b << " vs " << c.a;
    }
    // The filler makes a forgotten terminator visible: without one, copying "leaf" would leave
    // "leafxxx..." for lstrcat to append to.
    char buffer[16] = "xxxxxxxxxxxxxxx";
    EXPECT_EQ(lstrcpy(buffer, "leaf"), buffer);
    EXPECT_EQ(lstrcat(buffer, "ves"), buffer);
    EXPECT_STREQ(buffer, "leafves");
    EXPECT_EQ(lstrlen(buffer), 7);
    EXPECT_EQ(lstrlen(""), 0);
    EXPECT_EQ(lstrlen(nullptr), 0);
}

std::string format(const char* fmt, ...) {
    // Has to hold the 1024 characters wvsprintf may write plus the terminator.
    char out[1100];
    std::memset(out, '#', sizeof out);
    va_list args;
    va_start(args, fmt);
    int n = wvsprintf(out, fmt, args);
    va_end(args);
    // The returned count leaves out the terminator. EXPECT is needed here because the ASSERT
    // macros return without a value and so do not compile in a function that returns a string.
    EXPECT_EQ(n, static_cast<int>(std::strlen(out))) << fmt;
    return out;
}

// Without an l, a number is cut to its low 16 bits and then read as signed or unsigned: -110 under
// %u is 65536 - 110 = 65426, 65535 under %d is -1, and 0x1ABCD under %X prints ABCD. With an l, 32
// bits count. Zero padding goes between the sign and the digits, a '-' flag turns it into blanks
// on the right, and a width never shortens a longer text.
TEST(Wsprintf, FormatsAsTheSixteenBitOriginal) {
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {format("%u", -110), "65426"},
        {format("%d", 65535), "-1"},
        {format("%i", 32768), "-32768"},
        {format("%d", -110), "-110"},
        {format("%x %X", 0xBEEF, 0x1ABCD), "beef ABCD"},
        {format("%ld %li", static_cast<int32_t>(-70000), static_cast<int32_t>(70000)), "-70000 70000"},
        {format("%lu", static_cast<uint32_t>(4000000000u)), "4000000000"},
        {format("%lx %lX", static_cast<uint32_t>(0xDEADBEEF), static_cast<uint32_t>(0xCAFE)), "deadbeef CAFE"},
        {format("%c%c", 'o', 'k'), "ok"},
        {format("[%s]", "leaves"), "[leaves]"},
        {format("100%%"), "100%"},
        {format("%5d|%-5d|%05d|%-05d", 42, 42, 42, 42), "   42|42   |00042|42   "},
        {format("%06d|%6d", -42, -42), "-00042|   -42"},
        {format("%04x|%8s|%-8s|%3c", 0xA, "ab", "ab", 'z'), "000a|      ab|ab      |  z"},
        {format("%2s", "longer"), "longer"},
        {format("%q"), "q"},  // an unknown type prints as itself
        {format("end%"), "end"},
        {format("no conversions"), "no conversions"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Wsprintf, StopsAt1024Characters) {
    std::string long_text(1500, 'a');
    char out[1600];
    EXPECT_EQ(wsprintf(out, "%s", long_text.c_str()), 1024);
    EXPECT_EQ(std::string(out), long_text.substr(0, 1024));
    // The width asks for 1999 blanks before the digit, so the cut at 1024 drops the digit itself
    // and the last character kept is a blank.
    EXPECT_EQ(wsprintf(out, "%2000d", 1), 1024);
    EXPECT_EQ(std::strlen(out), 1024u);
    EXPECT_EQ(out[1023], ' ');
}

// The test's own small table, registered as main registers the program's.
const uint8_t kPicture[] = {1, 2, 3};
// The sizes count the characters without a terminator, 12 for "Section.Name". The ids are
// deliberately out of order, and the bitmap is found by its name.
const platform::ResourceEntry kTable[] = {
    {platform::ResourceType::string, 7, nullptr, reinterpret_cast<const uint8_t*>("Section.Name"), 12},
    {platform::ResourceType::string, 1, nullptr, reinterpret_cast<const uint8_t*>("a.ini"), 5},
    {platform::ResourceType::string, 3, nullptr, reinterpret_cast<const uint8_t*>("Password"), 8},
    {platform::ResourceType::bitmap, 0, "PICTURE", kPicture, sizeof kPicture},
};

class Resources : public ::testing::Test {
protected:
    void SetUp() override { platform::register_resources(kTable); }
    void TearDown() override { platform::register_resources({}); }
};

TEST_F(Resources, LoadStringCopiesAtMostSizeMinusOneAndLeavesMissingIdsAlone) {
    struct Case {
        UINT id;
        int size;
        const char* expected;  // nullptr: the buffer is left alone
        int count;
    } cases[] = {
        {7, 40, "Section.Name", 12}, {1, 6, "a.ini", 5},   {7, 8, "Section", 7}, {7, 1, "", 0},
        {7, 0, nullptr, 0},          {2, 40, nullptr, 0}, {8, 40, nullptr, 0},  {0, 40, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The preset text shows whether LoadString wrote anything. The size includes the
        // terminator: 8 leaves room for the 7 characters of "Section", 1 for the terminator alone,
        // and 0 for nothing, so the buffer stays as it was. A count of 0 can therefore mean an
        // emptied buffer or an untouched one.
        char buffer[40] = "untouched";
        EXPECT_EQ(LoadString(1, c.id, buffer, c.size), c.count) << c.id << "/" << c.size;
        EXPECT_STREQ(buffer, c.expected ? c.expected : "untouched") << c.id << "/" << c.size;
    }
    EXPECT_EQ(LoadString(1, 7, nullptr, 40), 0);
}

TEST_F(Resources, FindByIdOrByNameIgnoringCase) {
    using platform::ResourceType;
    const platform::ResourceEntry* by_id = platform::find_resource(ResourceType::string, MAKEINTRESOURCE(3));
    ASSERT_NE(by_id, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(by_id->data), by_id->size), "Password");
    // The type is part of the key: id 3 exists, but only as a string.
    EXPECT_EQ(platform::find_resource(ResourceType::bitmap, MAKEINTRESOURCE(3)), nullptr);
    EXPECT_EQ(platform::find_resource(ResourceType::string, MAKEINTRESOURCE(0)), nullptr);
    EXPECT_EQ(platform::find_resource(ResourceType::string, "3"), nullptr);  // a name is not an id
    // The result is compared by address: a lookup returns the registered table's own entry and not
    // a copy, so the table must outlive the pointers handed out.
    for (const char* name : {"PICTURE", "picture", "PiCtUrE"})
        EXPECT_EQ(platform::find_resource(ResourceType::bitmap, name), &kTable[3]) << name;
    EXPECT_EQ(platform::find_resource(ResourceType::icon, "PICTURE"), nullptr);
}

TEST(ResourcesUnregistered, NothingIsFound) {
    char buffer[8] = "x";
    EXPECT_EQ(LoadString(1, 7, buffer, sizeof buffer), 0);
    EXPECT_EQ(platform::find_resource(platform::ResourceType::bitmap, "PICTURE"), nullptr);
}

int CALLBACK some_procedure() { return 42; }

TEST(ProcInstance, IsTheProcedureAndNoPenModuleExists) {
    FARPROC instance = MakeProcInstance(some_procedure, 1);
    // The instance is the procedure's own address, with nothing allocated in between, and freeing
    // a null one is accepted too.
    ASSERT_EQ(instance, &some_procedure);
    EXPECT_EQ(instance(), 42);
    FreeProcInstance(instance);
    FreeProcInstance(NULL);
    EXPECT_EQ(GetProcAddress(0, "RegisterPenApp"), nullptr);
    EXPECT_EQ(GetProcAddress(1, "RegisterPenApp"), nullptr);
}

TEST(Sound, StoppingSucceedsAndPlayingFails) {
    EXPECT_EQ(sndPlaySound(NULL, 0), TRUE);
    // A named sound reports failure even when asked to play asynchronously, so callers can't take
    // TRUE for granted.
    EXPECT_EQ(sndPlaySound("SystemStart", SND_ASYNC), FALSE);
}

}  // namespace
