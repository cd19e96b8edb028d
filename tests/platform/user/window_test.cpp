// Windows and classes: creation and destruction in their documented order,
// frames, words, relationships and z-order.
#include "core/farptr.h"
#include "fixture.h"

namespace tolvane_test {
namespace {

using Windows = UserTest;

TEST_F(Windows, ClassNamesIgnoreLetterCaseAndCannotBeRegisteredTwice) {
    WNDCLASS wc{};
    wc.lpfnWndProc = LogProc;
    // The logging class is registered as "TestLog", so this spelling is the same name and is
    // refused with 0.
    wc.lpszClassName = "testlog";
    EXPECT_EQ(RegisterClass(&wc), 0);
    wc.lpszClassName = "Another";
    EXPECT_NE(RegisterClass(&wc), 0);
    HWND w = window(WS_POPUP, 0, 0, 5, 5, 0, 0, "ANOTHER");
    ASSERT_NE(w, 0);
    char name[32];
    // The length leaves out the closing null, and the name comes back as it was registered, not in
    // the capitals used to create the window.
    EXPECT_EQ(GetClassName(w, name, sizeof name), 7);
    EXPECT_STREQ(name, "Another");
    EXPECT_EQ(window(WS_POPUP, 0, 0, 5, 5, 0, 0, "NoSuchClass"), 0);
}

// A class cannot go while any window of it is left, however deep in the tree.
TEST_F(Windows, AClassInUseCannotBeUnregistered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = "Leaf";
    ASSERT_NE(RegisterClass(&wc), 0);
    // Only the leaf is of class "Leaf", two levels below the top window, so a look at top-level
    // windows or their direct children would miss it.
    HWND top = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND middle = window(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
    HWND leaf = window(WS_CHILD, 0, 0, 5, 5, middle, 0, "Leaf");
    ASSERT_NE(leaf, 0);
    EXPECT_FALSE(UnregisterClass("leaf", 0));
    EXPECT_TRUE(DestroyWindow(leaf));
    EXPECT_TRUE(UnregisterClass("leaf", 0));
    EXPECT_FALSE(UnregisterClass("leaf", 0)) << "gone already";
    // After the class is gone its name no longer creates a window, though the parent is still
    // there.
    EXPECT_EQ(window(WS_CHILD, 0, 0, 5, 5, middle, 0, "Leaf"), 0);
}

TEST_F(Windows, CreationSendsNcCreateThenCreateWithTheCreateStruct) {
    int param = 42;
    std::vector<const void*> seen;
    answer = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (msg == WM_NCCREATE || msg == WM_CREATE) {
            // The message carries the CREATESTRUCT's address in a 32-bit lParam; far_pointer turns
            // that value back into a real pointer.
            auto* cs = static_cast<const CREATESTRUCT*>(platform::far_pointer(lp));
            // An ASSERT returns without a value and cannot stand in a lambda that returns one,
            // hence the EXPECT with a check of its own behind it.
            EXPECT_NE(cs, nullptr);
            if (cs) {
                seen.push_back(cs->lpCreateParams);
                EXPECT_EQ(cs->cx, 30);
                EXPECT_STREQ(cs->lpszName, "Title");
            }
        }
        return std::nullopt;
    };
    HWND w = CreateWindowEx(0, kLogClass, "Title", WS_POPUP, 1, 2, 30, 40, 0, 0, 0, &param);
    ASSERT_NE(w, 0);
    // Both messages hand over the caller's own pointer, unchanged, one entry for each.
    EXPECT_EQ(seen, (std::vector<const void*>{&param, &param}));
    auto order = messages_of(w);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], WM_NCCREATE);
    EXPECT_EQ(order[1], WM_CREATE);
    char text[16];
    EXPECT_EQ(GetWindowText(w, text, sizeof text), 5);
    EXPECT_STREQ(text, "Title");
}

// Minus one from WM_CREATE undoes the creation: the caller gets 0, and the empty tree shows that
// no half-made window stays behind.
TEST_F(Windows, CreateReturningMinusOneFailsTheCreation) {
    answer = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_CREATE) return -1;
        return std::nullopt;
    };
    EXPECT_EQ(window(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10), 0);
    EXPECT_TRUE(platform::user::dump_window_tree().empty());
}

