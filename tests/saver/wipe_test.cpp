// The change-password dialog, run in this process, hands no block back to
// the allocator while it still holds the typed password (the edit's text):
// every block is searched at its operator delete while the dialog runs. A
// search of the whole memory afterwards (the secrets test) cannot see this,
// since the allocator writes its own words over a freed block's start.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "../platform/user/fixture.h"
#include "password/password.h"
#include "resources.h"
#include "scenario.h"
#include "skeleton/skeleton.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_WIPE_SEARCH 0  // the sanitizer's own operator delete must pair with its new
#else
#define TOLVANE_WIPE_SEARCH 1
#endif

namespace {

// The password (twenty characters, the most a field takes, no two alike),
// each byte XORed with kMask, so that the test holds it in clear only in
// static storage, which is not searched. Any six of its characters in a row
// count as a copy, so a part of it left behind is found too.
constexpr unsigned char kMask = 0x5A;
constexpr unsigned char kMasked[] = {
    'Q' ^ kMask, 'x' ^ kMask, '7' ^ kMask, 'Z' ^ kMask, 'k' ^ kMask,
    '9' ^ kMask, 'W' ^ kMask, 'm' ^ kMask, '3' ^ kMask, 'V' ^ kMask,
    'b' ^ kMask, '8' ^ kMask, 'J' ^ kMask, 't' ^ kMask, '5' ^ kMask,
    'H' ^ kMask, 'p' ^ kMask, '2' ^ kMask, 'N' ^ kMask, 'r' ^ kMask,
};
constexpr size_t kRun = 6;

// Where each byte, letters folded, stands in the password; -1 for none.
struct Places {
    Places() {
        for (int& p : at) p = -1;
        for (size_t k = 0; k < sizeof kMasked; ++k) at[fold(kMasked[k] ^ kMask)] = static_cast<int>(k);
    }
    static unsigned char fold(unsigned char c) { return c | 0x20; }  // letters to lower case, digits kept
    int at[256];
} g_places;

bool holds_password(const unsigned char* p, size_t n) {
    for (size_t i = 0; i + kRun <= n; ++i) {
        int start = g_places.at[Places::fold(p[i])];
        if (start < 0 || start + kRun > sizeof kMasked) continue;
        size_t k = 1;
        while (k < kRun && g_places.at[Places::fold(p[i + k])] == start + static_cast<int>(k)) ++k;
        if (k == kRun) return true;
    }
    return false;
}

bool g_armed = false;
bool g_in_freed_block = false;
[[maybe_unused]] void search_freed(void* p) {  // only where the search replaces operator new
    if (g_armed && p && holds_password(static_cast<const unsigned char*>(p), malloc_usable_size(p)))
        g_in_freed_block = true;
}

}  // namespace

#if TOLVANE_WIPE_SEARCH
// Every block comes from malloc, so free takes it back.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    search_freed(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    search_freed(p);
    std::free(p);
}
#pragma GCC diagnostic pop
#endif

namespace {

class Wipe : public tolvane_test::UserTest {
protected:
    Wipe() : UserTest({640, 480}) {}
    void SetUp() override {
        UserTest::SetUp();
        setenv("TOLVANE_WINDIR", dir.path().c_str(), 1);
        resources::register_program_resources();
        GetIniEntries();
    }
    void TearDown() override {
        g_armed = false;
        unsetenv("TOLVANE_WINDIR");
        UserTest::TearDown();
    }
    scenario::TempDir dir;
};

TEST_F(Wipe, SettingAPasswordLeavesNoCopyInFreedMemory) {
    if (!TOLVANE_WIPE_SEARCH) GTEST_SKIP() << "the sanitizers keep operator delete";
    // Typed by pieces, so the script never holds six characters of it in a row.
    const std::string pieces = "type Qx7Z\ntype k9Wm\ntype 3Vb8\ntype Jt5H\ntype p2Nr\n";
    script(pieces + "key Tab\n" + pieces + "key Enter");
    g_in_freed_block = false;
    g_armed = true;
    int result = DialogBox(hMainInstance, MAKEINTRESOURCE(DLG_CHANGEPASSWORD), 0, DlgChangePassword);
    g_armed = false;
    EXPECT_EQ(result, TRUE);
    EXPECT_NE(scenario::read_file(dir.file("control.ini")).find("Password="), std::string::npos)
        << "the password was not set";
    EXPECT_FALSE(g_in_freed_block) << "a block given back to the allocator held the password";
}

}  // namespace
