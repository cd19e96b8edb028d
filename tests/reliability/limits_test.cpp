// The program at the edges of its inputs: screens of no pixels, one pixel and
// the largest size taken, and settings at the ends of their 16-bit ranges.
// Every run must end with its script, neither crashing nor hanging.
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"

namespace {

using scenario::Program;

int green_pixels(const scenario::Image& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += image.green(x, y) ? 1 : 0;
    return n;
}

TEST(Limits, ScreenSizes) {
    struct Case {
        const char* screen;
        bool dialog;  // the settings dialog too (a 40000 x 40000 screen takes gigabytes; once is enough)
    };
    for (const Case& c : {Case{"0x0", true}, Case{"1x1", true}, Case{"1x40000", false}, Case{"40000x40000", false}}) {
        Program run(c.screen);
        auto saver = run.run("/s", scenario::lines({"wait 400", "dump saver.txt", "key Enter"}));
        EXPECT_EQ(saver.status, 0) << c.screen << ": the saver must end at the key\n" << saver.err;
        EXPECT_EQ(scenario::count_windows(scenario::parse_dump(run.text("saver.txt")), "WindowsScreenSaverClass", ""), 1)
            << c.screen << "\n" << run.text("saver.txt");
        if (!c.dialog) continue;
        auto config = run.run("/c", scenario::lines({"dump config.txt", "key Enter"}));
        EXPECT_EQ(config.status, 1) << c.screen << ": OK must end the settings dialog\n" << config.err;
        EXPECT_FALSE(scenario::children_of(scenario::parse_dump(run.text("config.txt")), "Tolvane 0.1").empty())
            << c.screen << "\n" << run.text("config.txt");
        EXPECT_NE(run.ini().find("Speed=50"), std::string::npos) << c.screen << "\n" << run.ini();
    }
}

// The leaves drawn after a given time with a given setting; the random
// sequence is never seeded, so equal settings draw equal screens.
scenario::Image screen_after(const std::string& setting, int ms) {
    Program run("200x150");
    run.write_ini("[Tolvane.Drune]\n" + setting + "\n");
    auto r = run.run("/s", scenario::lines({"wait " + std::to_string(ms), "shot s.png", "key Enter"}));
    EXPECT_EQ(r.status, 0) << setting << "\n" << r.err;
    return run.shot("s.png");
}

void expect_same_screen(const std::string& a, int a_ms, const std::string& b, int b_ms) {
    scenario::Image first = screen_after(a, a_ms), second = screen_after(b, b_ms);
    ASSERT_FALSE(first.empty()) << a;
    EXPECT_GT(green_pixels(first), 0) << a << ": no leaf after " << a_ms << " ms";
    EXPECT_TRUE(first.rgb == second.rgb) << a << " after " << a_ms << " ms and " << b << " after " << b_ms
                                         << " ms differ";
}

// A Speed of 0 is the shortest interval the timer has (1 ms) and does not
// spin; 65535 is 65.535 seconds, unsigned: its second tick comes when that of
// a 50 ms timer does at 100 ms, and not a millisecond before.
TEST(Limits, SpeedAtItsEnds) {
    expect_same_screen("Speed=0", 40, "Speed=1", 40);
    expect_same_screen("Speed=65535", 131071, "Speed=50", 101);
    EXPECT_TRUE(screen_after("Speed=65535", 131069).rgb == screen_after("Speed=50", 99).rgb)
        << "a tick of the 65535 ms timer came early";
}

// Leaves is signed: -32768 (stored 32768) clears before every leaf, as 1
// does from the second tick; 32767 never clears within the run, as any
// number above the ticks does.
TEST(Limits, LeavesAtItsEnds) {
    expect_same_screen("Speed=10\nLeaves=32768", 95, "Speed=10\nLeaves=1", 95);
    expect_same_screen("Speed=10\nLeaves=-32768", 95, "Speed=10\nLeaves=1", 95);
    expect_same_screen("Speed=10\nLeaves=32767", 95, "Speed=10\nLeaves=1000", 95);
    scenario::Image one = screen_after("Speed=10\nLeaves=1", 95), all = screen_after("Speed=10\nLeaves=32767", 95);
    EXPECT_LT(green_pixels(one), green_pixels(all)) << "a pile that never clears shows no more than one leaf";
}

}  // namespace