// The owner has an owned popup, which has both a child and an owned popup of its own. Destroying
// the middle one must take the last two with it and leave the owner.
TEST_F(Windows, DestroyOrderChildrenStillExistDuringWmDestroy) {
    HWND owner = window(WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
    HWND parent = window(WS_POPUP | WS_VISIBLE, 5, 5, 30, 30, owner);
    HWND child = window(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent);
    HWND owned = window(WS_POPUP, 0, 0, 10, 10, parent);
    // Posted now and never fetched, so that the test can see whether messages to destroyed windows
    // are thrown away.
    PostMessage(parent, WM_USER, 0, 0);
    PostMessage(child, WM_USER, 0, 0);
    std::vector<std::pair<HWND, bool>> destroys;  // window, child alive then
    answer = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_DESTROY) destroys.emplace_back(hwnd, IsWindow(child) != 0);
        return std::nullopt;
    };
    // The parent was the last visible popup made and is active; the check matters because the
    // activation has to move when it goes.
    ASSERT_EQ(GetActiveWindow(), parent);
    EXPECT_TRUE(DestroyWindow(parent));
    // One WM_DESTROY each for the parent, its child and its owned window. The parent hears of it
    // first, while IsWindow still holds for the child.
    ASSERT_EQ(destroys.size(), 3u);
    EXPECT_EQ(destroys[0], std::pair(parent, true));
    EXPECT_FALSE(IsWindow(parent) || IsWindow(child) || IsWindow(owned));
    EXPECT_EQ(GetActiveWindow(), owner);
    MSG msg;
    // The filter leaves out everything but WM_USER, so only the two posted messages could be found
    // here.
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_FALSE(DestroyWindow(parent));
}

// The frames add up. A border takes 1 on each side and a dialog frame 4; a caption adds 19 at the
// top, which makes 1 + 19 = 20 with a border and 4 + 19 = 23 with a dialog frame. The far edges
// follow from the 60 x 40 window, such as 60 - 4 = 56.
TEST_F(Windows, FramesPutTheClientAreaInsideTheWindow) {
    struct Case {
        DWORD style;
        DWORD exstyle;
        RECT client;  // in window coordinates
    } cases[] = {
        {WS_POPUP, 0, {0, 0, 60, 40}},
        {WS_POPUP | WS_BORDER, 0, {1, 1, 59, 39}},
        {WS_POPUP | WS_CAPTION, 0, {1, 20, 59, 39}},
        {WS_POPUP | WS_DLGFRAME, 0, {4, 4, 56, 36}},
        {WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, {4, 23, 56, 36}},
        {WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, {4, 23, 56, 36}},
    };
    for (const Case& c : cases) {
        // The window is placed away from the screen's corner, so that mixing up screen and window
        // coordinates would show.
        HWND w = window(c.style, 10, 5, 60, 40, 0, c.exstyle);
        RECT wr, cr;
        GetWindowRect(w, &wr);
        GetClientRect(w, &cr);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_EQ(wr.left, 10);
        EXPECT_EQ(wr.bottom, 45);
        // Taking the window's corner (10, 5) from the client origin gives window coordinates. The
        // sums are int, and the braces accept them for the 16-bit fields only with a cast.
        RECT got{static_cast<INT16>(origin.x - 10), static_cast<INT16>(origin.y - 5),
                 static_cast<INT16>(origin.x - 10 + cr.right), static_cast<INT16>(origin.y - 5 + cr.bottom)};
        EXPECT_TRUE(EqualRect(&got, &c.client)) << std::hex << "style " << c.style << ": got " << std::dec
                                                << got.left << "," << got.top << "," << got.right << ","
                                                << got.bottom;
        // The way back must end at the client area's own origin, whatever the frame.
        POINT back = origin;
        ScreenToClient(w, &back);
        EXPECT_EQ(back.x, 0);
        EXPECT_EQ(back.y, 0);
    }
}

