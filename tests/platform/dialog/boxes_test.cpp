// The system menu and its Close, message boxes, and the help engine.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialog_fixture.h"
#include "user/winhelp.h"

namespace tolvane_test {
namespace {

using platform::user::DialogItem;
using platform::user::DialogTemplate;

// Plays scripted keys and clicks into real modal dialogs, message boxes and a help window, then
// checks the value returned and the state left behind. run_box queues the script and enters the
// modal loop, and BoxProc ends the dialog with the id of the first command it gets, so the result
// names the button that was pressed. The hooks on_init and probe are globals that let a test act
// inside the running loop. They keep their value from one run to the next within a test, so each
// new run has to replace what it does not want.
constexpr DialogItem kItems[] = {
    {IDOK, "BUTTON", "OK", 4, 4, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, "BUTTON", "Cancel", 50, 4, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
constexpr DialogTemplate kBox = {1, 10, 10, 100, 30, "Box", "MS Sans Serif", 8, kModalStyle, kItems};

// The wParam of each WM_COMMAND that BoxProc handled, in order. One list serves all runs of a
// test, so it is cleared by hand before a run whose commands are compared.
std::vector<WPARAM> g_commands;

// shared_answer goes first and keeps WM_INITDIALOG and WM_SYSCOMMAND for itself, so a close that
// it swallows never turns into a command here.
BOOL CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (auto answer = shared_answer(dlg, msg, wp)) return *answer;
    switch (msg) {
    case WM_COMMAND:
        g_commands.push_back(wp);
        EndDialog(dlg, wp);
        return TRUE;
    }
    return FALSE;
}

class BoxesTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        g_commands.clear();
    }
    // The script must be queued first, because the modal call does not return until EndDialog. It
    // also has to contain a way out of the dialog.
    int run_box(std::string_view keys) {
        script(keys);
        return platform::user::run_modal_dialog(kBox, 0, 0, BoxProc, 0);
    }
};

TEST_F(BoxesTest, SystemMenuCopyAndGreying) {
    on_init = [](HWND dlg) {
        HMENU menu = GetSystemMenu(dlg, FALSE);
        ASSERT_NE(menu, 0);
        // Asking again must give the same menu, or the greying done through one handle would be
        // missing from the other.
        EXPECT_EQ(GetSystemMenu(dlg, FALSE), menu);
        // EnableMenuItem returns the state before the call: the first call finds the item enabled,
        // the second finds what the first one set.
        EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED), MF_ENABLED);
        EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED), MF_GRAYED | MF_DISABLED);
        // An unknown item and an unknown menu both give -1, which cannot be mistaken for
        // MF_ENABLED, whose value is 0.
        EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND | MF_GRAYED), -1);
        EXPECT_EQ(EnableMenuItem(0x7777, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), -1);
    };
    // Close greyed: Alt+F4, the desktop's close and the menu's Close do nothing.
    EXPECT_EQ(run_box("key Alt+F4\nclose\nkey Alt+Space\nkey c\nkey Escape\nkey Enter"), IDOK);
    // A single IDOK shows that none of the three tries to close sent IDCANCEL. The greyed Close
    // also leaves the menu open, so Escape is spent on the menu and Enter then reaches the OK
    // button.
    EXPECT_EQ(g_commands, std::vector<WPARAM>{IDOK});

    // Reverted, the default menu is back and Alt+F4 cancels again.
    g_commands.clear();
    on_init = [](HWND dlg) {
        EnableMenuItem(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        EXPECT_EQ(GetSystemMenu(dlg, TRUE), 0);
    };
    EXPECT_EQ(run_box("key Alt+F4"), IDCANCEL);

    // A dialog procedure that swallows SC_CLOSE keeps the dialog open.
    on_init = nullptr;
    // Makes shared_answer return TRUE for SC_CLOSE, so the default handling that would send
    // IDCANCEL does not run.
    swallow_close = true;
    g_commands.clear();
    EXPECT_EQ(run_box("key Alt+F4\nkey Enter"), IDOK);
    EXPECT_EQ(g_commands, std::vector<WPARAM>{IDOK});
}

