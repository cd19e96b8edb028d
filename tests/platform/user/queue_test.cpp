// The queue: the order of retrieval, filters, WM_QUIT, TranslateMessage,
// timers on the virtual clock, and registered messages.
#include <tuple>

#include "fixture.h"
#include "user/input.h"

namespace tolvane_test {
namespace {

using Queue = UserTest;

// Lets time pass by `ms` without the program handling anything.
void let_time_pass(platform::headless::HeadlessBackend& b, uint64_t ms) {
    // Builds a script of one wait command and pumps the backend until it is used up. What
    // wait_event returns is dropped and no message is retrieved, so timers that fall due meanwhile
    // are still waiting when the test next looks at the queue.
    auto parsed = platform::headless::parse_script("wait " + std::to_string(ms));
    b.append(std::move(parsed.commands));
    while (!b.script_done()) b.wait_event(std::nullopt);
}

// Gives the message numbers in the order the queue yields them; `only` limits it to one window, 0
// takes all. The dispatch is needed: PM_REMOVE does not take a WM_PAINT away, which comes back
// until the window procedure validates the window.
std::vector<UINT> drain(HWND only = 0) {
    std::vector<UINT> got;
    MSG msg;
    while (PeekMessage(&msg, only, 0, 0, PM_REMOVE)) {
        got.push_back(msg.message);
        DispatchMessage(&msg);
    }
    return got;
}

TEST_F(Queue, PostedThenInputThenQuitThenPaintThenTimer) {
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    // Creating and showing the window may queue messages of its own, a first paint among them.
    // They are cleared here so that they do not turn up in the list below.
    drain();
    SetTimer(w, 1, 5, nullptr);
    let_time_pass(backend(), 5);
    InvalidateRect(w, nullptr, TRUE);
    platform::backend::Event key;
    key.type = platform::backend::Event::Type::key_down;
    key.vk = 'A';
    platform::user::handle_event(key);
    // The causes arise as timer, paint, key, post and quit, nearly the reverse of the expected
    // order, so order of arrival cannot pass for order of rank.
    PostMessage(w, WM_USER, 0, 0);
    PostQuitMessage(7);
    std::vector<UINT> got;
    MSG msg;
    // PeekMessage returns TRUE for WM_QUIT too, unlike GetMessage, so the loop runs on past the
    // quit and sees the paint and the tick ranked below it.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        got.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 7);
        }
        DispatchMessage(&msg);
    }
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(Queue, FiltersAndNoRemove) {
    HWND a = window(WS_POPUP, 0, 0, 10, 10);
    HWND b = window(WS_POPUP, 0, 0, 10, 10);
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    PostMessage(a, WM_USER + 3, 0, 0);
    MSG msg;
    // PM_NOREMOVE leaves b's message queued, which is why the drain below still finds WM_USER + 2.
    // The window filter has to step over a's older message.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // With equal bounds the range picks out a single message number, here the newest of the three.
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3u);
    // Both filters must hold at once: WM_USER + 2 is in the range but belongs to b, and all that a
    // has left is WM_USER + 1, outside it.
    EXPECT_FALSE(PeekMessage(&msg, a, WM_USER + 2, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_FALSE(PostMessage(0x7FFF, WM_USER, 0, 0));
}

TEST_F(Queue, GetMessageEndsAtQuitAfterPostedMessages) {
    HWND w = window(WS_POPUP, 0, 0, 10, 10);
    PostQuitMessage(3);
    PostMessage(w, WM_USER, 0, 0);
    MSG msg;
    EXPECT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    // The result is FALSE for WM_QUIT alone, yet msg is still filled in, and wParam carries the
    // exit code given to PostQuitMessage.
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3);
}

TEST_F(Queue, TranslateMessageMakesCharactersFromKeysThatCarryOne) {
    HWND w = window(WS_POPUP, 0, 0, 10, 10);
    // In lParam the low word is the repeat count and bits 16 to 23 hold the character. For 'a'
    // (0x61) that makes 0x610001, and shifting right by 16 and masking with 0xFF gives 0x61 back.
    // Bit 29 is the flag for Alt held.
    struct Case {
        UINT key;
        LPARAM lParam;
        BOOL translated;
        UINT made;
    } cases[] = {
        {WM_KEYDOWN, 1 | ('a' << 16), TRUE, WM_CHAR},
        {WM_SYSKEYDOWN, 1 | ('s' << 16) | (1L << 29), TRUE, WM_SYSCHAR},
        {WM_KEYDOWN, 1, FALSE, 0},
        {WM_KEYUP, 1 | ('a' << 16), FALSE, 0},
    };
    for (const Case& c : cases) {
        // wParam is 'A' in each case, even where lParam carries 's', so a character made from the
        // virtual key instead of lParam would be caught.
        MSG key{w, c.key, 'A', c.lParam, 0, {0, 0}};
        EXPECT_EQ(TranslateMessage(&key), c.translated) << "message " << c.key;
        MSG got;
        bool any = PeekMessage(&got, 0, 0, 0, PM_REMOVE);
        // A key that makes no character must leave the queue empty. The peek also removes the
        // character that was made, so the next case starts with nothing queued.
        EXPECT_EQ(any, c.translated != 0);
        if (any) {
            EXPECT_EQ(got.message, c.made);
            EXPECT_EQ(got.wParam, static_cast<WPARAM>((c.lParam >> 16) & 0xFF));
            EXPECT_EQ(got.lParam, c.lParam);
        }
    }
}

TEST_F(Queue, TimersTickOnTheVirtualClock) {
    HWND w = window(WS_POPUP, 0, 0, 10, 10);
    std::vector<LONG> times;
    answer = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // GetMessageTime is the time stamped on the message being handled, so the list holds the
        // ticks' own times.
        if (msg == WM_TIMER) times.push_back(GetMessageTime());
        return std::nullopt;
    };
    EXPECT_EQ(SetTimer(w, 200, 50, nullptr), 200);
    script("wait 1000");
    EXPECT_EQ(run(), std::nullopt);
    std::vector<LONG> expected;
    // Twenty ticks, 50 to 1000: the one due at the very moment the wait ends counts as well.
    for (LONG t = 50; t <= 1000; t += 50) expected.push_back(t);
    EXPECT_EQ(times, expected);
    EXPECT_EQ(GetTickCount(), 1000u);
}

