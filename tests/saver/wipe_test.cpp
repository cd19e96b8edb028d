// The password dialogs, run in this process, leave no copy of a typed
// password, nor of its stored form (whoever has that can unlock: unlocking
// compares stored forms), where the process could later give it away:
// - in a block handed back to the allocator: every block is searched at its
//   operator delete while a dialog runs. A search of the whole memory
//   afterwards (the secrets test) cannot see this, since the allocator writes
//   its own words over a freed block's start;
// - on the dead stack below the dialog procedure: it is searched each time
//   the procedure returns, before anything else is called. Later calls write
//   over it, so a later search of the memory would find nothing there either.
#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "in_process.h"
#include "password/password.h"

// The sanitizer's own operator delete must pair with its new, and its fake
// stacks keep the locals of a function off the stack.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_WIPE_SEARCH 0
#else
#define TOLVANE_WIPE_SEARCH 1
#endif

namespace {

// Two passwords of twenty characters, the most a field takes: the stored
// one and the one that replaces it.
constexpr char kOld[] = "Qx7Zk9Wm3Vb8Jt5Hp2Nr";
constexpr char kNew[] = "Lg4Yc6Fd8Sa1Ue3Ki7Ow";
constexpr size_t kRun = 6;

unsigned char fold(unsigned char c) { return c | 0x20; }  // letters to lower case, digits kept

uint64_t run_at(const unsigned char* p) {
    uint64_t key = 0;
    for (size_t k = 0; k < kRun; ++k) key = key << 8 | fold(p[k]);
    return key;
}

// Every run of kRun bytes of both passwords (and, with `stored`, of their
// stored forms) as a sorted table in static storage, which no search here
// looks at: any copy of such a run counts, so a part left behind is found too.
class Secrets {
public:
    explicit Secrets(bool stored) {
        for (const char* clear : {kOld, kNew}) {
            char form[PASSWORD_BUFFER] = {};
            std::strcpy(form, clear);
            ConvertString(form);
            add(clear);
            if (stored) add(form);
        }
        std::sort(m_runs, m_runs + m_count);
    }
    bool in(const unsigned char* p, size_t n) const {
        for (size_t i = 0; i + kRun <= n; ++i)
            if (std::binary_search(m_runs, m_runs + m_count, run_at(p + i))) return true;
        return false;
    }

private:
    void add(const char* secret) {
        for (size_t i = 0; i + kRun <= std::strlen(secret); ++i)
            m_runs[m_count++] = run_at(reinterpret_cast<const unsigned char*>(secret) + i);
    }
    uint64_t m_runs[4 * PASSWORD_BUFFER];
    size_t m_count = 0;
};
// Freed blocks are searched for the typed passwords alone: the profile
// writer hands back blocks that held the stored form it wrote, which the
// file holds anyway.
const Secrets g_typed(false);
const Secrets g_secrets(true);

bool g_armed = false;
bool g_in_freed_block = false;
[[maybe_unused]] void search_freed(void* p) {  // only where the search replaces operator new
    if (g_armed && p && g_typed.in(static_cast<const unsigned char*>(p), malloc_usable_size(p)))
        g_in_freed_block = true;
}

// The dead stack searched: the frames of the procedure and of its own
// helpers, which lie right below its caller's, and the first of the
// platform's below them.
constexpr size_t kDeadStack = 2 << 10;
unsigned char g_dead[kDeadStack];
DLGPROC g_watched;
UINT g_leak_msg;      // the first message after which the dead stack held a secret
WPARAM g_leak_param;
bool g_on_stack = false;

// Zeroes the stack below its caller, so that only what is written there
// after it counts: an earlier, deeper call leaves its frames too, and the
// profile reader and writer leave lines of the file in theirs.
[[gnu::noinline]] void scrub_stack() {
    volatile unsigned char below[2 * kDeadStack];
    for (auto& b : below) b = 0;
}

// Stands for the dialog procedure: calls it on a scrubbed stack, then copies
// the stack it left below, with no call in between (a call would write its
// frame over it).
BOOL CALLBACK Watch(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    scrub_stack();
    BOOL result = g_watched(hDlg, msg, wParam, lParam);
    volatile unsigned char here = 0;
    const uintptr_t top = reinterpret_cast<uintptr_t>(&here);
    for (size_t i = 0; i < kDeadStack; ++i)
        g_dead[i] = *reinterpret_cast<const volatile unsigned char*>(top - kDeadStack + i);
    if (!g_on_stack && g_secrets.in(g_dead, kDeadStack)) {
        g_on_stack = true;
        g_leak_msg = msg;
        g_leak_param = wParam;
    }
    return result;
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

// Typed by pieces, so the script never holds a run of the password.
std::string typed(const char* password) {
    std::string s;
    for (size_t i = 0; password[i]; i += 4) s += "type " + std::string(password + i, 4) + "\n";
    return s;
}

class Wipe : public tolvane_test::SaverInProcess {
protected:
    void TearDown() override {
        g_armed = false;
        SaverInProcess::TearDown();
    }
};

TEST_F(Wipe, SettingAPasswordLeavesNoCopyInFreedMemory) {
    if (!TOLVANE_WIPE_SEARCH) GTEST_SKIP() << "the sanitizers keep operator delete";
    script(typed(kOld) + "key Tab\n" + typed(kOld) + "key Enter");
    g_in_freed_block = false;
    g_armed = true;
    int result = DialogBox(hMainInstance, MAKEINTRESOURCE(DLG_CHANGEPASSWORD), 0, DlgChangePassword);
    g_armed = false;
    EXPECT_EQ(result, TRUE);
    EXPECT_NE(scenario::read_file(dir.file("control.ini")).find("Password="), std::string::npos)
        << "the password was not set";
    EXPECT_FALSE(g_in_freed_block) << "a block given back to the allocator held the password";
}

TEST_F(Wipe, ThePasswordDialogsLeaveNoSecretOnTheStack) {
    if (!TOLVANE_WIPE_SEARCH) GTEST_SKIP() << "the sanitizers' fake stacks keep locals off the stack";
    const struct {
        const char* name;
        int dialog;
        DLGPROC proc;
        std::string script;
        const char* stored_after;  // the password whose stored form the file holds afterwards
    } cases[] = {
        {"change", DLG_CHANGEPASSWORD, DlgChangePassword,
         typed(kOld) + "key Tab\n" + typed(kNew) + "key Tab\n" + typed(kNew) + "key Enter\n", kNew},
        {"unlock", DLG_GETPASSWORD, DlgGetPassword, typed(kOld) + "key Enter\n", kOld},
    };
    for (const auto& c : cases) {
        scenario::write_file(dir.file("control.ini"), scenario::protected_ini(kOld));
        script(c.script);
        g_watched = c.proc;
        g_on_stack = false;
        int result = DialogBox(hMainInstance, MAKEINTRESOURCE(c.dialog), 0, Watch);
        EXPECT_EQ(result, TRUE) << c.name;
        const std::string stored = scenario::protected_ini(c.stored_after);
        EXPECT_NE(scenario::read_file(dir.file("control.ini")).find(stored.substr(stored.find("Password="))),
                  std::string::npos)
            << c.name << ": the stored form is not the one expected";
        EXPECT_FALSE(g_on_stack) << c.name << ": the stack below the dialog procedure held a password or its stored "
                                 << "form after message " << std::hex << g_leak_msg << " (" << g_leak_param << ")";
    }
}

}  // namespace
