// Scenario tests of saver mode through the real binary: the command line,
// the saver window, what ends the saver, and the leaves on the screen.
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

using scenario::Box;
using scenario::lines;
using scenario::Program;

constexpr int kClosed = 0;    // the saver ended
constexpr int kRunning = 124;  // the script ran out while the saver waited

const char* const kSaverClass = "WindowsScreenSaverClass";
const char* const kUnlockCaption = "Tolvane v.0.0";

// Whether the dump shows the unlock dialog: a top-level window captioned
// with the saver's name that holds the password edit.
bool unlock_dialog_up(const std::string& dump) {
    return !scenario::window_showing(dump, kUnlockCaption,
                                     "The tolvane you are using is password protected.  You must type in the "
                                     "screen saver password to turn off the tolvane.")
                .cls.empty();
}

TEST(CommandLine, EachSwitchRunsItsMode) {
    struct Case {
        const char* args;
        bool saver;
    };
    const Case cases[] = {
        {"/s", true},      {"-s", true},       {"s", true},     {"/S", true},    {"-S", true},
        {"S", true},       {"/c", false},      {"-c", false},   {"c", false},    {"/C", false},
        {"-C", false},     {"C", false},       {"/s 5", false}, {"/s ", false},  {" /s", false},
        {"/sx", false},    {"/c 5", false},    {"", false},     {"/p", false},   {"x", false},
        {"--bogus", false},
    };
    for (const Case& c : cases) {
        Program run;
        // Escape ends either mode: a key closes the saver, and cancels the dialog.
        auto r = run.run(c.args, lines({"dump tree.txt", "key Escape"}));
        auto windows = scenario::parse_dump(run.text("tree.txt"));
        bool saver_window = !scenario::find_window(windows, kSaverClass, "").cls.empty();
        bool dialog = !scenario::children_of(windows, "Tolvane 0.1").empty();
        EXPECT_EQ(saver_window, c.saver) << "\"" << c.args << "\"\n" << run.text("tree.txt");
        EXPECT_EQ(dialog, !c.saver) << "\"" << c.args << "\"\n" << run.text("tree.txt");
        EXPECT_EQ(r.status, c.saver ? 0 : 1) << "\"" << c.args << "\" " << r.err;
    }
}

// One saver at a time: while a saver runs (held on a named pipe), a second
// "/s" ends at once with 0 and shows nothing, since the screen is locked. A
// settings dialog is no lock: a "/s" beside it runs. A "/c" opens beside
// either.
TEST(CommandLine, SecondCopy) {
    for (const char* first_args : {"/s", "/c"}) {
        const bool locked = first_args == std::string("/s");
        Program run;
        run.make_fifo("started");
        run.make_fifo("hold");
        int first = run.start(first_args, lines({"dump started", "dump hold", "key Escape"}), "first");
        run.read_fifo("started");

        auto saver = run.run("/s", lines({"dump second.txt", "key Space"}));
        EXPECT_EQ(saver.status, 0) << first_args << "\n" << saver.err;
        EXPECT_EQ(run.exists("second.txt"), !locked) << "beside " << first_args << ":\n" << run.text("second.txt");
        if (!locked) {
            auto windows = scenario::parse_dump(run.text("second.txt"));
            EXPECT_FALSE(scenario::find_window(windows, kSaverClass, "").cls.empty()) << run.text("second.txt");
        }
        EXPECT_EQ(saver.err, "");

        auto config = run.run("/c", lines({"dump config.txt", "key Escape"}));
        EXPECT_EQ(config.status, 1) << config.err;
        EXPECT_FALSE(scenario::children_of(scenario::parse_dump(run.text("config.txt")), "Tolvane 0.1").empty())
            << "beside " << first_args << ":\n" << run.text("config.txt");

        run.read_fifo("hold");
        auto r = run.finish(first);
        EXPECT_EQ(r.status, locked ? 0 : 1) << r.err;
    }
}