// Showing each tick's drawing takes `cost` on the virtual clock. A tick
// whose time passed during the present is due at once, so the ticks come
// every max(interval, cost) to the end and never stop.
TEST_F(Queue, ATimerKeepsTickingWhenShowingTakesLongerThanItsInterval) {
    // The costs lie on both sides of the 50 ms interval. Up to 50 the period stays 50; from 51 on
    // it is the cost itself, so 51 tests the first step past the edge.
    for (uint64_t cost : {0, 30, 50, 51, 120, 400}) {
        SCOPED_TRACE("present takes " + std::to_string(cost) + " ms");
        // Sets the fixture up afresh for each cost, so the clock begins at 0 again and the first
        // tick can be expected at 50 every time.
        SetUp();
        backend().present_cost_ms = cost;
        HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
        std::vector<LONG> times;
        answer = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg != WM_TIMER) return std::nullopt;
            times.push_back(GetMessageTime());
            HDC hdc = GetDC(hwnd);
            // Each tick has to change the screen, or there would be nothing to show and no cost to
            // pay. The column repeats after ten ticks, but the colour goes down by one each time:
            // 0x00FEFF at the first tick, 0x00FEFE at the second.
            SetPixel(hdc, static_cast<int>(times.size() % 10), 0, RGB(0, 255, 0) - static_cast<COLORREF>(times.size()));
            ReleaseDC(hwnd, hdc);
            return 0;
        };
        SetTimer(w, 200, 50, nullptr);
        script("wait 1000");
        EXPECT_EQ(run(), std::nullopt);
        // The first present comes before the script's wait, when no time
        // passes; the wait's end cuts the last present short.
        const LONG period = static_cast<LONG>(std::max<uint64_t>(50, cost));
        // front(), back() and the differences below need ticks to work on, so the test ends here
        // if there are too few.
        ASSERT_GE(times.size(), 2u);
        EXPECT_EQ(times.front(), 50);
        for (size_t i = 1; i < times.size(); ++i) {
            if (i + 1 < times.size()) EXPECT_EQ(times[i] - times[i - 1], period) << "tick " << i;
            else EXPECT_LE(times[i] - times[i - 1], period) << "the last tick";
        }
        // Had the ticks stopped early, the last would lie a whole period or more before the end.
        // At a cost of 120 it must come after 880.
        EXPECT_GT(times.back(), 1000 - period);
    }
}

