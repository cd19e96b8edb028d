// The dialog manager on small test dialogs: the modal loop, the keyboard
// interface, default buttons, item calls and the owner's disabling.
#include <map>

#include "dialog_fixture.h"

namespace tolvane_test {
namespace {

using platform::user::DialogItem;
using platform::user::DialogTemplate;

// Drives small dialogs with scripted input and compares the result, the commands sent and the
// state of the controls with what the dialog manager should give. run_form queues the keys and
// enters the modal loop; FormProc logs the commands and copies the form's state into g_end just
// before it ends the dialog, since the controls cannot be read after that. The probe and filter
// hooks look inside a running loop or take messages from it. Later tests nest dialogs through
// NestedProc, call the item functions on a plain window, and check the placing of windows on
// monitors without any dialog.
constexpr DialogItem kFormItems[] = {
    {10, "STATIC", "&Name:", 4, 4, 40, 10, SS_LEFT},
    {11, "EDIT", "", 48, 4, 60, 12, WS_BORDER | WS_TABSTOP},
    {12, "BUTTON", "&Check", 4, 20, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {IDOK, "BUTTON", "OK", 4, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {IDCANCEL, "BUTTON", "Cancel", 50, 40, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {13, "BUTTON", "&Save", 96, 40, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
// Tab follows the order of the items: 11, 12, OK, Cancel, 13, then 11 again. WS_GROUP on OK starts
// a group that runs to the end of the list, so the arrow keys move among the three push buttons
// only. Adding, moving or regrouping an item changes the results expected below.
constexpr DialogTemplate kForm = {1, 10, 10, 140, 60, "Form", "MS Sans Serif", 8, kModalStyle, kFormItems};

// What the form's procedure saw when a button ended it.
struct FormEnd {
    std::string text;
    UINT check = 0;
};
// Filled only when a button ends the form. It is reset before each case, so values from an earlier
// run cannot make a later one pass.
FormEnd g_end;
std::vector<WPARAM> g_commands;

// Only OK, Cancel and Save end the form. A click on the check box is logged too, but leaves the
// dialog open.
BOOL CALLBACK FormProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (auto answer = shared_answer(dlg, msg, wp)) return *answer;
    switch (msg) {
    case WM_COMMAND:
        // The edit reports focus and text changes as WM_COMMAND as well. They are dropped here so
        // that g_commands holds no noise from typing.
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
    }
    int run_form(std::string_view keys, HWND owner = 0) {
        script(keys);
        return platform::user::run_modal_dialog(kForm, 0, owner, FormProc, 0);
    }
};

TEST_F(DialogTest, KeyboardInterface) {
    // Some traces: three Tabs go from the edit over the check box and OK to Cancel, so Enter gives
    // IDCANCEL. Alt+C three times turns the check on, off and on, ending at 1. Two Rights from OK
    // pass Cancel and reach 13, while one Left from OK wraps round to 13.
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
        {"key Alt+S", 13, "", 0},
        {"key Tab\nkey Tab\nkey Right\nkey Right\nkey Enter", 13, "", 0},  // arrows stay in the group
        {"key Tab\nkey Tab\nkey Left\nkey Enter", 13, "", 0},
        {"key Alt+F4", IDCANCEL, "", 0},  // F4's key code is 's', not the mnemonic of Save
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

TEST_F(DialogTest, DefaultButton) {
    // One entry per F2, each listing every button with the heavy border at that moment, so two
    // default buttons at once would show up as well.
    std::vector<std::vector<int>> seen;
    probe = [&] { seen.push_back(default_buttons(GetActiveWindow())); };
    // The template's default first; Tab onto a push button lends it the
    // border, and leaving it for the edit gives it back.
    EXPECT_EQ(run_form("key F2\nkey Tab\nkey Tab\nkey Tab\nkey F2\nkey Tab\nkey Tab\nkey F2\nkey Escape"), IDCANCEL);
    // Three Tabs from the edit reach Cancel, and two more pass Save and wrap to the edit, where OK
    // has the border again.
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{IDOK}, {IDCANCEL}, {IDOK}}));

    // DM_SETDEFID moves the border and what Enter presses.
    seen.clear();
    on_init = [](HWND dlg) {
        // The reply packs the button's id in the low word and DC_HASDEFID in the high word.
        EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
        SendMessage(dlg, DM_SETDEFID, 13, 0);
        EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(13, DC_HASDEFID));
    };
    // The focus is in the edit, not on a push button, so Enter goes to the default button, now 13.
    EXPECT_EQ(run_form("key F2\nkey Enter"), 13);
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{13}}));