TEST(SaverWindow, BlackTopMostAndCoveringTheScreen) {
    for (const char* screen : {"640x480", "1024x768"}) {
        Program run(screen);
        auto r = run.run("/s", lines({"dump tree.txt", "shot start.png"}));
        EXPECT_EQ(r.status, kRunning) << r.err;
        auto w = scenario::find_window(scenario::parse_dump(run.text("tree.txt")), kSaverClass, "");
        ASSERT_FALSE(w.cls.empty()) << run.text("tree.txt");
        auto image = run.shot("start.png");
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(w.left, 0);
        EXPECT_EQ(w.top, 0);
        EXPECT_EQ(w.right, image.width) << screen;
        EXPECT_EQ(w.bottom, image.height) << screen;
        EXPECT_EQ(w.style & 0xFFFF0000u, 0x90000000u) << "WS_POPUP | WS_VISIBLE, no caption";
        EXPECT_TRUE(w.exstyle & 0x8u) << "WS_EX_TOPMOST";
        EXPECT_TRUE(w.active);
        int lit = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) lit += image.at(x, y) != 0 ? 1 : 0;
        EXPECT_EQ(lit, 0) << "pixels that are not black before the first tick, on " << screen;
    }
}

// With protection off, the first trigger closes the saver.
TEST(DefaultSaver, WhatEndsTheSaver) {
    struct Case {
        std::vector<const char*> script;
        int status;
        const char* why;
    };
    const Case cases[] = {
        {{"move 500 400"}, kRunning, "the first movement only records, however far"},
        {{"move 100 100", "move 102 101"}, kRunning, "sum 3 keeps"},
        {{"move 100 100", "move 102 102"}, kClosed, "sum 4 closes"},
        {{"move 100 100", "move 103 100"}, kRunning, "3 on one axis keeps"},
        {{"move 100 100", "move 104 100"}, kClosed, "4 on one axis closes"},
        {{"move 100 100", "move 97 101"}, kClosed, "distances are absolute"},
        {{"move 100 100", "move 101 100", "move 102 101", "move 103 101"}, kClosed,
         "the reference does not follow the cursor"},
        {{"key Space"}, kClosed, "a key press"},
        {{"keydown A"}, kClosed, "a key-down alone"},
        {{"key Alt+F4"}, kClosed, "a system key-down"},
        {{"keyup A"}, kRunning, "a key release"},
        {{"down left"}, kClosed, "left button press"},
        {{"down right"}, kClosed, "right button press"},
        {{"down middle"}, kClosed, "middle button press"},
        {{"up left"}, kRunning, "a button release"},
        {{"close"}, kRunning, "SC_CLOSE is refused"},
        {{"deactivate"}, kRunning, "deactivation with no reference records one"},
        {{"move 100 100", "move 101 102", "deactivate"}, kRunning, "deactivation near the reference"},
    };
    for (const Case& c : cases) {
        Program run;
        std::string script;
        for (const char* line : c.script) script += std::string(line) + "\n";
        auto r = run.run("/s", script + "dump tree.txt\n");
        EXPECT_EQ(r.status, c.status) << c.why << "\n" << script << r.err;
        if (c.status == kRunning) {
            auto windows = scenario::parse_dump(run.text("tree.txt"));
            EXPECT_FALSE(scenario::find_window(windows, kSaverClass, "").cls.empty()) << c.why;
        }
    }
}

// The unlock dialog shows whether the closing step ran, without ending the
// run: it is the probe for the cases below.
TEST(DefaultSaver, DoubleClickIsNoTrigger) {
    struct Case {
        const char* pause;  // between the two presses
        bool dialog;
    };
    const Case cases[] = {{"wait 0", false}, {"wait 600", true}};
    for (const Case& c : cases) {
        Program run;
        run.write_ini(scenario::protected_ini("pw"));
        auto r = run.run("/s", lines({"down left 10 10", "up left", "key Escape", c.pause, "down left 10 10",
                                      "up left", "dump tree.txt"}));
        EXPECT_EQ(r.status, kRunning) << r.err;
        EXPECT_EQ(unlock_dialog_up(run.text("tree.txt")), c.dialog)
            << "second press after " << c.pause << "\n" << run.text("tree.txt");
    }
}

// A press at (100, 100) leaves the cursor at (101, 99): only that place is 5
// from the reference (99, 102); (100, 100), (101, 101) and (99, 99) are 3.
// The refused press keeps the reference, and the deactivation measures.
TEST(DefaultSaver, ButtonPressNudgesTheCursorUpAndRight) {
    Program run;
    run.write_ini(scenario::protected_ini("pw"));
    auto r = run.run("/s", lines({"move 99 102", "down left 100 100", "up left", "key Escape", "dump refused.txt",
                                  "deactivate", "dump after.txt"}));
    EXPECT_EQ(r.status, kRunning) << r.err;
    EXPECT_FALSE(unlock_dialog_up(run.text("refused.txt"))) << run.text("refused.txt");
    EXPECT_TRUE(unlock_dialog_up(run.text("after.txt"))) << run.text("after.txt");
}