TEST_F(Queue, ATimerThatFellBehindFiresOnceAndCountsFromThen) {
    HWND w = window(WS_POPUP, 0, 0, 10, 10);
    SetTimer(w, 1, 10, nullptr);
    // The deadlines at 10, 20 and 30 all pass unseen. They make one message, stamped 35 when it is
    // retrieved, and the next is due at 35 + 10 = 45: nothing at 44, a tick at 45.
    let_time_pass(backend(), 35);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.time, 35u);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    let_time_pass(backend(), 9);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    let_time_pass(backend(), 1);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.time, 45u);
}

// Timers are served in turn: one that is due again at every look, because
// the program is slower than its interval, does not starve a slower one.
TEST(TimerTurns, AFastTimerDoesNotStarveASlowOne) {
    // The clock moves only when the test says: each tick's handling takes
    // 5 ms. No input ever comes.
    struct Clock : platform::headless::HeadlessBackend {
        using HeadlessBackend::HeadlessBackend;
        uint64_t now() override { return t; }
        std::optional<platform::backend::Event> wait_event(std::optional<uint64_t>) override { return std::nullopt; }
        uint64_t t = 0;
    };
    auto owned = std::make_unique<Clock>(platform::Size{8, 8}, std::vector<platform::headless::Command>{});
    Clock& clock = *owned;
    // Moving the unique_ptr hands over ownership but leaves the object in place, so `clock` still
    // refers to the current backend and the test can go on setting its time.
    platform::backend::set_current(std::move(owned));
    std::string error;
    ASSERT_TRUE(platform::user::start(clock, error)) << error;
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Ticking";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND w = CreateWindowEx(0, "Ticking", "", WS_POPUP, 0, 0, 4, 4, 0, 0, 0, nullptr);
    ASSERT_NE(w, 0);
    SetTimer(w, 1, 1, nullptr);
    SetTimer(w, 2, 20, nullptr);
    int fast = 0, slow = 0;
    for (int i = 0; i < 100; ++i) {
        MSG msg;
        if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            // With nothing due, the test itself must move time on, or every later look would find
            // the same empty queue.
            clock.t += 1;
            continue;
        }
        if (msg.message != WM_TIMER) continue;
        (msg.wParam == 1 ? fast : slow) += 1;
        clock.t += 5;
    }
    EXPECT_GT(fast, 0);
    // A hundred looks at 5 ms a tick cover about 500 ms, room for some 25 slow ticks. Asking for
    // 20 allows for looks that find no tick.
    EXPECT_GE(slow, 20) << "the 20 ms timer over some 500 ms; the fast one had " << fast;
    platform::backend::set_current(nullptr);
}

TEST_F(Queue, KillTimerTakesItsPendingTick) {
    HWND w = window(WS_POPUP, 0, 0, 10, 10);
    SetTimer(w, 1, 10, nullptr);
    let_time_pass(backend(), 10);
    // The tick is already due but not yet retrieved, and killing the timer must take it back. A
    // second kill, or one for an id that was never set, returns FALSE.
    EXPECT_TRUE(KillTimer(w, 1));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 2));
}