    // A disabled default button: Enter does nothing.
    g_commands.clear();
    on_init = [](HWND dlg) {
        SendMessage(dlg, DM_SETDEFID, 13, 0);
        EnableWindow(GetDlgItem(dlg, 13), FALSE);
    };
    EXPECT_EQ(run_form("key Enter\nkey Escape"), IDCANCEL);
    // Enter sent no command at all. The Escape in the script is there to end the dialog.
    EXPECT_EQ(g_commands, std::vector<WPARAM>{IDCANCEL});
}

TEST_F(DialogTest, NextDlgCtlMovesTheFocus) {
    std::vector<int> focus;
    probe = [&] { focus.push_back(GetDlgCtrlID(GetFocus())); };
    HWND form = 0;
    on_init = [&](HWND dlg) { form = dlg; };
    int step = 0;
    // F3 steps the test forward from inside the loop. Returning true consumes the key, so the
    // dialog never sees it.
    filter = [&](int, const MSG& m) {
        if (m.message != WM_KEYDOWN || m.wParam != VK_F3) return false;
        // The first step passes a window handle, marked by TRUE in the low word of lParam. The
        // second passes FALSE there, which makes a nonzero wParam mean one tab stop back.
        if (step++ == 0)
            SendMessage(form, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(form, 13)), MAKELPARAM(TRUE, 0));
        else
            SendMessage(form, WM_NEXTDLGCTL, 1, 0);  // the previous tab stop
        return true;
    };
    EXPECT_EQ(run_form("key F2\nkey F3\nkey F2\nkey F3\nkey F2\nkey Escape"), IDCANCEL);
    // The edit has the focus at the start, the handle moves it to 13, and one stop back from 13 is
    // Cancel.
    EXPECT_EQ(focus, (std::vector<int>{11, 13, IDCANCEL}));
}

// Three dialogs, each owning the next: they end in order, inside out, and
// each owner is disabled while the dialog above it runs.
std::vector<std::string> g_log;
// Posted, not sent, so that the next dialog opens only after WM_INITDIALOG has returned.
constexpr UINT kOpenNext = WM_USER + 50;
constexpr DialogTemplate kSmall = {1, 4, 4, 60, 30, "Nested", "MS Sans Serif", 8, kModalStyle, kFormItems};

// Each level calls run_modal_dialog from inside its own message handling, so three loops are
// stacked on each other. The depth comes in through lParam and is kept per window, because one
// procedure serves all levels.
BOOL CALLBACK NestedProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    static std::map<HWND, int> depth;
    switch (msg) {
    case WM_INITDIALOG:
        depth[dlg] = static_cast<int>(lp);
        PostMessage(dlg, kOpenNext, 0, 0);
        return TRUE;
    case kOpenNext:
        if (depth[dlg] < 3) {
            int r = platform::user::run_modal_dialog(kSmall, 0, dlg, NestedProc, depth[dlg] + 1);
            // Reached only when the inner dialog has ended, so the lines that follow in the log
            // show the state this level gets back.
            g_log.push_back(std::to_string(depth[dlg] + 1) + " returned " + std::to_string(r));
            g_log.push_back(std::to_string(depth[dlg]) + (IsWindowEnabled(dlg) ? " enabled" : " disabled"));
        } else {
            // Only the innermost dialog walks the chain of owners. From depth 3 it meets dialogs 2
            // and 1 and the plain window, hence three "owner" lines.
            for (HWND w = GetWindow(dlg, GW_OWNER); w; w = GetWindow(w, GW_OWNER))
                g_log.push_back(std::string("owner ") + (IsWindowEnabled(w) ? "enabled" : "disabled"));
        }
        return TRUE;
    case WM_COMMAND:
        if (wp == IDCANCEL) {
            g_log.push_back("end " + std::to_string(depth[dlg]));
            // Adding 100 gives each level its own result, 101 to 103, so a result handed to the
            // wrong level would be noticed.
            EndDialog(dlg, 100 + depth[dlg]);
        }
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, ModalLoopsNestAndEndInOrder) {
    HWND owner = window(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200);
    g_log.clear();
    // All three Escapes are queued at once, and each loop must take just one and leave the rest
    // for the loop below it.
    script("key Escape\nkey Escape\nkey Escape");
    EXPECT_EQ(platform::user::run_modal_dialog(kSmall, 0, owner, NestedProc, 1), 101);
    EXPECT_EQ(g_log, (std::vector<std::string>{"owner disabled", "owner disabled", "owner disabled", "end 3",
                                               "3 returned 103", "2 enabled", "end 2", "2 returned 102",
                                               "1 enabled", "end 1"}));
    // The owner has its input back: enabled, active, and it gets the keys.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    // Forgets the messages gathered while the dialogs ran, so that only the key sent now can
    // satisfy the last check.
    messages.clear();
    script("key X");
    run();
    EXPECT_FALSE(messages_of(owner, {WM_KEYDOWN}).empty());
}

