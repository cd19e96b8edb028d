// The outputs as one screen, and desktop windows kept apart on it.
#include "backend/wayland/layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::wayland::lay_out_outputs;
using platform::wayland::place_apart;

// Takes width and height, not right and bottom: R(1280, 0, 1920, 1080) reaches x = 3200.
Rect R(int x, int y, int w, int h) { return Rect::from_size(x, y, w, h); }

TEST(WaylandLayout, OutputsSpanOneScreenByTheirLogicalPositions) {
    // The screen is the box around the outputs, and `shown` is each output moved by minus
    // `origin`. In the third case x runs from -1024 to 800 and y from 0 to 1200, giving 1824 x
    // 1200, and the output at (0, 0) is shown at (1024, 0).
    struct Case {
        const char* what;
        std::vector<Rect> logical;
        Size size;
        Point origin;
        std::vector<Rect> shown;
    } cases[] = {
        {"one output", {R(0, 0, 1280, 720)}, {1280, 720}, {0, 0}, {R(0, 0, 1280, 720)}},
        {"side by side, of two heights",
         {R(0, 0, 1280, 720), R(1280, 0, 1920, 1080)},
         {3200, 1080},
         {0, 0},
         {R(0, 0, 1280, 720), R(1280, 0, 1920, 1080)}},
        {"one left of the origin, one below",
         {R(0, 0, 800, 600), R(-1024, 100, 1024, 768), R(0, 600, 800, 600)},
         {1824, 1200},
         {-1024, 0},
         {R(1024, 0, 800, 600), R(0, 100, 1024, 768), R(1024, 600, 800, 600)}},
        {"an output not yet told its size takes no room",
         {R(0, 0, 0, 0), R(100, 50, 640, 480)},
         {640, 480},
         {100, 50},
         {Rect{}, R(0, 0, 640, 480)}},
        {"no outputs", {}, {0, 0}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        const auto layout = lay_out_outputs(c.logical);
        EXPECT_EQ(layout.size, c.size) << c.what;
        EXPECT_EQ(layout.origin, c.origin) << c.what;
        // The order is kept and an output without a size holds its place as an empty Rect, so the
        // indices of both lists agree.
        EXPECT_EQ(layout.shown, c.shown) << c.what;
    }
}

TEST(WaylandLayout, WindowsAreKeptApartOnTheScreen) {
    const Size screen{1000, 500};
    // `to` is empty when the window may stay. Beside two, x = 400 clears the first window and y =
    // 50 the second, with the right edge at 900 of 1000. With no room left, staying apart
    // outweighs fitting: at y = 300 the window reaches 600 on a screen 500 high.
    struct Case {
        const char* what;
        Rect current;
        std::vector<Rect> others;
        std::optional<Point> to;
    } cases[] = {
        {"alone, where it is", R(300, 200, 100, 100), {}, std::nullopt},
        {"beside another, where it is", R(300, 0, 100, 100), {R(0, 0, 300, 300)}, std::nullopt},
        {"over its owner: beside it", R(50, 50, 100, 100), {R(0, 0, 300, 300)}, Point{300, 0}},
        {"off the screen: in it", R(950, 450, 100, 100), {}, Point{0, 0}},
        {"beside two, below the taller",
         R(0, 0, 500, 100),
         {R(0, 0, 400, 300), R(400, 0, 400, 50)},
         Point{400, 50}},
        {"no room left: below them all", R(0, 0, 600, 300), {R(0, 0, 500, 300), R(500, 0, 500, 300)}, Point{0, 300}},
    };
    for (const Case& c : cases) EXPECT_EQ(place_apart(c.current, c.others, screen), c.to) << c.what;
}

}  // namespace
