// The dialog manager on small test dialogs: the modal loop, the keyboard
// interface, default buttons, item calls and the owner's disabling.
#include "dialog_fixture.h"

namespace tolvane_test {
namespace {

using platform::user::DialogItem;
using platform::user::DialogTemplate;

constexpr DialogItem kFormItems[] = {
    {10, "STATIC", "&Name:", 4, 4, 40, 10, SS_LEFT},
    {11, "EDIT", "", 48, 4, 60, 12, WS_BORDER | WS_TABSTOP},
    {12, "BUTTON", "&Check", 4, 20, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {IDOK, "BUTTON", "OK", 4, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {IDCANCEL, "BUTTON", "Cancel", 50, 40, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {13, "BUTTON", "&Apply", 96, 40, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
constexpr DialogTemplate kForm = {1, 10, 10, 140, 60, "Form", "MS Sans Serif", 8, kModalStyle, kFormItems};

// What the form's procedure saw when a button ended it.
struct FormEnd {
    std::string text;
    UINT check = 0;
};
FormEnd g_end;
std::vector<WPARAM> g_commands;
std::function<void(HWND)> g_on_init;

BOOL CALLBACK FormProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        if (g_on_init) g_on_init(dlg);
        return TRUE;
    case WM_COMMAND:
        if (wp == 11) return TRUE;  // the edit's notifications
        g_commands.push_back(wp);
        if (wp == IDOK || wp == IDCANCEL || wp == 13) {
            g_end.text = item_text(dlg, 11);
            g_end.check = IsDlgButtonChecked(dlg, 12);
            EndDialog(dlg, wp);
        }
        return TRUE;
    }
    return FALSE;
}

class DialogTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        g_end = {};
        g_commands.clear();
        g_on_init = nullptr;
    }
    int run_form(std::string_view keys, HWND owner = 0) {
        script(keys);
        return platform::user::run_modal_dialog(kForm, 0, owner, FormProc, 0);
    }
};

TEST_F(DialogTest, KeyboardInterface) {
    struct Case {
        const char* keys;
        int result;
        const char* text;
        UINT check;
    } cases[] = {
        {"key Enter", IDOK, "", 0},
        {"key Escape", IDCANCEL, "", 0},
        {"type ab\nkey Enter", IDOK, "ab", 0},              // the edit has the focus first
        {"key Tab\nkey Tab\nkey Tab\nkey Enter", IDCANCEL, "", 0},  // Enter presses the focused button
        {"key Shift+Tab\nkey Enter", 13, "", 0},             // Tab wraps backwards
        {"key Tab\nkey Space\nkey Enter", IDOK, "", 1},      // Space toggles the check box
        {"key Alt+C\nkey Alt+C\nkey Alt+C\nkey Enter", IDOK, "", 1},
        {"key Tab\nkey c\nkey Enter", IDOK, "", 1},           // a letter alone, off the edit
        {"type c\nkey Enter", IDOK, "c", 0},                  // but the edit takes letters
        {"key Tab\nkey Alt+N\ntype x\nkey Enter", IDOK, "x", 0},  // a label's mnemonic: the next control
        {"key Alt+A", 13, "", 0},
        {"key Tab\nkey Tab\nkey Right\nkey Right\nkey Enter", 13, "", 0},  // arrows stay in the group
        {"key Tab\nkey Tab\nkey Left\nkey Enter", 13, "", 0},
        {"key Alt+F4", IDCANCEL, "", 0},
        {"close", IDCANCEL, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        g_end = {};
        EXPECT_EQ(run_form(c.keys), c.result);
        EXPECT_EQ(g_end.text, c.text);
        EXPECT_EQ(g_end.check, c.check);
    }
}

}  // namespace
}  // namespace tolvane_test
