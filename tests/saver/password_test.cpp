// Scenario tests of password protection in saver mode: the unlock dialog,
// the incorrect-password notice, and the protection flag read at the trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <tuple>

#include "in_process.h"
#include "scenario.h"

namespace {

using scenario::lines;
using scenario::Program;

// Exit status of a "/s" run in which the saver itself ended, whether by the right password or
// because no protection applied.
constexpr int kClosed = 0;
// Exit status when the script ran out while the saver was still waiting, so the screen was still
// locked at that point.
constexpr int kRunning = 124;

using scenario::kName;
// Both texts are search keys for window_showing. If the program's wording changes, these must
// change with it: otherwise checks that a dialog is absent would still pass, having found nothing
// for the wrong reason.
const char* const kUnlockText =
    "The tolvane you are using is password protected.  You must type in the screen saver password to turn off the "
    "tolvane.";
const char* const kNoticeText = "Incorrect password;\n\nCheck your screen saver password and try again.";

// The result has an empty cls when no window matches, so test that before trusting its coordinates
// or its active flag.
scenario::Window dialog_with(const std::string& dump, const std::string& text) {
    return scenario::window_showing(dump, kName, text);
}
bool unlock_up(const std::string& dump) { return !dialog_with(dump, kUnlockText).cls.empty(); }
bool notice_up(const std::string& dump) { return !dialog_with(dump, kNoticeText).cls.empty(); }

// Both strings are taken by value because each is lowered in place on its own copy. An empty
// needle counts as contained, since find returns 0 for it.
bool contains_ignoring_case(std::string haystack, std::string needle) {
    auto lower = [](std::string s) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // can be, hence the unsigned char parameter.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    return lower(std::move(haystack)).find(lower(std::move(needle))) != std::string::npos;
}

// The mouse moves past the threshold with protection on: the dialog comes up
// centred over the saver, leaves keep falling around it, and the right
// password in any letter case ends the saver.
TEST(Unlock, TheRoadOfOneEvent) {
    Program run;
    run.write_ini(scenario::protected_ini("secret"));
    // The first move only records the reference at (100, 100). The second is 10 + 10 = 20 away,
    // past the threshold of 4, and brings up the dialog. The wait after it gives the leaves time
    // to fall before the second shot.
    auto r = run.run("/s", lines({"move 100 100", "wait 100", "shot before.png", "move 110 110", "wait 200",
                                  "shot during.png", "dump dialog.txt", "type SeCrEt", "dump typed.txt",
                                  "key Enter"}));
    EXPECT_EQ(r.status, kClosed) << r.err;

    auto dialog = dialog_with(run.text("dialog.txt"), kUnlockText);
    ASSERT_FALSE(dialog.cls.empty()) << run.text("dialog.txt");
    // The centre of the 640 x 480 screen is (320, 240). The tolerance of 1 covers odd sizes: a
    // dialog 301 wide from 169 to 470 has its centre at 319.5.
    EXPECT_NEAR((dialog.left + dialog.right) / 2.0, 320, 1) << "centred across";
    EXPECT_NEAR((dialog.top + dialog.bottom) / 2.0, 240, 1) << "centred down";
    EXPECT_TRUE(dialog.active);
    auto typed = scenario::parse_dump(run.text("typed.txt"));
    // The dump gives the length of an edit's text instead of the text, so the six letters of
    // "SeCrEt" show up as a count.
    EXPECT_EQ(scenario::find_window(typed, "EDIT", "<6 characters>").focus, true) << run.text("typed.txt");

    auto before = run.shot("before.png"), during = run.shot("during.png");
    ASSERT_FALSE(before.empty() || during.empty());
    int changed = 0;
    // The dump gives edges while Box takes a corner and a size, so the width and height are
    // differences.
    scenario::Box box{dialog.left, dialog.top, dialog.right - dialog.left, dialog.bottom - dialog.top};
    // Pixels under the dialog are left out, because the dialog's own appearance would make the two
    // shots differ even with no leaf falling.
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            changed += !box.contains(x, y) && before.at(x, y) != during.at(x, y) ? 1 : 0;
    EXPECT_GT(changed, 0) << "no leaf fell outside the dialog while it was up";

    // The search ignores case because the password was stored as "secret" but typed as "SeCrEt";
    // either spelling in the error output, the settings file or a dump is a leak.
    for (const std::string& where : {r.err, run.ini(), run.text("dialog.txt"), run.text("typed.txt")})
        EXPECT_FALSE(contains_ignoring_case(where, "secret")) << "the password in clear:\n" << where;
}

TEST(Unlock, WhichEntriesUnlock) {
    // These settings separate the flag from the password: an empty password with protection on
    // still asks, any nonzero flag such as 5 protects, and a stored password with the flag at 0 or
    // missing does not.
    const std::string secret = scenario::protected_ini("secret");
    const std::string none = scenario::protected_ini("");
    const std::string five = scenario::protected_ini("secret", "5");
    const std::string off = scenario::protected_ini("secret", "0");
    const std::string no_flag = "[Tolvane]\nPassword=x\n";
    const struct {
        const std::string* ini;
        const char* entry;
        bool dialog;  // the unlock dialog comes up at all
        bool unlocks;
    } cases[] = {
        {&secret, "secret", true, true},  {&secret, "SECRET", true, true},  {&secret, "secre", true, false},
        {&secret, "", true, false},       {&none, "", true, true},          {&none, "x", true, false},
        {&five, "secret", true, true},    {&off, "", false, true},          {&no_flag, "", false, true},
    };
    for (const auto& c : cases) {
        Program run;
        run.write_ini(*c.ini);
        // An empty entry has nothing to type, so a wait of 0 keeps the script's shape and Enter
        // goes to an untouched edit.
        std::string type = *c.entry ? std::string("type ") + c.entry : "wait 0";
        auto r = run.run("/s", lines({"move 100 100", "move 110 110", "dump shown.txt", type, "key Enter",
                                      "dump after.txt"}));
        std::string what = *c.ini + "entry \"" + c.entry + "\"";
        EXPECT_EQ(r.status, c.unlocks ? kClosed : kRunning) << what << "\n" << r.err;
        EXPECT_EQ(unlock_up(run.text("shown.txt")), c.dialog) << what << "\n" << run.text("shown.txt");
        // The notice is expected exactly when the entry is refused. Rows without a dialog have
        // unlocks set, so they expect no notice either.
        EXPECT_EQ(notice_up(run.text("after.txt")), !c.unlocks) << what << "\n" << run.text("after.txt");
    }
}

// A wrong password: the notice, then the saver runs on with the reference
// forgotten, so a small movement records a new one and a larger one asks again.
TEST(Unlock, WrongPasswordShowsTheNoticeAndForgetsTheReference) {
    Program run;
    run.write_ini(scenario::protected_ini("secret"));
    // The wait of 2000 lets the first delay pass so that Enter can dismiss the notice. Were (100,
    // 100) still the reference, the move to (112, 112) would be 24 away and ask at once; instead
    // it is recorded, and (116, 112), 4 away, asks again.
    auto r = run.run("/s", lines({"move 100 100", "move 110 110", "type wrong", "key Enter", "dump notice.txt",
                                  "wait 2000", "key Enter", "dump gone.txt", "move 112 112", "dump small.txt", "move 116 112",
                                  "dump again.txt"}));
    EXPECT_EQ(r.status, kRunning) << r.err;
    auto notice = dialog_with(run.text("notice.txt"), kNoticeText);
    EXPECT_TRUE(notice.active) << run.text("notice.txt");
    EXPECT_TRUE(unlock_up(run.text("notice.txt"))) << "the unlock dialog stays under the notice";
    EXPECT_FALSE(unlock_up(run.text("gone.txt")) || notice_up(run.text("gone.txt"))) << run.text("gone.txt");
    EXPECT_FALSE(unlock_up(run.text("small.txt"))) << run.text("small.txt");
    EXPECT_TRUE(unlock_up(run.text("again.txt"))) << run.text("again.txt");
    auto again = scenario::parse_dump(run.text("again.txt"));
    // An empty edit shows that "wrong" was not carried over from the refused dialog.
    EXPECT_EQ(scenario::count_windows(again, "EDIT", "<0 characters>"), 1) << "a new dialog starts empty";
}

// Guessing is slow: after each wrong password the notice holds for 2 s,
// then 4, 8, 16 and 30 s at most, whatever is typed or clicked meanwhile,
// while the leaves keep falling; the next password is judged only after it.
TEST(Unlock, EachWrongPasswordHoldsTheNoticeLonger) {
    // The delay doubles until 32 s would exceed the cap of 30 s; the repeated last value checks
    // that it stays there.
    const int delays[] = {2000, 4000, 8000, 16000, 30000, 30000};
    Program run;
    run.write_ini(scenario::protected_ini("secret"));
    std::string script;
    for (size_t i = 0; i < std::size(delays); ++i) {
        const std::string n = std::to_string(i);
        // Space reopens the dialog, as the saver runs on after each refusal. The keys sent 1 ms
        // before the delay ends must all be ignored; after the last millisecond a single Enter
        // dismisses the notice. The round number in the file names keeps later dumps from
        // overwriting earlier ones.
        script += lines({"key Space", "type wrong", "key Enter", "shot start" + n + ".png", "dump start" + n + ".txt",
                         "wait " + std::to_string(delays[i] - 1), "type secret", "key Space", "key Escape", "key Enter",
                         "key Alt+F4", "shot held" + n + ".png", "dump held" + n + ".txt", "wait 1", "key Enter",
                         "dump gone" + n + ".txt"});
    }
    auto r = run.run("/s", script + lines({"key Space", "type secret", "key Enter"}));
    EXPECT_EQ(r.status, kClosed) << "the right password after the last delay\n" << r.err;
    for (size_t i = 0; i < std::size(delays); ++i) {
        const std::string n = std::to_string(i), start = run.text("start" + n + ".txt");
        const std::string held = run.text("held" + n + ".txt"), gone = run.text("gone" + n + ".txt");
        SCOPED_TRACE("wrong password " + std::to_string(i + 1) + ", delay " + std::to_string(delays[i]));
        auto notice = dialog_with(start, kNoticeText), still = dialog_with(held, kNoticeText);
        ASSERT_FALSE(notice.cls.empty()) << start;
        EXPECT_FALSE(still.cls.empty()) << "the notice went before its time\n" << held;
        // Comparing edges and active state together shows that the keys neither moved the notice
        // nor took activation from it.
        EXPECT_EQ(std::make_tuple(still.left, still.top, still.right, still.bottom, still.active),
                  std::make_tuple(notice.left, notice.top, notice.right, notice.bottom, notice.active));
        EXPECT_TRUE(unlock_up(held) && !unlock_up(gone) && !notice_up(gone)) << gone;
        // Five characters are the original "wrong"; had "secret" got through, the length would
        // differ.
        EXPECT_EQ(scenario::count_windows(scenario::parse_dump(held), "EDIT", "<5 characters>"), 1)
            << "what was typed meanwhile reached the unlock dialog\n" << held;
        auto a = run.shot("start" + n + ".png"), b = run.shot("held" + n + ".png");
        ASSERT_FALSE(a.empty() || b.empty());
        EXPECT_NE(a.rgb, b.rgb) << "no leaf fell while the notice held";
    }
}

// The dialog cannot be closed from its frame, nor switched away from; only
// Cancel and Escape end it (refused), and then the saver runs on.
TEST(Unlock, OnlyCancelEndsTheDialog) {
    struct Case {
        std::vector<std::string> keys;
        bool stays;
    };
    // Two Tabs move the focus from the edit to Cancel, and Space presses it.
    const Case cases[] = {
        {{"key Alt+F4"}, true},         {{"close"}, true},          {{"key Alt+Escape"}, true},
        {{"key Ctrl+Escape"}, true},    {{"deactivate"}, true},     {{"key F1"}, true},
        {{"key Escape"}, false},        {{"key Tab", "key Tab", "key Space"}, false},
    };
    for (const Case& c : cases) {
        Program run;
        run.write_ini(scenario::protected_ini("pw"));
        std::string script = lines({"move 100 100", "move 110 110"});
        for (const auto& k : c.keys) script += k + "\n";
        script += lines({"dump after.txt"});
        // Typing the password proves that a dialog which stayed is still usable. After a cancelled
        // one it is left out, since a key press would trigger the saver again.
        if (c.stays) script += lines({"type pw", "key Enter"});
        auto r = run.run("/s", script);
        EXPECT_EQ(unlock_up(run.text("after.txt")), c.stays) << c.keys[0] << "\n" << run.text("after.txt");
        if (c.stays) {
            auto windows = scenario::parse_dump(run.text("after.txt"));
            EXPECT_TRUE(scenario::find_window(windows, "EDIT", "<0 characters>").focus) << c.keys[0];
            EXPECT_TRUE(dialog_with(run.text("after.txt"), kUnlockText).active) << c.keys[0];
            EXPECT_EQ(r.status, kClosed) << c.keys[0] << ": the dialog still takes the password\n" << r.err;
        } else {
            EXPECT_EQ(r.status, kRunning) << c.keys[0] << ": the saver runs on\n" << r.err;
        }
    }
}

// "PWProtected" counts as it is in the file when the trigger comes, not as it
// was when the saver started: the test changes it while the program is held
// on a named pipe.
TEST(Unlock, ProtectionIsReadAtTheTrigger) {
    // Each row flips the flag between start and trigger, so a value remembered from the start
    // would give the opposite status. 65537 keeps 1 in its low 16 bits and so protects.
    struct Case {
        const char* at_start;
        const char* at_trigger;
        int status;
    };
    // 65536 is 0 as the 16-bit value it is read as.
    const Case cases[] = {{"0", "1", kRunning}, {"1", "0", kClosed}, {"1", "65536", kClosed}, {"0", "65537", kRunning}};
    for (const Case& c : cases) {
        Program run;
        run.write_ini(scenario::protected_ini("pw", c.at_start));
        // Opening a named pipe for writing blocks until a reader opens it, so each dump into one
        // stops the program until the test reads that pipe.
        run.make_fifo("started");
        run.make_fifo("edited");
        int pid = run.start("/s", lines({"dump started", "dump edited", "move 100 100", "move 110 110",
                                          "dump after.txt"}));
        // This order matters: reading "started" shows the saver is up before the file changes, and
        // "edited" is read only after the new flag is written, so the moves cannot come before it.
        run.read_fifo("started");
        run.write_ini(scenario::protected_ini("pw", c.at_trigger));
        run.read_fifo("edited");
        auto r = run.finish(pid);
        EXPECT_EQ(r.status, c.status) << "PWProtected " << c.at_start << " then " << c.at_trigger << "\n" << r.err;
        // No password is typed, so the saver is still running exactly when the dialog is up.
        EXPECT_EQ(unlock_up(run.text("after.txt")), c.status == kRunning) << run.text("after.txt");
    }
}

using UnlockInProcess = tolvane_test::SaverInProcess;

// The right password ends the delay: the wrong one after it is held for the
// first delay again, not for the double of the one before. One process runs
// the unlock dialog three times, as a saver that goes on after a right
// password would.
TEST_F(UnlockInProcess, TheRightPasswordStartsTheDelaysAgain) {
    scenario::write_file(dir.file("control.ini"), scenario::protected_ini("secret"));
    const struct {
        const char* typed;
        int result;
        uint64_t ends_after;  // ms on the virtual clock
    } attempts[] = {{"wrong", FALSE, 2000}, {"secret", TRUE, 0}, {"wrong", FALSE, 2000}};
    for (const auto& a : attempts) {
        script(lines({std::string("type ") + a.typed, "key Enter", "wait 2000", "key Enter", "wait 3000"}));
        const uint64_t start = backend().now();
        EXPECT_EQ(DialogBox(hMainInstance, MAKEINTRESOURCE(DLG_GETPASSWORD), 0, DlgGetPassword), a.result) << a.typed;
        EXPECT_EQ(backend().now() - start, a.ends_after)
            << "\"" << a.typed << "\": the unlock dialog and its notice did not end when the delay had passed";
        run();  // the rest of the script
    }
}

}  // namespace
