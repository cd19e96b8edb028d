// Activation and focus: the messages of a switch and their order, a refused
// WM_NCACTIVATE, the program losing and regaining the desktop's focus, and
// focus leaving disabled windows.
#include "fixture.h"

namespace tolvane_test {
namespace {

using Focus = UserTest;

// Checks which window is active and which has the focus after API calls and scripted input, and in
// what order the windows hear of it. A typical test creates popups, the last of which ends up
// active, clears the fixture's message log so that creation leaves no trace, acts, and compares
// trail() with lines built by at(). trail() keeps just the messages in this list, so painting and
// sizing don't disturb the comparison. Scripted input takes effect only while run() pumps
// messages, so the checks come after it.
const std::initializer_list<UINT> kActivation = {WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_SETFOCUS,
                                                 WM_KILLFOCUS};

// Each logged activation message as "hwnd:message:wParam".
std::vector<std::string> trail() {
    std::vector<std::string> out;
    for (const Logged& m : messages)
        if (std::find(kActivation.begin(), kActivation.end(), m.msg) != kActivation.end()) {
            // The last branch takes whatever is left, so a message added to kActivation needs a
            // branch of its own here or it will be logged as killfocus.
            const char* name = m.msg == WM_NCACTIVATE   ? "ncactivate"
                               : m.msg == WM_ACTIVATE   ? "activate"
                               : m.msg == WM_ACTIVATEAPP ? "activateapp"
                               : m.msg == WM_SETFOCUS   ? "setfocus"
                                                        : "killfocus";
            // For the focus messages wParam names another window, so it is left out; for the
            // others it is the new state. A window with handle 12 gives "12:activate:1" but
            // "12:setfocus".
            out.push_back(std::to_string(m.hwnd) + ":" + name +
                          (m.msg == WM_SETFOCUS || m.msg == WM_KILLFOCUS ? "" : ":" + std::to_string(m.wParam)));
        }
    return out;
}

// Handles are known only at run time, so expected lines are built in the same form as those of
// trail().
std::string at(HWND h, const char* what) { return std::to_string(h) + ":" + what; }

// hwnd answers WM_NCACTIVATE(FALSE) with 0, as the saver does.
void refuse_deactivation(HWND refusing) {
    // The handle is captured by value because the function stays in `answer` after this call
    // returns. The 0 counts as a given answer and keeps DefWindowProc out, while nullopt lets it
    // handle the message; an activation (wParam TRUE) is thus not refused.
    answer = [refusing](HWND hwnd, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == refusing && msg == WM_NCACTIVATE && !wp) return 0;
        return std::nullopt;
    };
}

TEST_F(Focus, SwitchingTheActiveWindow) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND b = window(WS_POPUP | WS_VISIBLE, 30, 0, 20, 20);
    ASSERT_EQ(GetActiveWindow(), b);
    messages.clear();
    EXPECT_EQ(SetActiveWindow(a), b);
    // The old window is told first, then the new one, and the focus moves only after both. There
    // is no activateapp, as the two windows belong to the same program.
    EXPECT_EQ(trail(), (std::vector<std::string>{at(b, "ncactivate:0"), at(b, "activate:0"), at(a, "ncactivate:1"),
                                                 at(a, "activate:1"), at(b, "killfocus"), at(a, "setfocus")}));
    EXPECT_EQ(GetFocus(), a);
}

// Activation raises the window, and the focus does not stay behind in the
// window that lost the activation, even when the new one sets no focus.
TEST_F(Focus, ActivationRaisesAndTakesTheFocusFromTheOldWindow) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND b = window(WS_POPUP | WS_VISIBLE, 10, 0, 20, 20);
    HWND child = window(WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, b);
    SetFocus(child);
    ASSERT_EQ(GetFocus(), child);
    ASSERT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), b);
    answer = [a](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Answering here skips DefWindowProc, which would otherwise give the newly active window
        // the focus.
        if (hwnd == a && msg == WM_ACTIVATE) return 0;  // takes no focus itself
        return std::nullopt;
    };
    messages.clear();
    SetActiveWindow(a);
    EXPECT_EQ(GetActiveWindow(), a);
    // The desktop's first child is the topmost top-level window, which was b before the switch.
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), a) << "the active window is raised";
    EXPECT_EQ(GetFocus(), 0) << "the focus stayed in the inactive window";
    EXPECT_EQ(messages_of(child, {WM_KILLFOCUS}).size(), 1u);
    // Lets the pending paint messages run before the pixel is read. The point (15, 5) lies in both
    // windows, a covering x 0 to 19 and b 10 to 29, and both have a white background, so
    // WindowFromPoint is what tells them apart.
    run();
    EXPECT_EQ(pixel(15, 5), 0xFFFFFFu);
    EXPECT_EQ(WindowFromPoint(POINT{15, 5}), a) << "a is drawn over b where they overlap";
}

TEST_F(Focus, ARefusedNcActivateKeepsTheOldWindowActive) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND b = window(WS_POPUP | WS_VISIBLE, 30, 0, 20, 20);
    refuse_deactivation(b);
    messages.clear();
    SetActiveWindow(a);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
    // The refusal ends the switch at its first step: b gets no activate or killfocus, and a hears
    // nothing at all.
    EXPECT_EQ(trail(), (std::vector<std::string>{at(b, "ncactivate:0")}));
    // Clicking the other window is refused alike; the click itself still arrives.
    script("click left 5 5");
    run();
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(messages_of(a, {WM_LBUTTONDOWN}).size(), 1u);
}

