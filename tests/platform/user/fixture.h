// An in-process USER for tests. UserTest starts USER (with the system
// classes) on a headless backend of a small screen whose input and clock the
// test drives with the script language of the headless backend:
//
//     script("click left 10 10\nwait 100\ntype abc\nkey Enter");
//     auto code = run();  // GetMessage/TranslateMessage/DispatchMessage until
//                         // the program waits with the script used up
//
// run() returns the program's WM_QUIT code, or nothing when the script ran
// out first. When the script runs out inside a modal loop (a dialog), the
// loop gets a WM_QUIT and ends, as it would when the program quits; a failed
// `shot` or `dump` fails the test. Commands can also be appended while a
// modal loop runs (from a window procedure or a hook), and `pixel()` reads
// the screen as 0x00RRGGBB.
//
// Windows of the class kLogClass (kLogDblClass adds CS_DBLCLKS) record every
// message in `messages` and answer through `answer` when it gives a value,
// else through DefWindowProc. A pushed quit event would end the test process.
//
// A test that has not ended 30 s after its start fails, saying what it
// waited for (a message loop that never returns cannot fail otherwise).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "gdi/framebuffer.h"
#include "give_up.h"
#include "user/start.h"

namespace tolvane_test {

struct Logged {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Logged> messages;
inline std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> answer;

inline LRESULT CALLBACK LogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    messages.push_back({hwnd, msg, wp, lp});
    if (answer)
        if (auto r = answer(hwnd, msg, wp, lp)) return *r;
    return DefWindowProc(hwnd, msg, wp, lp);
}

constexpr const char* kLogClass = "TestLog";
constexpr const char* kLogDblClass = "TestLogDbl";
constexpr WPARAM kScriptEnded = 0x5E7D;  // the WM_QUIT code that stands for it

class UserTest : public ::testing::Test {
protected:
    explicit UserTest(platform::Size screen = {64, 48}) : m_screen(screen) {}

    void SetUp() override {
        m_give_up.emplace("the test to end");
        auto backend = std::make_unique<platform::headless::HeadlessBackend>(
            m_screen, std::vector<platform::headless::Command>{}, "test script");
        m_backend = backend.get();
        m_backend->on_end = [this](int status, const std::string& message) -> std::optional<platform::backend::Event> {
            if (status != 124) ADD_FAILURE() << "the script failed: " << message;
            m_script_ended = true;
            PostQuitMessage(kScriptEnded);
            return std::nullopt;
        };
        platform::backend::set_current(std::move(backend));
        std::string error;
        ASSERT_TRUE(platform::user::start(platform::backend::current(), error)) << error;
        messages.clear();
        answer = nullptr;
        for (auto [name, style] : {std::pair{kLogClass, 0}, std::pair{kLogDblClass, CS_DBLCLKS}}) {
            WNDCLASS wc{};
            wc.style = static_cast<UINT>(style);
            wc.lpfnWndProc = LogProc;
            wc.hbrBackground = GetStockObject(WHITE_BRUSH);
            wc.lpszClassName = name;
            ASSERT_NE(RegisterClass(&wc), 0);
        }
    }

    void TearDown() override {
        answer = nullptr;
        platform::backend::set_current(nullptr);
        if (!m_temp.empty() && !HasFailure()) std::filesystem::remove_all(m_temp);
    }

    // A directory of this test's own, made at the first call and removed at
    // the end unless the test failed (what it holds then shows why).
    const std::string& temp_dir() {
        if (m_temp.empty()) {
            std::string pattern = std::filesystem::temp_directory_path() / "tolvane-user-XXXXXX";
            if (mkdtemp(pattern.data())) m_temp = pattern;
            EXPECT_FALSE(m_temp.empty()) << "no temporary directory";
        }
        return m_temp;
    }

    platform::headless::HeadlessBackend& backend() { return *m_backend; }

    void script(std::string_view text) {
        auto parsed = platform::headless::parse_script(text);
        ASSERT_FALSE(parsed.error) << "line " << parsed.error->line << ": " << parsed.error->message;
        m_backend->append(std::move(parsed.commands));
    }

    std::optional<int> run() {
        m_script_ended = false;
        m_give_up->now_waiting_for("run(): the message loop to end once the program waited with the script used up");
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        m_give_up->now_waiting_for("the test to end");
        if (m_script_ended && msg.wParam == kScriptEnded) return std::nullopt;
        return static_cast<INT16>(msg.wParam);
    }

    // A window of the logging class; client coordinates for children.
    HWND window(DWORD style, int x, int y, int w, int h, HWND parent = 0, DWORD exstyle = 0,
                const char* cls = kLogClass, const char* text = "") {
        return CreateWindowEx(exstyle, cls, text, style, x, y, w, h, parent, 0, 0, nullptr);
    }

    // The messages logged for one window, in order, numbers only.
    std::vector<UINT> messages_of(HWND hwnd, std::initializer_list<UINT> only = {}) const {
        std::vector<UINT> out;
        for (const Logged& m : messages)
            if (m.hwnd == hwnd && (only.size() == 0 || std::find(only.begin(), only.end(), m.msg) != only.end()))
                out.push_back(m.msg);
        return out;
    }

    uint32_t pixel(int x, int y) const { return platform::screen().pixel(x, y); }

private:
    std::optional<testsupport::GiveUp> m_give_up;
    platform::Size m_screen;
    platform::headless::HeadlessBackend* m_backend = nullptr;
    bool m_script_ended = false;
    std::string m_temp;
};

}  // namespace tolvane_test