// In the bottom-right corner the cursor cannot go right or down, so it ends
// at (638, 478). A deactivation records that place (the refused press left no
// reference); (635, 478) is then 3 away and (634, 478) 4.
TEST(DefaultSaver, ButtonPressInTheCornerNudgesUpAndLeft) {
    Program run;
    run.write_ini(scenario::protected_ini("pw"));
    auto r = run.run("/s", lines({"move 100 100", "move 639 479", "key Escape", "down left", "up left",
                                  "key Escape", "deactivate", "move 635 478", "dump near.txt", "move 634 478",
                                  "dump far.txt"}));
    EXPECT_EQ(r.status, kRunning) << r.err;
    EXPECT_FALSE(unlock_dialog_up(run.text("near.txt"))) << run.text("near.txt");
    EXPECT_TRUE(unlock_dialog_up(run.text("far.txt"))) << run.text("far.txt");
}

// A refused key trigger keeps the reference, so a deactivation with the
// cursor moved far off (while the dialog held the input) starts the closing
// step again; close to the reference it does not.
TEST(DefaultSaver, DeactivationIsJudgedLikeAMovement) {
    struct Case {
        const char* move;
        bool dialog;
    };
    const Case cases[] = {{"move 101 102", false}, {"move 110 110", true}};
    for (const Case& c : cases) {
        Program run;
        run.write_ini(scenario::protected_ini("pw"));
        auto r = run.run("/s", lines({"move 100 100", "key Space", c.move, "key Escape", "dump refused.txt",
                                      "deactivate", "dump after.txt"}));
        EXPECT_EQ(r.status, kRunning) << r.err;
        EXPECT_FALSE(unlock_dialog_up(run.text("refused.txt"))) << run.text("refused.txt");
        EXPECT_EQ(unlock_dialog_up(run.text("after.txt")), c.dialog) << c.move << "\n" << run.text("after.txt");
    }
}

// While the unlock dialog decides, triggers that reach the saver window (a
// deactivation far from the reference) start no second dialog, and the
// dialog survives.
TEST(DefaultSaver, NoSecondClosingStepWhileOneRuns) {
    Program run;
    run.write_ini(scenario::protected_ini("pw"));
    auto r = run.run("/s", lines({"move 100 100", "move 200 200", "move 10 400", "deactivate", "activate",
                                  "dump tree.txt", "type pw", "key Enter"}));
    auto windows = scenario::parse_dump(run.text("tree.txt"));
    EXPECT_EQ(scenario::count_windows(windows, "EDIT", "<0 characters>"), 1) << run.text("tree.txt");
    EXPECT_TRUE(unlock_dialog_up(run.text("tree.txt"))) << run.text("tree.txt");
    EXPECT_EQ(r.status, kClosed) << "the one dialog still unlocks\n" << r.err;
}

// --- Leaves -----------------------------------------------------------------

// The first four ticks from program start; the first leaf is 0 x 0.
struct Screen {
    const char* size;
    Box ticks[4];
};
const Screen kScreens[] = {
    {"640x480", {{212, 93, 0, 0}, {225, 73, 121, 127}, {425, 238, 52, 55}, {111, 255, 111, 117}}},
    {"1024x768", {{445, 150, 0, 0}, {468, 216, 121, 127}, {797, 483, 52, 55}, {34, 512, 111, 117}}},
};

// The leaf's green lies inside its stamp and reaches close to each side of
// it (the leaf bitmap leaves a margin of a few pixels at most).
void expect_leaf_fills(const scenario::Image& image, Box stamp, const std::string& what) {
    Box g = scenario::green_bounds(image, stamp);
    ASSERT_GT(g.w, 0) << what << ": no green in the stamp at " << stamp.x << "," << stamp.y;
    const int slack = 6;
    EXPECT_LE(g.x - stamp.x, slack) << what << " left";
    EXPECT_LE(g.y - stamp.y, slack) << what << " top";
    EXPECT_LE(stamp.x + stamp.w - (g.x + g.w), slack) << what << " right";
    EXPECT_LE(stamp.y + stamp.h - (g.y + g.h), slack) << what << " bottom";
}