TEST_F(BoxesTest, SystemMenuChoices) {
    // Where a script ends in two Enters, the first picks the lit menu item and the second presses
    // OK in the dialog, which is still open.
    struct Case {
        const char* keys;
        int result;
    } cases[] = {
        {"key Alt+Space\nkey c", IDCANCEL},                     // the underlined letter
        {"key Alt+Space\nkey Down\nkey Enter", IDCANCEL},       // Move is lit first, Close below it
        {"key Alt+Space\nkey Escape\nkey Enter", IDOK},         // Escape closes the menu only
        {"key Alt+Space\nkey Up\nkey Enter\nkey Enter", IDOK},  // up from Move wraps to Switch To...
        {"key Alt+Space\nkey Up\nkey Up\nkey Enter", IDCANCEL},  // and over the separator to Close
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(run_box(c.keys), c.result);
    }
}

TEST_F(BoxesTest, SystemMenuByMouse) {
    int result = -2;
    // The script is built here because the dialog's place on the screen is known only once the
    // window exists.
    on_init = [&](HWND dlg) {
        // Click the menu box, then the Close item: the menu opens under the box.
        POINT box{0, 0};
        ClientToScreen(dlg, &box);
        // The client origin lies just below the caption, so 4 pixels up is inside the menu box,
        // and 22 pixels down falls on Close in the opened menu. The Enter at the end gives IDOK if
        // the clicks miss, so a miss shows as a wrong result.
        std::string keys = "click left " + std::to_string(box.x + 4) + " " + std::to_string(box.y - 4) + "\n";
        keys += "click left " + std::to_string(box.x + 20) + " " + std::to_string(box.y + 22) + "\n";
        keys += "key Enter";
        script(keys);
    };
    result = run_box("");
    EXPECT_EQ(result, IDCANCEL);
}