TEST_F(DialogTest, QuitInsideTheLoopEndsItAndIsPostedAgain) {
    on_init = [](HWND) { PostQuitMessage(7); };
    EXPECT_EQ(run_form(""), 0);
    MSG msg;
    // GetMessage returns FALSE only for WM_QUIT. Finding it here, with the same exit code, means
    // that a program's outer loop would end too.
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.wParam, 7);
}

TEST_F(DialogTest, MissingTemplateAndBadOwnerFail) {
    // -1 marks a dialog that never ran, apart from the 0 that a quit gives and from the ids of the
    // buttons.
    EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(4242), 0, FormProc), -1);
    EXPECT_EQ(DialogBox(0, "#2003x", 0, FormProc), -1);
    EXPECT_EQ(platform::user::run_modal_dialog(kForm, 0, 0x7777, FormProc, 0), -1);
}

// Every message each modal loop takes goes through the hook with its loop's
// code; a TRUE from the hook swallows the message.
TEST_F(DialogTest, HookSeesEveryModalLoop) {
    std::vector<std::pair<int, WPARAM>> keys;
    filter = [&](int code, const MSG& m) {
        // Alt and the keys pressed with it arrive as WM_SYSKEYDOWN, so both kinds are recorded.
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) keys.push_back({code, m.wParam});
        return false;
    };
    on_init = [](HWND dlg) { PostMessage(dlg, kOpenNext, 0, 0); };
    script("key Enter\nkey Alt+Space\nkey Escape\nkey Escape");
    // The form shows a message box first thing.
    auto proc = [](HWND dlg, UINT msg, WPARAM wp, LPARAM lp) -> BOOL {
        // Caught before FormProc, which has no case for this message.
        if (msg == kOpenNext) {
            MessageBox(dlg, "Hello", "Box", MB_OK);
            return TRUE;
        }
        return FormProc(dlg, msg, wp, lp);
    };
    EXPECT_EQ(platform::user::run_modal_dialog(kForm, 0, 0, proc, 0), IDCANCEL);
    // Enter closes the message box, whose loop reports the same code as a dialog's. Alt and Space
    // are still taken by the form's loop; the first Escape goes to the open menu under MSGF_MENU,
    // and the second one cancels the form.
    EXPECT_EQ(keys, (std::vector<std::pair<int, WPARAM>>{{MSGF_DIALOGBOX, VK_RETURN},
                                                        {MSGF_DIALOGBOX, VK_MENU},
                                                        {MSGF_DIALOGBOX, VK_SPACE},
                                                        {MSGF_MENU, VK_ESCAPE},
                                                        {MSGF_DIALOGBOX, VK_ESCAPE}}));

    // With Escape swallowed, the form stays open until Enter, and no IDCANCEL is logged.
    filter = [](int code, const MSG& m) {
        return code == MSGF_DIALOGBOX && m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE;
    };
    on_init = nullptr;
    g_commands.clear();
    EXPECT_EQ(run_form("key Escape\nkey Enter"), IDOK);
    EXPECT_EQ(g_commands, std::vector<WPARAM>{IDOK});
}