TEST_F(Windows, WordsAndLongs) {
    WNDCLASS wc{};
    wc.lpfnWndProc = LogProc;
    // Six bytes hold words at 0, 2 and 4, or one LONG at 0 and a word at 4; the offsets below try
    // both sides of that limit.
    wc.cbWndExtra = 6;
    wc.lpszClassName = "Extra";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND owner = window(WS_POPUP, 0, 0, 40, 40);
    HWND popup = CreateWindowEx(0, "Extra", "", WS_POPUP, 0, 0, 10, 10, owner, 0, 0x77, nullptr);
    // For a child the menu argument is its id, here 123; for the popup above, the parent argument
    // names its owner.
    HWND child = CreateWindowEx(0, kLogClass, "", WS_CHILD, 0, 0, 10, 10, popup, 123, 0x77, nullptr);
    ASSERT_TRUE(popup && child);
    struct Case {
        HWND hwnd;
        int offset;
        WORD expected;
    } words[] = {
        {popup, GWW_HINSTANCE, 0x77}, {popup, GWW_HWNDPARENT, owner}, {child, GWW_HWNDPARENT, popup},
        {child, GWW_ID, 123},         {popup, 0, 0},                  {popup, 5, 0},  // past the extra bytes
    };
    // A word at 5 would need bytes 5 and 6, one past the end, and reads as 0.
    for (const Case& c : words) EXPECT_EQ(GetWindowWord(c.hwnd, c.offset), c.expected) << "offset " << c.offset;
    EXPECT_EQ(GetParent(popup), owner);
    EXPECT_EQ(GetParent(child), popup);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetWindow(popup, GW_CHILD), child);
    // The desktop's children: the owned popup above its owner.
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), popup);
    EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), owner);
    EXPECT_TRUE(IsChild(popup, child));
    // Being owned is not being a child: both are children of the desktop.
    EXPECT_FALSE(IsChild(owner, popup));

    // The setters return the old value, 0 because extra bytes start out as zero.
    EXPECT_EQ(SetWindowWord(popup, 4, 0xBEEF), 0);
    EXPECT_EQ(GetWindowWord(popup, 4), 0xBEEF);
    EXPECT_EQ(SetWindowLong(popup, 0, 0x12345678), 0);
    EXPECT_EQ(GetWindowLong(popup, 0), 0x12345678);
    // The low word is stored first, so the word at 0 of 0x12345678 is 0x5678. The LONG fills bytes
    // 0 to 3 and does not touch the word at 4.
    EXPECT_EQ(GetWindowWord(popup, 0), 0x5678);
    EXPECT_EQ(GetWindowLong(popup, 4), 0);  // a LONG at 4 does not fit in 6 bytes
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)), static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(GetWindowWord(0x7FFF, GWW_ID), 0);
}

// Answers WM_USER with 99 and leaves the rest to LogProc, so the result of a SendMessage tells
// which procedure a window has.
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER) return 99;
    return LogProc(hwnd, msg, wp, lp);
}

TEST_F(Windows, WndProcTokensMoveProceduresBetweenWindows) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Subclass;
    wc.lpszClassName = "Sub";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND w = window(WS_POPUP, 0, 0, 10, 10);
    HWND sub = window(WS_POPUP, 0, 0, 10, 10, 0, 0, "Sub");
    LONG original = GetWindowLong(w, GWL_WNDPROC);
    // The refusal returns 0 and must leave the old procedure in place, which the message sent next
    // shows by its 0.
    EXPECT_EQ(SetWindowLong(w, GWL_WNDPROC, 12345), 0);  // not a procedure: refused
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
    // A token read from one window is good for another; the call returns the token that was there
    // before.
    EXPECT_EQ(SetWindowLong(w, GWL_WNDPROC, GetWindowLong(sub, GWL_WNDPROC)), original);
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 99);
}

// The saver covers the screen up to (64, 48), the plain window lies over its corner up to (30,
// 30), and the dialog from (10, 10) to (30, 30), so the chosen points tell which one is in front.
TEST_F(Windows, ZOrderTopmostAboveOwnedAboveOwner) {
    HWND saver = window(WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, 0, WS_EX_TOPMOST);
    HWND plain = window(WS_POPUP | WS_VISIBLE, 0, 0, 30, 30);
    HWND dialog = window(WS_POPUP | WS_VISIBLE, 10, 10, 20, 20, saver);
    // The plain window came later but stays below the top-most one; the
    // window owned by the top-most one stays above it.
    EXPECT_EQ(WindowFromPoint({5, 5}), saver);
    EXPECT_EQ(WindowFromPoint({15, 15}), dialog);
    // Raising the owner must not put it over the window it owns.
    BringWindowToTop(saver);
    EXPECT_EQ(WindowFromPoint({15, 15}), dialog);
    HWND child = window(WS_CHILD | WS_VISIBLE, 2, 2, 5, 5, dialog);
    // The child starts at (2, 2) in the dialog, which is (12, 12) on the screen, and ends before
    // 17, so (13, 13) is inside.
    EXPECT_EQ(WindowFromPoint({13, 13}), child);
    // These points are in the dialog's client coordinates: (3, 3) hits the child, (15, 15) only
    // the dialog, and (25, 25) lies outside its 20 x 20.
    EXPECT_EQ(ChildWindowFromPoint(dialog, {3, 3}), child);
    EXPECT_EQ(ChildWindowFromPoint(dialog, {15, 15}), dialog);
    EXPECT_EQ(ChildWindowFromPoint(dialog, {25, 25}), 0);
    ShowWindow(saver, SW_HIDE);
    // With the saver hidden nothing is left at (40, 40), since the plain window ends at 30.
    EXPECT_EQ(WindowFromPoint({40, 40}), 0);
    EXPECT_EQ(WindowFromPoint({5, 5}), plain);
}