TEST_F(Queue, SetTimerIntervals) {
    struct Case {
        std::vector<UINT> intervals;  // SetTimer calls on the same window and id
        int ticks_in_60ms;
    } cases[] = {
        {{10}, 6},
        {{10, 30}, 2},  // the same id replaces
        {{0}, 60},      // a zero interval is 1 ms
    };
    // In 60 ms an interval of 10 ticks at 10, 20 and so on to 60, six times. With 10 replaced by
    // 30 only 30 and 60 remain; if both timers ran there would be eight.
    for (const Case& c : cases) {
        HWND w = window(WS_POPUP, 0, 0, 10, 10);
        for (UINT interval : c.intervals) SetTimer(w, 5, interval, nullptr);
        messages.clear();
        script("wait 60");
        run();
        EXPECT_EQ(messages_of(w, {WM_TIMER}).size(), static_cast<size_t>(c.ticks_in_60ms))
            << "intervals " << c.intervals.front();
        DestroyWindow(w);
    }
}

// A timer procedure is a plain function pointer and cannot capture, so its calls are recorded in a
// global, which the test clears before use.
std::vector<std::pair<UINT, DWORD>> g_proc_ticks;
void CALLBACK TickProc(HWND, UINT msg, UINT id, DWORD time) {
    EXPECT_EQ(msg, WM_TIMER);
    g_proc_ticks.emplace_back(id, time);
}

TEST_F(Queue, TimersWithoutAWindowGetTheirOwnIdsAndCallTheirProcedure) {
    g_proc_ticks.clear();
    // Without a window the id passed in does not count: each call makes a new timer and returns
    // the id chosen for it.
    UINT a = SetTimer(0, 0, 20, TickProc);
    UINT b = SetTimer(0, 0, 25, TickProc);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    script("wait 50");
    run();
    // Ordered by deadline across both timers. The third tick of a would be at 60, after the wait
    // has ended.
    EXPECT_EQ(g_proc_ticks, (std::vector<std::pair<UINT, DWORD>>{{a, 20}, {b, 25}, {a, 40}, {b, 50}}));
}

