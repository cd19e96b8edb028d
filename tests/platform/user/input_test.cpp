// Input: mouse messages and double clicks, keys and their lParam, system
// keys and commands, disabled windows, the cursor, and the hook chain.
#include "fixture.h"
#include "backend/backend.h"
#include "gdi/framebuffer.h"
#include "user/input.h"

namespace tolvane_test {
namespace {

using Input = UserTest;

// Feeds scripted mouse and key input to real windows and checks the messages their window
// procedure logs. A typical test creates a window, clears the shared `messages` log, appends a
// script and calls run(), which pumps the queue until the script is used up; then it compares the
// log or the window's state. Where a value must be read while a message is being handled, the test
// sets `answer`, which LogProc asks before it falls back to DefWindowProc. Desktop events without
// a script are handed straight to handle_event, and the hook test calls the filter directly with a
// message that was never queued.
const std::initializer_list<UINT> kButtons = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                              WM_RBUTTONUP,   WM_RBUTTONDBLCLK};

TEST_F(Input, DoubleClicksOnlyForCsDblclksWithinTimeAndDistance) {
    // The cases come in pairs around each limit. A wait of 500 ms between the clicks still makes a
    // double click and 501 does not; a shift of 2 pixels on both axes passes, while 3 on either
    // axis fails. The last case shows that a double click uses up its presses: the third one
    // starts afresh as WM_LBUTTONDOWN.
    struct Case {
        const char* cls;
        const char* script;
        std::vector<UINT> downs;  // the press messages, in order
    } cases[] = {
        {kLogDblClass, "click left 10 10\nclick left 10 10", {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {kLogClass, "click left 10 10\nclick left 10 10", {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {kLogDblClass, "dblclick left 10 10", {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {kLogDblClass, "click left 10 10\nwait 500\nclick left 10 10", {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {kLogDblClass, "click left 10 10\nwait 501\nclick left 10 10", {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {kLogDblClass, "click left 10 10\nclick left 12 8", {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {kLogDblClass, "click left 10 10\nclick left 13 10", {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {kLogDblClass, "click left 10 10\nclick left 10 7", {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {kLogDblClass, "click left 10 10\nclick right 10 10", {WM_LBUTTONDOWN, WM_RBUTTONDOWN}},
        {kLogDblClass, "click right 10 10\nclick right 10 10", {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}},
        {kLogDblClass, "dblclick left 10 10\nclick left 10 10",
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}},
    };
    for (const Case& c : cases) {
        HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, 0, 0, c.cls);
        script("wait 1000");  // far from any earlier click
        run();
        // The log spans all cases, and a handle freed by DestroyWindow could come back for the
        // next window, so old entries have to go before the script under test runs.
        messages.clear();
        script(c.script);
        run();
        EXPECT_EQ(messages_of(w, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}), c.downs)
            << c.cls << ": " << c.script;
        // Each case's window fills the 64 x 48 screen, so it makes way before the next one is
        // created with its own class.
        DestroyWindow(w);
    }
}

TEST_F(Input, MouseMovesSetTheCursorFirstAndCarryClientCoordinates) {
    HWND w = window(WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 5, 40, 40);
    messages.clear();
    // No key-up for Shift follows, so it stays down for the rest of the test.
    script("move 15 30\nkeydown Shift\nmove 16 31");
    run();
    auto got = messages_of(w, {WM_SETCURSOR, WM_MOUSEMOVE});
    // The pairs alternate because WM_SETCURSOR comes before each of the two moves, not just before
    // the first.
    EXPECT_EQ(got, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_SETCURSOR, WM_MOUSEMOVE}));
    std::vector<std::pair<WPARAM, LPARAM>> moves;
    for (const Logged& m : messages)
        if (m.msg == WM_MOUSEMOVE) moves.emplace_back(m.wParam, m.lParam);
    ASSERT_EQ(moves.size(), 2u);
    using Move = std::pair<WPARAM, LPARAM>;
    EXPECT_EQ(moves[0], Move(0, MAKELPARAM(4, 5)));  // the client area starts at (11, 25)
    // 16 - 11 = 5 and 31 - 25 = 6, with the held Shift reported in wParam.
    EXPECT_EQ(moves[1], Move(MK_SHIFT, MAKELPARAM(5, 6)));
    POINT p;
    // The cursor position is in screen coordinates, so it is the scripted (16, 31) and not the
    // client (5, 6).
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 31);
    // Over the caption: non-client messages with the hit-test code and screen coordinates.
    messages.clear();
    // y = 10 lies between the window's top at 5 and its client area at 25, which puts the pointer
    // on the caption.
    script("move 30 10");
    run();
    // The loop below would check nothing if no such message had been logged, so the test stops
    // here in that case.
    ASSERT_FALSE(messages_of(w, {WM_NCMOUSEMOVE}).empty());
    for (const Logged& m : messages)
        if (m.msg == WM_NCMOUSEMOVE) {
            EXPECT_EQ(m.wParam, HTCAPTION);
            EXPECT_EQ(m.lParam, MAKELPARAM(30, 10));
        }
}

TEST_F(Input, DisabledWindowsGetNoInput) {
    HWND owner = window(WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
    HWND child = window(WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, owner);
    // The child has the focus before its parent is disabled, so `key a` has a target it would
    // reach if disabling did not count.
    SetFocus(child);
    EnableWindow(owner, FALSE);  // as a modal dialog does
    messages.clear();
    // (5, 5) is over the child, which was never disabled itself, and (40, 40) is over the owner
    // alone. The child must stay silent too, because a disabled parent blocks its children.
    script("move 5 5\nclick left 5 5\nclick left 40 40\nkey a");
    run();
    for (HWND w : {owner, child})
        EXPECT_TRUE(messages_of(w, {WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP,
                                    WM_SYSKEYDOWN, WM_CHAR})
                        .empty())
            << "window " << w;
}

// Each key message as (message, wParam, lParam).
std::vector<std::tuple<UINT, WPARAM, DWORD>> keys_of(HWND w) {
    // The range test takes the key and character messages together with their system variants,
    // WM_SYSCHAR being the highest wanted. The cast to DWORD lets values with bit 31 set, such as
    // 0xC0610001, compare as they are written in the cases.
    std::vector<std::tuple<UINT, WPARAM, DWORD>> out;
    for (const Logged& m : messages)
        if (m.hwnd == w && m.msg >= WM_KEYDOWN && m.msg <= WM_SYSCHAR)
            out.emplace_back(m.msg, m.wParam, static_cast<DWORD>(m.lParam));
    return out;
}

TEST_F(Input, KeyMessagesAndTheirLParam) {
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
    using K = std::tuple<UINT, WPARAM, DWORD>;
    // In lParam the low word is the repeat count, bit 29 (0x20000000) says Alt is held, bit 30
    // that the key was already down and bit 31 that it is being released; hence 0x40000001 for the
    // second F1 press and 0xC0000001 for its release. Bits 16 to 23 carry the character here: 0x61
    // for a, 0x41 for Shift+a, 0x0D for Enter, and 0 for Shift, F1 and the Alt combination. F10 is
    // a system key although its Alt bit is clear.
    struct Case {
        const char* script;
        std::vector<K> expected;
    } cases[] = {
        {"key a", {K{WM_KEYDOWN, 'A', 0x00610001}, K{WM_CHAR, 'a', 0x00610001}, K{WM_KEYUP, 'A', 0xC0610001}}},
        {"key Shift+a",
         {K{WM_KEYDOWN, VK_SHIFT, 0x00000001}, K{WM_KEYDOWN, 'A', 0x00410001}, K{WM_CHAR, 'A', 0x00410001},
          K{WM_KEYUP, 'A', 0xC0410001}, K{WM_KEYUP, VK_SHIFT, 0xC0000001}}},
        {"keydown F1\nkeydown F1\nkeyup F1",
         {K{WM_KEYDOWN, VK_F1, 0x00000001}, K{WM_KEYDOWN, VK_F1, 0x40000001}, K{WM_KEYUP, VK_F1, 0xC0000001}}},
        {"key Alt+S",
         {K{WM_SYSKEYDOWN, VK_MENU, 0x20000001}, K{WM_SYSKEYDOWN, 'S', 0x20000001}, K{WM_SYSKEYUP, 'S', 0xE0000001},
          K{WM_SYSKEYUP, VK_MENU, 0xE0000001}}},
        {"key F10", {K{WM_SYSKEYDOWN, VK_F10, 0x00000001}, K{WM_SYSKEYUP, VK_F10, 0xC0000001}}},
        {"type Hi",
         {K{WM_KEYDOWN, VK_SHIFT, 0x00000001}, K{WM_KEYDOWN, 'H', 0x00480001}, K{WM_CHAR, 'H', 0x00480001},
          K{WM_KEYUP, 'H', 0xC0480001}, K{WM_KEYUP, VK_SHIFT, 0xC0000001}, K{WM_KEYDOWN, 'I', 0x00690001},
          K{WM_CHAR, 'i', 0x00690001}, K{WM_KEYUP, 'I', 0xC0690001}}},
        {"key Enter", {K{WM_KEYDOWN, VK_RETURN, 0x000D0001}, K{WM_CHAR, '\r', 0x000D0001},
                       K{WM_KEYUP, VK_RETURN, 0xC00D0001}}},
    };
    for (const Case& c : cases) {
        // One window serves all the cases, so each must start from an empty log.
        messages.clear();
        script(c.script);
        run();
        EXPECT_EQ(keys_of(w), c.expected) << c.script;
    }
}

TEST_F(Input, KeyStateFollowsTheEvents) {
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
    std::vector<std::pair<int, int>> seen;  // GetKeyState(VK_SHIFT) < 0, GetAsyncKeyState('A') < 0
    // The states are sampled inside the window procedure, while the key message is handled; after
    // run() all keys are up and there would be nothing to see.
    answer = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_KEYDOWN || msg == WM_KEYUP)
            seen.emplace_back(GetKeyState(VK_SHIFT) < 0, static_cast<INT16>(GetAsyncKeyState('A')) < 0);
        // No value means LogProc carries on to DefWindowProc, so the probe only observes.
        return std::nullopt;
    };
    (void)w;
    script("keydown Shift\nkeydown a\nkeyup a\nkeyup Shift");
    run();
    // The state already includes the key whose message is being handled: Shift down gives {1, 0},
    // a down {1, 1}, a up {1, 0} and Shift up {0, 0}.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 0}, {0, 0}}));
}

TEST_F(Input, WithoutAFocusKeysGoToTheActiveWindowAsSystemKeys) {
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
    // Taking the focus away leaves the window active, so the plain key still reaches it, but as
    // WM_SYSKEYDOWN.
    SetFocus(0);
    messages.clear();
    script("key a");
    run();
    auto got = keys_of(w);
    // front() below needs at least one entry.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::get<0>(got.front()), WM_SYSKEYDOWN);
}

TEST_F(Input, SystemCommandsFromKeysAndTheDesktop) {
    struct Case {
        const char* script;
        bool destroyed;
        WPARAM command;  // the WM_SYSCOMMAND seen first, 0 for none
    } cases[] = {
        {"key Alt+F4", true, SC_CLOSE},
        {"close", true, SC_CLOSE},
        {"key Ctrl+Escape", false, SC_TASKLIST},
        {"key F4", false, 0},
    };
    for (const Case& c : cases) {
        HWND w = window(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 64, 48);
        messages.clear();
        script(c.script);
        run();
        EXPECT_EQ(IsWindow(w) == FALSE, c.destroyed) << c.script;
        WPARAM command = 0;
        // Only the first command counts, so one that follows from it cannot change the result; 0
        // remains when there was none, as for F4 without Alt.
        for (const Logged& m : messages)
            if (m.hwnd == w && m.msg == WM_SYSCOMMAND) {
                command = m.wParam;
                break;
            }
        EXPECT_EQ(command, c.command) << c.script;
        // The windows of the Ctrl+Escape and F4 cases outlive their scripts and must not be there
        // for the next case.
        DestroyWindow(w);
    }
}

TEST_F(Input, AltEscapeSwitchesBetweenTopLevelWindows) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND b = window(WS_POPUP | WS_VISIBLE, 20, 0, 20, 20);
    HWND c = window(WS_POPUP | WS_VISIBLE, 40, 0, 20, 20);
    ASSERT_EQ(GetActiveWindow(), c);
    std::vector<HWND> active;
    // From top to bottom the windows start as c, b, a, the last created on top. Alt+Escape goes to
    // b, then a, then round to c; with Shift the walk runs the other way, from c straight to a.
    for (const char* key : {"key Alt+Escape", "key Alt+Escape", "key Alt+Escape", "key Alt+Shift+Escape"}) {
        script(key);
        run();
        active.push_back(GetActiveWindow());
    }
    EXPECT_EQ(active, (std::vector<HWND>{b, a, c, a}));
}

TEST_F(Input, DraggingTheCaptionMovesTheWindow) {
    HWND w = window(WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 30, 30);
    // The offset counts from the press to the last move: (26 - 20, 22 - 15) is (6, 7), which takes
    // the corner from (10, 10) to (16, 17).
    script("down left 20 15\nmove 25 20\nmove 26 22\nup left");
    run();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.top, 17);
    script("move 40 40");
    run();
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 16);  // released: moving no longer drags
}

TEST_F(Input, MovingWithTheKeyboardAndByTheDesktop) {
    HWND w = window(WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 30, 30);
    auto left_top = [&] {
        RECT r;
        GetWindowRect(w, &r);
        return std::pair<int, int>(r.left, r.top);
    };
    // SendMessage returns with the move still under way, and the keys appended afterwards steer it
    // while run() pumps them.
    SendMessage(w, WM_SYSCOMMAND, SC_MOVE, 0);
    script("key Right\nkey Down\nkey Down\nkey a\nkey Enter\nkey Right");
    run();
    // An arrow key moves the window by 8 pixels: one Right gives 10 + 8 = 18 and two Downs give 10
    // + 16 = 26. The Right after Enter no longer moves it.
    EXPECT_EQ(left_top(), std::pair(18, 26));
    EXPECT_EQ(messages_of(w, {WM_KEYDOWN}).size(), 1u);  // only the key after Enter arrives
    SendMessage(w, WM_SYSCOMMAND, SC_MOVE, 0);
    // Left alone would leave the window at x = 10, so (18, 26) can only come from the cancel.
    script("key Left\nkey Escape");
    run();
    EXPECT_EQ(left_top(), std::pair(18, 26));  // Escape puts it back
    platform::backend::Event moved;
    moved.type = platform::backend::Event::Type::moved;
    moved.window = w;
    moved.pos = {3, 4};
    // This is the desktop reporting that it moved the window, and the position changes before the
    // call returns, without run().
    platform::user::handle_event(moved);
    EXPECT_EQ(left_top(), std::pair(3, 4));
}

TEST_F(Input, SetCursorPosKeepsTheCursorOnTheScreenAndQueuesAMove) {
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
    struct Case {
        int x, y, ex, ey;
    } cases[] = {{10, 20, 10, 20}, {-5, 3, 0, 3}, {64, 48, 63, 47}, {100, -1, 63, 0}};
    // Positions are held to 0..63 by 0..47 on this screen, so (64, 48) becomes (63, 47). What the
    // program reads back and where the backend has the pointer must agree.
    for (const Case& c : cases) {
        SetCursorPos(c.x, c.y);
        POINT p;
        GetCursorPos(&p);
        EXPECT_EQ(p.x, c.ex);
        EXPECT_EQ(p.y, c.ey);
        EXPECT_EQ(backend().cursor_pos(), (platform::Point{c.ex, c.ey}));
    }
    MSG msg;
    int moves = 0;
    // The loop drains the queue and stops when it is empty, so no script is needed. The four
    // positions differ from one another and each leaves its own move; none are merged.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        moves += msg.message == WM_MOUSEMOVE;
        DispatchMessage(&msg);
    }
    EXPECT_EQ(moves, 4);
    moves = 0;
    SetCursorPos(5, 6);
    SetCursorPos(5, 6);  // no change: no move
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == w) {
            ++moves;
            // The window has no frame and sits at (0, 0), so client and screen coordinates are the
            // same.
            EXPECT_EQ(msg.lParam, MAKELPARAM(5, 6));
        }
        DispatchMessage(&msg);
    }
    EXPECT_EQ(moves, 1);
}

TEST_F(Input, CursorVisibility) {
    WNDCLASS wc{};
    wc.lpfnWndProc = LogProc;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = "WithCursor";
    ASSERT_NE(wc.hCursor, 0);
    ASSERT_NE(RegisterClass(&wc), 0);
    window(WS_POPUP | WS_VISIBLE, 0, 0, 32, 48, 0, 0, "WithCursor");
    // This window's class has no cursor, so DefWindowProc has none to bring back after `answer`
    // has set it to 0.
    HWND bare = window(WS_POPUP | WS_VISIBLE, 32, 0, 32, 48);
    answer = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == bare && msg == WM_SETCURSOR) SetCursor(0);  // as the saver hides it
        return std::nullopt;
    };
    // The windows stand side by side with the border at x = 32: x = 40 is over the bare one and x
    // = 10 over the one with the arrow.
    script("move 40 10");
    run();
    EXPECT_FALSE(backend().cursor_visible());
    script("move 10 10");
    run();
    EXPECT_TRUE(backend().cursor_visible());  // the class cursor
    // ShowCursor returns the new display count. It starts at 0, and the cursor shows while the
    // count is not negative.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(backend().cursor_visible());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(backend().cursor_visible());
}

// A window shown under a pointer that does not move sets its cursor at once:
// the saver's cursor is gone before the first movement.
TEST_F(Input, AWindowAppearingUnderAStillPointerSetsItsCursor) {
    answer = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_SETCURSOR) SetCursor(0);
        return std::nullopt;
    };
    // The cursor must be visible first, or the change to hidden would prove nothing.
    SetCursor(LoadCursor(0, IDC_ARROW));
    ASSERT_TRUE(backend().cursor_visible());
    HWND w = window(WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(backend().cursor_visible());  // not shown yet
    // No run() follows, so the cursor has to change within ShowWindow itself.
    ShowWindow(w, SW_SHOWNORMAL);
    EXPECT_FALSE(backend().cursor_visible());
    EXPECT_TRUE(messages_of(w, {WM_MOUSEMOVE}).empty());  // nothing is synthesised but the cursor
}

// When the screen changes size, the window that covered it covers the new
// one and everything is painted again.
TEST_F(Input, AResizedScreenIsCoveredAgainAndRepainted) {
    HWND cover = window(WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    HWND small = window(WS_POPUP | WS_VISIBLE, 2, 2, 4, 4);
    // This delivers the first paints, so that the counts below come from the resize alone.
    run();
    messages.clear();
    platform::backend::Event e;
    e.type = platform::backend::Event::Type::resized;
    e.rect = {0, 0, 20, 12};
    platform::user::handle_event(e);
    run();
    RECT rc;
    GetWindowRect(cover, &rc);
    EXPECT_EQ((std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<int>{0, 0, 20, 12}));
    // A window that did not cover the old screen keeps its place and size, but is painted again as
    // well.
    GetWindowRect(small, &rc);
    EXPECT_EQ((std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<int>{2, 2, 6, 6}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 20);
    EXPECT_EQ(platform::screen().width(), 20);
    EXPECT_EQ(messages_of(cover, {WM_PAINT}).size(), 1u);
    EXPECT_EQ(messages_of(small, {WM_PAINT}).size(), 1u);
}

// The hook chain: each hook sees the message, then hands on through DefHookProc.
std::vector<std::string> g_hook_calls;
// Each hook remembers the one it displaced, as returned by SetWindowsHook, and hands its address
// to DefHookProc to pass the message on. nullptr marks the end of the chain. They are globals
// because a hook procedure gets no pointer of its own.
HOOKPROC g_next_of_first = nullptr;
HOOKPROC g_next_of_second = nullptr;

LRESULT CALLBACK FirstHook(int code, WPARAM wp, LPMSG msg) {
    g_hook_calls.push_back("first");
    return DefHookProc(code, wp, msg, &g_next_of_first);
}
LRESULT CALLBACK SecondHook(int code, WPARAM wp, LPMSG msg) {
    g_hook_calls.push_back("second");
    // Returning without DefHookProc ends the chain here, so the first hook does not see WM_USER,
    // and the nonzero result makes CallMsgFilter report the message as handled.
    if (msg->message == WM_USER) return 1;
    return DefHookProc(code, wp, msg, &g_next_of_second);
}

TEST_F(Input, MessageFilterHooksChain) {
    // The fixture does not reset this global.
    g_hook_calls.clear();
    MSG msg{};
    msg.message = WM_KEYDOWN;
    EXPECT_FALSE(CallMsgFilter(&msg, MSGF_DIALOGBOX));  // no hook
    g_next_of_first = SetWindowsHook(WH_MSGFILTER, FirstHook);
    EXPECT_EQ(g_next_of_first, nullptr);
    g_next_of_second = SetWindowsHook(WH_MSGFILTER, SecondHook);
    EXPECT_EQ(g_next_of_second, FirstHook);
    EXPECT_FALSE(CallMsgFilter(&msg, MSGF_DIALOGBOX));
    // The hook installed last is called first.
    EXPECT_EQ(g_hook_calls, (std::vector<std::string>{"second", "first"}));
    msg.message = WM_USER;
    EXPECT_TRUE(CallMsgFilter(&msg, MSGF_DIALOGBOX));
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, SecondHook));
    // A hook that is no longer in the chain cannot be removed twice.
    EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, SecondHook));
    g_hook_calls.clear();
    EXPECT_FALSE(CallMsgFilter(&msg, MSGF_DIALOGBOX));
    EXPECT_EQ(g_hook_calls, (std::vector<std::string>{"first"}));
    // This takes out the remaining hook, leaving the chain as empty as the test found it.
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, FirstHook));
}

}  // namespace
}  // namespace tolvane_test
