// The dialog tests' fixture: USER on a headless screen big enough for small
// dialogs, and helpers to read controls.
#pragma once

#include "../user/fixture.h"
#include "user/dialog.h"
#include "user/dialog_template.h"

namespace tolvane_test {

constexpr DWORD kModalStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

inline std::string item_text(HWND dlg, int id) {
    char buf[256];
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
}

// A message-filter hook for the tests: `probe` runs at each F2 key-down seen
// by a modal loop (which the hook consumes), so a script can look inside a
// running dialog; `filter` sees every call first and may consume a message.
inline std::function<void()> probe;
inline std::function<bool(int code, const MSG&)> filter;

inline LRESULT CALLBACK TestHook(int code, WPARAM, LPMSG msg) {
    if (filter && filter(code, *msg)) return TRUE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F2) {
        if (probe) probe();
        return TRUE;
    }
    return FALSE;
}

// What the tests' dialog procedures share: `on_init` runs at WM_INITDIALOG
// (which then returns TRUE), and SC_CLOSE is swallowed when `swallow_close`.
// Nothing when the message is the procedure's own to answer.
inline std::function<void(HWND)> on_init;
inline bool swallow_close = false;

inline std::optional<BOOL> shared_answer(HWND dlg, UINT msg, WPARAM wp) {
    if (msg == WM_INITDIALOG) {
        if (on_init) on_init(dlg);
        return TRUE;
    }
    if (msg == WM_SYSCOMMAND) return static_cast<BOOL>(swallow_close && wp == SC_CLOSE);
    return std::nullopt;
}

class DialogFixture : public UserTest {
protected:
    explicit DialogFixture(platform::Size screen = {320, 240}) : UserTest(screen) {}
    void SetUp() override {
        UserTest::SetUp();
        probe = nullptr;
        filter = nullptr;
        on_init = nullptr;
        swallow_close = false;
        SetWindowsHook(WH_MSGFILTER, TestHook);
    }
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, TestHook);
        UserTest::TearDown();
    }
};

// The ids of a dialog's push buttons that have the heavy border.
inline std::vector<int> default_buttons(HWND dlg) {
    std::vector<int> ids;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) ids.push_back(GetDlgCtrlID(c));
    return ids;
}

}  // namespace tolvane_test