TEST_F(Windows, ShowWindowReturnsThePreviousVisibility) {
    HWND w = window(WS_POPUP, 0, 0, 10, 10);
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNA));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_NE(GetActiveWindow(), w);  // SW_SHOWNA does not activate
    EXPECT_TRUE(ShowWindow(w, SW_SHOW));
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(ShowWindow(w, SW_HIDE));
    // Four calls but two messages: only the first show and the first hide change anything.
    EXPECT_EQ(messages_of(w, {WM_SHOWWINDOW}), (std::vector<UINT>{WM_SHOWWINDOW, WM_SHOWWINDOW}));
    HWND child = window(WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, w);
    EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
}

TEST_F(Windows, SetWindowTextGoesThroughTheMessages) {
    HWND w = window(WS_POPUP | WS_CAPTION, 0, 0, 40, 30);
    SetWindowText(w, "Hello");
    EXPECT_EQ(GetWindowTextLength(w), 5);
    char small[4];
    // A buffer of 4 takes three characters and the null, and the null is not counted.
    EXPECT_EQ(GetWindowText(w, small, sizeof small), 3);
    EXPECT_STREQ(small, "Hel");
    auto got = messages_of(w, {WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH});
    // The lengths and texts above were fetched by messages to the window and not read behind its
    // back, one message for each call.
    EXPECT_EQ(got, (std::vector<UINT>{WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}));
}

TEST_F(Windows, DumpShowsTheTree) {
    HWND top = window(WS_POPUP | WS_VISIBLE, 1, 2, 30, 20, 0, 0, kLogClass, "Top");
    // The child's place is given from its parent's corner but dumped in screen coordinates: (3, 4)
    // in a window at (1, 2) is (4, 6), and 5 x 6 pixels end at (9, 12). The quotes in its title
    // test the escaping.
    window(WS_CHILD | WS_VISIBLE | WS_DISABLED, 3, 4, 5, 6, top, 0, kLogClass, "Kid \"q\"");
    std::string dump = platform::user::dump_window_tree();
    // The style is the sum of its bits in hex: popup 80000000 and visible 10000000 make 90000000;
    // child 40000000, visible and disabled 08000000 make 58000000. Each level is indented by two
    // spaces.
    EXPECT_EQ(dump,
              "TestLog \"Top\" (1,2)-(31,22) style=90000000 exstyle=00000000 enabled=1 visible=1 focus=1 "
              "active=1\n"
              "  TestLog \"Kid \\\"q\\\"\" (4,6)-(9,12) style=58000000 exstyle=00000000 enabled=0 visible=1 "
              "focus=0 active=0\n");
}

TEST_F(Windows, DumpHidesPasswordsAndShowsButtonStates) {
    HWND top = window(WS_POPUP | WS_VISIBLE, 0, 0, 60, 40);
    CreateWindow("EDIT", "secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 0, 0, 30, 10, top, 1, 0, nullptr);
    CreateWindow("BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 10, 30, 10, top, 2, 0, nullptr);
    HWND box = CreateWindow("BUTTON", "Box", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 20, 30, 10, top, 3, 0,
                            nullptr);
    // Sets the check by message, so the dump has to show the button's present state and not just
    // its style.
    SendMessage(box, BM_SETCHECK, 1, 0);
    std::string dump = platform::user::dump_window_tree();
    // The password must not appear anywhere in the dump; the edit's line gives only its length, 6
    // for "secret".
    EXPECT_EQ(dump.find("secret"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  EDIT <6 characters> (0,0)-(30,10)"), std::string::npos) << dump;
    // The low digit of the style is the kind of button: 1 is the default push button, reported as
    // default=1, and 3 the automatic check box.
    EXPECT_NE(dump.find("\"OK\" (0,10)-(30,20) style=50000001 exstyle=00000000 enabled=1 visible=1 focus=0 active=0 "
                        "checked=0 default=1\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\"Box\" (0,20)-(30,30) style=50000003 exstyle=00000000 enabled=1 visible=1 focus=0 "
                        "active=0 checked=1 default=0\n"),
              std::string::npos)
        << dump;
}

}  // namespace
}  // namespace tolvane_test