TEST_F(Focus, ClickActivates) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    // Takes the activation away from a, so that the click has something to change.
    window(WS_POPUP | WS_VISIBLE, 30, 0, 20, 20);
    messages.clear();
    script("click left 5 5");
    run();
    EXPECT_EQ(GetActiveWindow(), a);
    auto t = trail();
    // wParam is 2 for a click, where SetActiveWindow gives 1, so a window can tell the two apart.
    EXPECT_NE(std::find(t.begin(), t.end(), at(a, "activate:2")), t.end());  // WA_CLICKACTIVE
}

TEST_F(Focus, TheProgramLosesAndRegainsTheDesktopsFocus) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND b = window(WS_POPUP | WS_VISIBLE, 30, 0, 20, 20);
    messages.clear();
    script("deactivate");
    run();
    // Both top-level windows get activateapp, not just the active one, and the focus goes last. No
    // setfocus follows, since no window of the program receives it.
    EXPECT_EQ(trail(), (std::vector<std::string>{at(b, "ncactivate:0"), at(b, "activate:0"), at(b, "activateapp:0"),
                                                 at(a, "activateapp:0"), at(b, "killfocus")}));
    EXPECT_EQ(GetActiveWindow(), 0);
    EXPECT_EQ(GetFocus(), 0);
    messages.clear();
    script("activate");
    run();
    // On return the order is reversed: both windows first learn that the program is active, then
    // b, the window that was active before, gets the activation and the focus back.
    EXPECT_EQ(trail(), (std::vector<std::string>{at(b, "activateapp:1"), at(a, "activateapp:1"), at(b, "ncactivate:1"),
                                                 at(b, "activate:1"), at(b, "setfocus")}));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(Focus, ARefusedDeactivationStillTellsTheProgram) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND b = window(WS_POPUP | WS_VISIBLE, 30, 0, 20, 20);
    refuse_deactivation(b);
    messages.clear();
    script("deactivate");
    run();
    // Compared with an accepted deactivation, activate:0 and killfocus are missing, so b stays
    // active within the program although both windows were told that it lost the desktop.
    EXPECT_EQ(trail(),
              (std::vector<std::string>{at(b, "ncactivate:0"), at(b, "activateapp:0"), at(a, "activateapp:0")}));
    EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(Focus, SetFocusMessagesAndOtherTopLevels) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND child = window(WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, a);
    HWND b = window(WS_POPUP | WS_VISIBLE, 30, 0, 20, 20);
    ASSERT_EQ(GetFocus(), b);
    messages.clear();
    // Focusing a child of another top-level window activates that one first.
    EXPECT_EQ(SetFocus(child), b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), child);
    auto t = trail();
    ASSERT_FALSE(t.empty());
    // Only the two ends are fixed: the switch starts with b's deactivation and ends with the
    // child's focus.
    EXPECT_EQ(t.back(), at(child, "setfocus"));
    EXPECT_EQ(t.front(), at(b, "ncactivate:0"));
    // The old focus is named in WM_SETFOCUS's wParam.
    EXPECT_EQ(messages.back().wParam, a);
    EXPECT_EQ(SetFocus(0), child);
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_EQ(SetFocus(0x7FFF), 0);
}

TEST_F(Focus, DisablingTheFocusWindowTakesTheFocusAway) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND child = window(WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, a);
    SetFocus(child);
    messages.clear();
    // EnableWindow returns whether the window was disabled before the call, so FALSE is the
    // expected result here and not a failure.
    EXPECT_FALSE(EnableWindow(child, FALSE));  // it was enabled
    EXPECT_EQ(GetFocus(), 0);
    // The focus leaves before WM_ENABLE arrives, so the window no longer has it when told of the
    // change.
    EXPECT_EQ(messages_of(child, {WM_KILLFOCUS, WM_ENABLE}), (std::vector<UINT>{WM_KILLFOCUS, WM_ENABLE}));
    EXPECT_TRUE(EnableWindow(child, FALSE));  // already disabled: no message
    EXPECT_EQ(messages_of(child, {WM_ENABLE}).size(), 1u);
    // A disabled window is refused the focus, and the 0 fits the earlier state too, as no window
    // had it.
    EXPECT_EQ(SetFocus(child), 0);
    EXPECT_TRUE(EnableWindow(child, TRUE));
    EXPECT_TRUE(IsWindowEnabled(child));
}

TEST_F(Focus, HidingOrDestroyingTheActiveWindowActivatesTheNext) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND owner = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND owned = window(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, owner);
    SetActiveWindow(a);
    // After this a is the window that was active last, yet destroying the owned window activates
    // its owner and not a. Hiding the owner then leaves a, and once a is destroyed nothing is
    // active: the owner still exists but is hidden.
    SetActiveWindow(owned);
    DestroyWindow(owned);
    EXPECT_EQ(GetActiveWindow(), owner);
    ShowWindow(owner, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), a);
    DestroyWindow(a);
    EXPECT_EQ(GetActiveWindow(), 0);
}

TEST_F(Focus, CaptureTakesTheMouse) {
    HWND a = window(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HWND b = window(WS_POPUP | WS_VISIBLE, 30, 0, 20, 20);
    EXPECT_EQ(SetCapture(a), 0);
    EXPECT_EQ(GetCapture(), a);
    messages.clear();
    // (40, 5) lies inside b, which covers x 30 to 49, so without the capture the move would go
    // there.
    script("move 40 5");
    run();
    EXPECT_EQ(messages_of(a, {WM_MOUSEMOVE}).size(), 1u);
    EXPECT_TRUE(messages_of(b, {WM_MOUSEMOVE}).empty());
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), 0);
}

}  // namespace
}  // namespace tolvane_test