TEST_F(DialogTest, GetDlgItemIntIsSixteenBits) {
    // A plain window, not a dialog: the item calls need only a parent with a child of that id.
    HWND parent = window(WS_POPUP, 0, 0, 100, 50);
    ASSERT_TRUE(CreateWindow("EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 90, 20, parent, 5, 0, nullptr));
    // Unsigned values run from 0 to 65535, signed ones from -32768 to 32767, and a negative result
    // comes back as its 16-bit pattern: -1 as 0xFFFF, -32768 as 0x8000. Leading blanks are
    // skipped; a plus sign, or anything other than a digit after the number, makes the read fail
    // with 0.
    struct Case {
        const char* text;
        BOOL is_signed;
        UINT value;
        BOOL ok;
    } cases[] = {
        {"0", FALSE, 0, TRUE},          {"65535", FALSE, 65535, TRUE}, {"65536", FALSE, 0, FALSE},
        {"-1", FALSE, 0, FALSE},        {"-1", TRUE, 0xFFFF, TRUE},    {"32767", TRUE, 32767, TRUE},
        {"32768", TRUE, 0, FALSE},      {"-32768", TRUE, 0x8000, TRUE}, {"-32769", TRUE, 0, FALSE},
        {"   42", FALSE, 42, TRUE},     {"42x", FALSE, 0, FALSE},      {"4 2", FALSE, 0, FALSE},
        {"", FALSE, 0, FALSE},          {"   ", TRUE, 0, FALSE},       {"-", TRUE, 0, FALSE},
        {"x1", TRUE, 0, FALSE},         {"+1", TRUE, 0, FALSE},        {"99999999999999999999", FALSE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" signed=" + std::to_string(c.is_signed));
        SetDlgItemText(parent, 5, c.text);
        // 2 is neither TRUE nor FALSE, so a call that forgets to write the flag fails the check.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(parent, 5, &ok, c.is_signed), c.value);
        EXPECT_EQ(ok, c.ok);
        // The flag may be left out, but then a failed read looks the same as a real 0.
        EXPECT_EQ(GetDlgItemInt(parent, 5, nullptr, c.is_signed), c.value);
    }
    // The same 16 bits read as a signed number give -1.
    SetDlgItemInt(parent, 5, 65535, TRUE);
    EXPECT_EQ(item_text(parent, 5), "-1");
    SetDlgItemInt(parent, 5, 65535, FALSE);
    EXPECT_EQ(item_text(parent, 5), "65535");

    // A missing control: calls do nothing, reads give 0.
    BOOL ok = TRUE;
    EXPECT_EQ(GetDlgItemInt(parent, 99, &ok, FALSE), 0u);
    EXPECT_FALSE(ok);
    SetDlgItemInt(parent, 99, 3, FALSE);
    CheckDlgButton(parent, 99, 1);
    EXPECT_EQ(IsDlgButtonChecked(parent, 99), 0u);
    EXPECT_EQ(SendDlgItemMessage(parent, 99, WM_GETTEXTLENGTH, 0, 0), 0);
    // item_text does not clear its buffer, so this holds only if GetDlgItemText writes an empty
    // string for a missing control.
    EXPECT_EQ(item_text(parent, 99), "");
    char small[3];
    SetDlgItemText(parent, 5, "12345");
    // Three bytes hold two characters and the closing null, which is not part of the returned
    // count.
    EXPECT_EQ(GetDlgItemText(parent, 5, small, sizeof small), 2);
    EXPECT_STREQ(small, "12");
}

// Where a window manager keeps a new top-level window: two monitors of
// different heights side by side, and one monitor, where the old rule (move
// as little as it takes onto the screen) still holds.
TEST(Monitors, AWindowAcrossMonitorsGoesWholeOntoThePointersOne) {
    using platform::Point;
    using platform::Rect;
    // The right monitor is 200 lower in height than the left, so the area from 800 to 1440 across
    // and 400 to 600 down is on the screen but on no monitor.
    const Rect screen{0, 0, 1440, 600}, left{0, 0, 800, 600}, right{800, 0, 1440, 400};
    const std::vector<Rect> two{left, right}, one{screen};
    struct Case {
        const char* what;
        std::vector<Rect> monitors;
        Rect window;
        Point pointer;
        Rect placed;
    };
    // The first window is 200 x 100 and crosses the edge at 800. The left monitor's centre is
    // (400, 300), which places it at 300..500 x 250..350; the right one's is (1120, 200), which
    // gives 1020..1220 x 150..250. A window that touches no monitor is moved in by the least
    // distance instead of being centred.
    const Case cases[] = {
        {"centred on the screen, pointer left: centred on the left", two, {620, 250, 820, 350}, {10, 10}, {300, 250, 500, 350}},
        {"centred on the screen, pointer right: centred on the right", two, {620, 250, 820, 350}, {900, 10}, {1020, 150, 1220, 250}},
        {"whole on the right monitor: stays", two, {900, 50, 1000, 100}, {10, 10}, {900, 50, 1000, 100}},
        {"where no monitor shows: onto the pointer's", two, {1200, 450, 1300, 500}, {1000, 100}, {1340, 350, 1440, 400}},
        {"pointer where no monitor shows: the first", two, {620, 250, 820, 350}, {1000, 500}, {300, 250, 500, 350}},
        {"larger than the monitor: at its top left", two, {500, 100, 1200, 550}, {900, 10}, {800, 0, 1500, 450}},
        {"one monitor, on the screen: stays", one, {10, 10, 50, 50}, {0, 0}, {10, 10, 50, 50}},
        {"one monitor, over the right edge: moved in", one, {1400, 10, 1500, 50}, {0, 0}, {1340, 10, 1440, 50}},
        {"one monitor, above the top: moved down", one, {10, -20, 50, 20}, {0, 0}, {10, 0, 50, 40}},
    };
    for (const Case& c : cases) {
        const Rect got = platform::user::place_on_a_monitor(c.window, c.monitors, screen, c.pointer);
        EXPECT_EQ(got, c.placed) << c.what << ": got " << got.left << "," << got.top << "," << got.right << ","
                                 << got.bottom;
    }
}

}  // namespace
}  // namespace tolvane_test