TEST(Leaves, FirstFourTicksStampTheirPlacesAndSizes) {
    for (const Screen& s : kScreens) {
        Program run(s.size);
        // Ticks at 50, 100, 150 and 200 ms.
        auto r = run.run("/s", lines({"wait 75", "shot one.png", "wait 150", "shot four.png"}));
        EXPECT_EQ(r.status, kRunning) << r.err;
        auto one = run.shot("one.png"), four = run.shot("four.png");
        ASSERT_FALSE(one.empty() || four.empty()) << s.size;
        EXPECT_EQ(scenario::green_outside(one, {}), 0) << s.size << ": the first leaf is 0 x 0";
        EXPECT_EQ(scenario::green_outside(four, {s.ticks[1], s.ticks[2], s.ticks[3]}), 0)
            << s.size << ": green outside the three stamps";
        for (int t = 1; t < 4; ++t)
            expect_leaf_fills(four, s.ticks[t], std::string(s.size) + " tick " + std::to_string(t + 1));
    }
}

// After ticks 3 and 4 on 640 x 480, which of the stamps of ticks 2 to 4 are
// still on the screen. The first tick's invisible leaf counts too: with
// "Leaves" 2, tick 3 clears.
TEST(Leaves, PilesClearAfterNLeaves) {
    struct Case {
        const char* ini;
        std::vector<int> after3, after4;  // tick numbers on screen
    };
    const Case cases[] = {
        {"", {2, 3}, {2, 3, 4}},
        {"Leaves=3\n", {2, 3}, {4}},
        {"Leaves=2\n", {3}, {3, 4}},
        {"Leaves=1\n", {3}, {4}},
        {"Leaves=0\n", {3}, {4}},
        {"Leaves=65535\n", {3}, {4}},  // reads as -1: clears before every leaf
    };
    const Screen& s = kScreens[0];
    for (const Case& c : cases) {
        Program run;
        run.write_ini(std::string("[Tolvane.Drune]\n") + c.ini);
        auto r = run.run("/s", lines({"wait 175", "shot three.png", "wait 50", "shot four.png"}));
        EXPECT_EQ(r.status, kRunning) << r.err;
        for (auto [file, ticks] : {std::pair{"three.png", c.after3}, std::pair{"four.png", c.after4}}) {
            auto image = run.shot(file);
            ASSERT_FALSE(image.empty());
            std::vector<Box> boxes;
            for (int t : ticks) {
                boxes.push_back(s.ticks[t - 1]);
                expect_leaf_fills(image, s.ticks[t - 1], std::string(c.ini) + file + " tick " + std::to_string(t));
            }
            EXPECT_EQ(scenario::green_outside(image, boxes), 0) << c.ini << file << ": green of a cleared leaf";
        }
    }
}

// A full pile of 15 spreads over the screen; the 16th tick clears it and
// draws one leaf, which fits in 150 x 158; and again at 30 and 31.
TEST(Leaves, FullPileThenClearOnTheNextTick) {
    Program run;
    auto r = run.run("/s", lines({"wait 775", "shot 15.png", "wait 50", "shot 16.png", "wait 700", "shot 30.png",
                                  "wait 50", "shot 31.png"}));
    EXPECT_EQ(r.status, kRunning) << r.err;
    Box all{0, 0, 640, 480};
    for (auto [pile, cleared] : {std::pair{"15.png", "16.png"}, std::pair{"30.png", "31.png"}}) {
        Box p = scenario::green_bounds(run.shot(pile), all), c = scenario::green_bounds(run.shot(cleared), all);
        EXPECT_TRUE(p.w > 300 && p.h > 250) << pile << ": a pile spans " << p.w << " x " << p.h;
        EXPECT_TRUE(c.w <= 150 && c.h <= 158) << cleared << ": after the clear " << c.w << " x " << c.h;
    }
}

TEST(Leaves, SpeedIsAnUnsignedInterval) {
    Program run;
    run.write_ini("[Tolvane.Drune]\nSpeed=65535\n");
    // The second tick, the first visible leaf, falls at 131070 ms.
    auto r = run.run("/s", lines({"wait 131060", "shot before.png", "wait 20", "shot after.png"}));
    EXPECT_EQ(r.status, kRunning) << r.err;
    EXPECT_EQ(scenario::green_outside(run.shot("before.png"), {}), 0);
    expect_leaf_fills(run.shot("after.png"), kScreens[0].ticks[1], "tick 2 at 131070 ms");
}

}  // namespace