TEST_F(Queue, RegisteredMessagesIgnoreLetterCase) {
    UINT a = RegisterWindowMessage("Tolvane.Test");
    // Registered messages have numbers from 0xC000 up, apart from WM_USER and the numbers a
    // program picks for itself.
    EXPECT_GE(a, 0xC000);
    EXPECT_EQ(RegisterWindowMessage("TOLVANE.TEST"), a);
    EXPECT_NE(RegisterWindowMessage("Tolvane.Other"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0);
}

// Class names and message names are atoms of one table, as on Windows: a
// registered message never takes a number a class already has.
TEST_F(Queue, RegisteredMessagesAndClassesShareOneAtomTable) {
    WNDCLASS wc{};
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = "Shared.Name";
    ATOM cls = RegisterClass(&wc);
    ASSERT_GE(cls, 0xC000);
    // This local hides the fixture's message log of the same name for the rest of the test.
    std::vector<UINT> messages;
    // Sixteen names registered between the two classes. If messages and classes were numbered
    // separately from the same start, some of these would equal a class atom.
    for (char c = 'a'; c <= 'p'; ++c) messages.push_back(RegisterWindowMessage((std::string("Message.") + c).c_str()));
    wc.lpszClassName = "Later.Class";
    ATOM later = RegisterClass(&wc);
    EXPECT_NE(later, 0);
    for (UINT message : messages) {
        EXPECT_GE(message, 0xC000);
        EXPECT_NE(message, cls);
        EXPECT_NE(message, later);
    }
    EXPECT_EQ(RegisterWindowMessage("SHARED.NAME"), cls) << "one name, one atom";
}

// A new start of USER keeps nothing of the last, in any of its parts: no
// hooks, timers, atoms or classes of the program, no queued message or quit,
// no focus, capture or activation, no key held, no DC or procedure token
// that still works.
TEST_F(Queue, AStartForgetsEverythingOfTheLast) {
    // Static, because the hook and the timer procedure must be lambdas without captures to convert
    // to function pointers. Both add to the one count, which must still be 0 at the end.
    static int calls;
    calls = 0;
    auto hook = [](int, WPARAM, LPMSG) -> LRESULT { return ++calls; };
    SetWindowsHook(WH_MSGFILTER, hook);
    UINT before = RegisterWindowMessage("Tolvane.Restart");
    SetTimer(0, 0, 10, [](HWND, UINT, UINT, DWORD) { ++calls; });
    HWND w = window(WS_POPUP | WS_VISIBLE, 0, 0, 8, 8);
    script("keydown Shift");
    run();
    SetFocus(w);
    SetCapture(w);
    // Posted to no window, so it cannot vanish merely because its window did; the new start has to
    // empty the queue itself.
    PostMessage(0, WM_USER, 0, 0);
    PostQuitMessage(3);
    const LONG token = GetWindowLong(w, GWL_WNDPROC);
    HDC kept = GetDC(0);
    // Everything must really be in place before the restart, or the checks after it would hold
    // without proving anything.
    ASSERT_TRUE(GetActiveWindow() && GetFocus() && GetCapture() && (GetKeyState(VK_SHIFT) & 0x8000) && token && kept);

    std::string error;
    ASSERT_TRUE(platform::user::start(platform::backend::current(), error)) << error;
    MSG msg{};
    // The hook returns a nonzero count when called, so FALSE here means it did not run.
    EXPECT_FALSE(CallMsgFilter(&msg, MSGF_DIALOGBOX));
    EXPECT_EQ(UnhookWindowsHook(WH_MSGFILTER, hook), FALSE);
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER, WM_USER, PM_NOREMOVE)) << "a posted message survived";
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the quit survived";
    EXPECT_EQ(std::make_tuple(GetActiveWindow(), GetFocus(), GetCapture()), std::make_tuple(HWND{0}, HWND{0}, HWND{0}));
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "Shift is still down";
    RECT all{0, 0, 8, 8};
    FillRect(kept, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_NE(pixel(1, 1), 0xFFFFFFu) << "a DC of the last start still draws";
    EXPECT_EQ(ReleaseDC(0, kept), 0);
    // Long enough for five ticks of the old 10 ms timer, had it survived.
    script("wait 50");
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(window(WS_POPUP, 0, 0, 5, 5), 0) << "the logging class is gone";
    // The same table going on would give a new name a higher number than `before`. A lower one
    // shows that numbering began anew.
    EXPECT_LT(RegisterWindowMessage("Tolvane.Other"), before) << "the atom table starts again";
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Again";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND again = CreateWindowEx(0, "Again", "", WS_POPUP, 0, 0, 4, 4, 0, 0, 0, nullptr);
    ASSERT_NE(again, 0);
    SetWindowLong(again, GWL_WNDPROC, token);
    messages.clear();
    // Were the old token still good, this would reach the logging procedure and leave an entry in
    // the log cleared just above.
    SendMessage(again, WM_USER, 0, 0);
    EXPECT_TRUE(messages.empty()) << "a procedure token of the last start still names its procedure";
}

TEST_F(Queue, GetMessageWaitsForTheNextDeadlineWithoutSpinning) {
    HWND w = window(WS_POPUP, 0, 0, 10, 10);
    SetTimer(w, 1, 250, nullptr);
    script("wait 1000");
    // The wait ends exactly on the fourth deadline, so that tick must still be delivered before
    // the run is over.
    run();
    // Four ticks at 250, 500, 750 and 1000, and the clock where the script left it.
    EXPECT_EQ(messages_of(w, {WM_TIMER}).size(), 4u);
    EXPECT_EQ(backend().now(), 1000u);
}

}  // namespace
}  // namespace tolvane_test