// Message boxes end with OK for every way out when OK is alone.
TEST_F(BoxesTest, MessageBoxAnswers) {
    struct Case {
        UINT style;
        const char* keys;
        int result;
    } cases[] = {
        {MB_OK, "key Enter", IDOK},
        {MB_OK, "key Escape", IDOK},
        {MB_OK, "key Space", IDOK},
        {MB_OK | MB_ICONHAND, "key Alt+F4", IDOK},
        {MB_OKCANCEL, "key Escape", IDCANCEL},
        {MB_OKCANCEL | MB_ICONQUESTION, "key Enter", IDOK},
        {MB_OKCANCEL, "key Tab\nkey Enter", IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        script(c.keys);
        EXPECT_EQ(MessageBox(0, "Text", "Caption", c.style), c.result);
    }
    // No script is queued for this call: with a bad owner it must return 0 at once, without
    // running a loop.
    EXPECT_EQ(MessageBox(0x7777, "Text", "Caption", MB_OK), 0);
}

TEST_F(BoxesTest, MessageBoxLayout) {
    HWND owner = window(WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 200, 150);
    struct Seen {
        std::string caption;
        RECT rect{};
        BOOL owner_enabled = TRUE;
        int icon_pixels = 0;  // not the background, where the icon goes
    } seen;
    // Runs at F2 inside the message box's own loop, the only time when the box exists and its
    // owner is disabled.
    probe = [&] {
        HWND box = GetActiveWindow();
        char text[64];
        GetWindowText(box, text, sizeof text);
        seen.caption = text;
        GetWindowRect(box, &seen.rect);
        seen.owner_enabled = IsWindowEnabled(owner);
        POINT icon{12, 12};
        ClientToScreen(box, &icon);
        // Counts the pixels that are not white in a 32 x 32 square, 1024 at most. The check below
        // asks for more than 200.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) seen.icon_pixels += pixel(icon.x + x, icon.y + y) != 0xFFFFFF;
    };
    std::string text = "A long line of text that cannot fit on one line of a box on so small a screen.\nAnd a second.";
    script("key F2\nkey Enter");
    // A null caption gives the title "Error".
    EXPECT_EQ(MessageBox(owner, text.c_str(), nullptr, MB_OK | MB_ICONHAND), IDOK);
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_FALSE(seen.owner_enabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    int width = seen.rect.right - seen.rect.left;
    // 320 * 3 / 4 is 240, and 16 more are allowed, so the limit is 256 pixels.
    EXPECT_LE(width, 320 * 3 / 4 + 16) << "the box is capped near three quarters of the screen";
    EXPECT_GT(seen.rect.bottom - seen.rect.top, 60) << "the text wraps to several lines";
    EXPECT_GE(seen.rect.left, 0);
    EXPECT_LE(seen.rect.right, 320);
    // Centred over the owner (20..220 x 20..170), as far as the screen allows.
    EXPECT_NEAR((seen.rect.left + seen.rect.right) / 2, 120, 1);
    EXPECT_GT(seen.icon_pixels, 200) << "the icon is drawn at the left";
}

class HelpTest : public BoxesTest {
protected:
    void SetUp() override {
        BoxesTest::SetUp();
        m_dir = temp_dir();
        // Both variables must be set before WinHelp looks for a file: the first names a directory
        // the test can write to, the second the resources in the source tree.
        setenv("TOLVANE_WINDIR", m_dir.c_str(), 1);
        setenv("TOLVANE_DATADIR", (std::string(TOLVANE_SOURCE_DIR) + "/resources").c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so later tests would otherwise inherit
        // these paths.
        unsetenv("TOLVANE_WINDIR");
        unsetenv("TOLVANE_DATADIR");
        BoxesTest::TearDown();
    }
    std::string m_dir;
};

TEST_F(HelpTest, MissingFileOrTopic) {
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    EXPECT_FALSE(WinHelp(w, "nosuch.hlp", HELP_CONTEXT, 9000));
    EXPECT_FALSE(WinHelp(w, "control.hlp", HELP_CONTEXT, 1));
    EXPECT_FALSE(WinHelp(0x7777, "control.hlp", HELP_CONTEXT, 9000));
    // None of the three failed calls may leave a help window behind.
    EXPECT_EQ(platform::user::help_window(), 0);
    // A file in the Windows directory comes first.
    std::ofstream(m_dir + "/control.hlp") << "[1] Mine\nMy own words.\n";
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // it is read here.
    EXPECT_TRUE(WinHelp(w, "control.hlp", HELP_CONTEXT, 1));
    // The file found first replaces the shipped one as a whole: a topic it lacks is not looked up
    // in the other.
    EXPECT_FALSE(WinHelp(w, "control.hlp", HELP_CONTEXT, 9000));
}

// Topic 9000 opens beside the running dialog, stays usable while the dialog
// is modal, and goes with HELP_QUIT or its own Close.
TEST_F(HelpTest, TopicShownBesideTheDialogAndClosed) {
    struct Seen {
        BOOL shown = FALSE;
        std::string caption;
        BOOL visible = FALSE, enabled = FALSE;
        HWND focus_top = 0;
    } seen;
    HWND dialog = 0;
    on_init = [&](HWND dlg) { dialog = dlg; };
    probe = [&] {
        seen.shown = WinHelp(dialog, "control.hlp", HELP_CONTEXT, 9000);
        HWND help = platform::user::help_window();
        char text[64] = "";
        GetWindowText(help, text, sizeof text);
        seen.caption = text;
        seen.visible = IsWindowVisible(help);
        seen.enabled = IsWindowEnabled(help);
    };
    // Escape still ends the dialog although the help has just opened, so the help did not take the
    // keyboard from it.
    EXPECT_EQ(run_box("key F2\nkey Escape"), IDCANCEL);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "Tolvane: the saver password");
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.enabled);
    HWND help = platform::user::help_window();
    // The help outlives the dialog it was opened for, and the HELP_QUIT below closes it on behalf
    // of another window.
    ASSERT_TRUE(IsWindow(help));
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    EXPECT_TRUE(WinHelp(w, "control.hlp", HELP_QUIT, 0));
    EXPECT_FALSE(IsWindow(help));

    // Its Close button closes it, and so does Alt+F4 once it is active.
    for (const char* how : {"button", "Alt+F4"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(WinHelp(w, "control.hlp", HELP_CONTEXT, 9000));
        help = platform::user::help_window();
        RECT r;
        GetWindowRect(GetDlgItem(help, IDCANCEL), &r);
        if (std::string(how) == "button") {
            script("click left " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
        } else {
            SetActiveWindow(help);
            script("key Alt+F4");
        }
        // No modal loop is running here, so the queued input has to be processed before the
        // checks.
        run();
        EXPECT_FALSE(IsWindow(help));
        EXPECT_EQ(platform::user::help_window(), 0);
    }
}

}  // namespace
}  // namespace tolvane_test
