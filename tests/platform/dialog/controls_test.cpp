// The controls in a running dialog: editing keys, limits, password masking,
// and the system menu's Close with Alt+F4.
#include "dialog_fixture.h"
#include "user/start.h"

namespace tolvane_test {
namespace {

using platform::user::DialogItem;
using platform::user::DialogTemplate;

constexpr DialogItem kEditItems[] = {
    {20, "EDIT", "", 4, 4, 80, 12, WS_BORDER | WS_TABSTOP},
    {21, "EDIT", "", 4, 20, 80, 12, ES_PASSWORD | WS_BORDER | WS_TABSTOP},
    {22, "EDIT", "", 4, 36, 80, 12, WS_BORDER | WS_TABSTOP},
    {23, "EDIT", "", 4, 52, 16, 12, WS_BORDER | WS_TABSTOP},
    {IDOK, "BUTTON", "OK", 90, 4, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, "BUTTON", "Cancel", 90, 22, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
constexpr DialogTemplate kEdits = {1, 4, 4, 140, 70, "Edits", "MS Sans Serif", 8, kModalStyle, kEditItems};

struct Seen {
    std::string text[4];
    DWORD sel = 0;
    std::vector<std::pair<WPARAM, WORD>> notes;  // (id, code) from the edits
};
Seen g_seen;

BOOL CALLBACK EditsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (auto answer = shared_answer(dlg, msg, wp)) return *answer;
    switch (msg) {
    case WM_COMMAND:
        if (wp >= 20 && wp <= 23) {
            g_seen.notes.push_back({wp, HIWORD(lp)});
            return TRUE;
        }
        for (int i = 0; i < 4; ++i) g_seen.text[i] = item_text(dlg, 20 + i);
        g_seen.sel = static_cast<DWORD>(SendDlgItemMessage(dlg, 20, EM_GETSEL, 0, 0));
        EndDialog(dlg, wp);
        return TRUE;
    }
    return FALSE;
}

class ControlsTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        g_seen = {};
    }
    int run_edits(std::string_view keys) {
        script(keys);
        return platform::user::run_modal_dialog(kEdits, 0, 0, EditsProc, 0);
    }
};

TEST_F(ControlsTest, EditingKeys) {
    // The dialog starts with the focus in edit 20 and all of its text selected.
    struct Case {
        const char* keys;
        const char* text;
        WORD sel_start, sel_end;
    } cases[] = {
        {"", "abc", 0, 3},
        {"type x", "x", 1, 1},
        {"key End\nkey Backspace", "ab", 2, 2},
        {"key Home\nkey Delete", "bc", 0, 0},
        {"key End\nkey Delete", "abc", 3, 3},
        {"key Home\nkey Backspace", "abc", 0, 0},
        {"key Left\ntype Q", "Qabc", 1, 1},  // Left first ends the selection at its start
        {"key Right\ntype Q", "abcQ", 4, 4},
        {"key Home\nkey Right\nkey Shift+Right\ntype Z", "aZc", 2, 2},
        {"key End\nkey Shift+Left\nkey Shift+Left", "abc", 1, 3},
        {"key End\nkey Shift+Home\nkey Delete", "", 0, 0},
        {"key Backspace", "", 0, 0},
        {"key Ctrl+A\nkey End", "abc", 3, 3},  // no character below a blank is typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        g_seen = {};
        on_init = [](HWND dlg) { SetDlgItemText(dlg, 20, "abc"); };
        EXPECT_EQ(run_edits(std::string(c.keys) + "\nkey Enter"), IDOK);
        EXPECT_EQ(g_seen.text[0], c.text);
        EXPECT_EQ(g_seen.sel, static_cast<DWORD>(MAKELONG(c.sel_start, c.sel_end)));
    }
}

TEST_F(ControlsTest, EditNotifications) {
    on_init = [](HWND dlg) { SendDlgItemMessage(dlg, 22, EM_LIMITTEXT, 2, 0); };
    EXPECT_EQ(run_edits("type a\nkey Tab\nkey Tab\ntype xyz\nkey Enter"), IDOK);
    EXPECT_EQ(g_seen.text[2], "xy");
    using N = std::pair<WPARAM, WORD>;
    // The opening focus and the text typed, the focus leaving by Tab, the
    // limit reached, the dialog going.
    std::vector<N> want = {{20, EN_SETFOCUS}, {20, EN_CHANGE},  {20, EN_KILLFOCUS}, {21, EN_SETFOCUS},
                           {21, EN_KILLFOCUS}, {22, EN_SETFOCUS}, {22, EN_CHANGE},  {22, EN_CHANGE},
                           {22, EN_MAXTEXT},   {22, EN_KILLFOCUS}};
    EXPECT_EQ(g_seen.notes, want);

    // WM_SETTEXT sends EN_CHANGE; a narrow edit without ES_AUTOHSCROLL takes
    // only what fits.
    g_seen = {};
    on_init = [](HWND dlg) { SetDlgItemText(dlg, 21, "p"); };
    EXPECT_EQ(run_edits("key Tab\nkey Tab\nkey Tab\ntype 1234567890\nkey Enter"), IDOK);
    EXPECT_EQ(g_seen.notes.front(), N(21, EN_CHANGE));
    EXPECT_GT(g_seen.text[3].size(), 0u);
    EXPECT_LT(g_seen.text[3].size(), 10u);
    EXPECT_EQ(g_seen.notes.end()[-2], N(23, EN_MAXTEXT));
}

TEST_F(ControlsTest, EditLimitZeroMeansThirtyThousand) {
    HWND parent = window(WS_POPUP, 0, 0, 100, 50);
    HWND edit = CreateWindow("EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 90, 20, parent, 5, 0, nullptr);
    ASSERT_TRUE(edit);
    SendMessage(edit, EM_LIMITTEXT, 0, 0);
    SetWindowText(edit, std::string(29999, 'a').c_str());
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(29999, 29999));
    SendMessage(edit, WM_CHAR, 'b', 0);
    SendMessage(edit, WM_CHAR, 'c', 0);
    SendMessage(edit, WM_CHAR, 0x01, 0);  // a control character is not text
    EXPECT_EQ(GetWindowTextLength(edit), 30000);
}

// A password edit draws a star per character, hands its text to its own
// program through WM_GETTEXT, and the window dump shows only its length.
TEST_F(ControlsTest, PasswordIsMasked) {
    std::string dump;
    probe = [&] { dump = platform::user::dump_window_tree(); };
    int compared = 0, differ = 0;
    filter = [&](int, const MSG& m) {
        if (m.message != WM_KEYDOWN || m.wParam != VK_F3) return false;
        HWND dlg = GetActiveWindow();
        RECT plain, secret;
        GetWindowRect(GetDlgItem(dlg, 20), &plain);
        GetWindowRect(GetDlgItem(dlg, 21), &secret);
        for (int y = 0; y < plain.bottom - plain.top; ++y)
            for (int x = 0; x < plain.right - plain.left; ++x, ++compared)
                differ += pixel(plain.left + x, plain.top + y) != pixel(secret.left + x, secret.top + y);
        return true;
    };
    on_init = [](HWND d) { SetDlgItemText(d, 20, "***"); };
    // Type the password, then leave the edits so that no caret shows.
    EXPECT_EQ(run_edits("key Tab\ntype pw1\nkey Tab\nkey Tab\nkey Tab\nkey F2\nkey F3\nkey Enter"), IDOK);
    EXPECT_EQ(g_seen.text[1], "pw1");
    EXPECT_NE(dump.find("<3 characters>"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("pw1"), std::string::npos) << dump;
    // Edit 20 shows "***" as plain text: the two look the same, pixel for pixel.
    EXPECT_GT(compared, 0);
    EXPECT_EQ(differ, 0);
}

std::string centre_of(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

// A press shows the button pushed in; only a release over it clicks it.
TEST_F(ControlsTest, ButtonsByMouse) {
    std::vector<WORD> states;
    HWND ok = 0;
    probe = [&] { states.push_back(static_cast<WORD>(SendMessage(ok, BM_GETSTATE, 0, 0)) & 0x0004); };
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "released over it" : "released outside");
        on_init = [&](HWND dlg) {
            ok = GetDlgItem(dlg, IDOK);
            script("down left " + centre_of(ok) + "\nkey F2\n" +
                   (inside ? "up left" : "move 300 230\nkey F2\nup left\nkey Escape"));
        };
        states.clear();
        EXPECT_EQ(run_edits(""), inside ? IDOK : IDCANCEL);
        EXPECT_EQ(states, (inside ? std::vector<WORD>{4} : std::vector<WORD>{4, 0}));
    }
    // A disabled button takes no click.
    on_init = [&](HWND dlg) {
        EnableWindow(GetDlgItem(dlg, IDOK), FALSE);
        script("click left " + centre_of(GetDlgItem(dlg, IDOK)) + "\nkey Escape");
    };
    EXPECT_EQ(run_edits(""), IDCANCEL);
}

// An icon control takes its icon's size, whatever size its template gives:
// 0 x 0 or one smaller than the icon.
TEST_F(ControlsTest, IconControlTakesTheIconSize) {
    HICON icon = LoadIcon(0, IDI_HAND);
    ASSERT_NE(icon, 0);
    for (int16_t cx : {0, 18}) {
        const int16_t cy = cx ? 20 : 0;
        const DialogItem items[] = {{108, "STATIC", "", 3, 3, cx, cy, SS_ICON},
                                    {1, "BUTTON", "OK", 40, 30, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}};
        const DialogTemplate notice = {1, 8, 16, 120, 50, "Notice", "MS Sans Serif", 8, kModalStyle, items};
        RECT r{};
        HICON shown = 0;
        auto proc = [](HWND dlg, UINT msg, WPARAM wp, LPARAM) -> BOOL {
            if (msg == WM_INITDIALOG) SendDlgItemMessage(dlg, 108, STM_SETICON, LoadIcon(0, IDI_HAND), 0);
            if (msg == WM_COMMAND) EndDialog(dlg, wp);
            return msg == WM_INITDIALOG || msg == WM_COMMAND;
        };
        probe = [&] {
            HWND control = GetDlgItem(GetActiveWindow(), 108);
            GetWindowRect(control, &r);
            shown = static_cast<HICON>(SendMessage(control, STM_GETICON, 0, 0));
        };
        script("key F2\nkey Enter");
        EXPECT_EQ(platform::user::run_modal_dialog(notice, 0, 0, proc, 0), IDOK);
        EXPECT_EQ(shown, icon);
        EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXICON)) << "template " << cx << " x " << cy;
        EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYICON)) << "template " << cx << " x " << cy;
    }
}

}  // namespace
}  // namespace tolvane_test
