// Region arithmetic, checked pixel by pixel on an 8 x 8 grid.
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/geometry.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::Region;

// The region drawn as 8 rows of '#' and '.', with a '2' where two of its
// rectangles overlap (which they never may).
std::string picture(const Region& region) {
    std::string out;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int covering = 0;
            // contains() adds 0 or 1, so the sum is the number of rectangles over this pixel. Any
            // overlap then draws a '2', which no expected picture holds, and the comparison fails.
            for (const Rect& r : region.rects()) covering += r.contains({x, y});
            out += covering == 0 ? '.' : covering == 1 ? '#' : '2';
            // The region's own contains() must agree with its list of rectangles at every pixel,
            // so each call of picture() checks this as well.
            EXPECT_EQ(region.contains({x, y}), covering > 0);
        }
        out += '\n';
    }
    return out;
}

TEST(Region, AddSubtractIntersect) {
    enum Op { add, subtract, intersect };
    struct Step {
        Op op;
        Rect r;
    };
    // Steps run in order on an empty region. Rectangles are left, top, right, bottom, with the
    // last two excluded: subtracting {2, 3, 5, 5} clears columns 2 to 4 in rows 3 and 4.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* expected;
    } cases[] = {
        {"overlapping adds stay disjoint", {{add, {0, 0, 4, 4}}, {add, {2, 2, 6, 6}}},
         "####....\n####....\n######..\n######..\n..####..\n..####..\n........\n........\n"},
        {"an add inside changes nothing", {{add, {1, 1, 7, 7}}, {add, {2, 2, 4, 4}}},
         "........\n.######.\n.######.\n.######.\n.######.\n.######.\n.######.\n........\n"},
        {"subtract a hole", {{add, {0, 0, 8, 8}}, {subtract, {2, 3, 5, 5}}},
         "########\n########\n########\n##...###\n##...###\n########\n########\n########\n"},
        {"subtract across an edge", {{add, {0, 0, 4, 8}}, {add, {4, 0, 8, 2}}, {subtract, {2, 1, 6, 7}}},
         "########\n##....##\n##......\n##......\n##......\n##......\n##......\n####....\n"},
        {"intersect", {{add, {0, 0, 3, 8}}, {add, {5, 0, 8, 8}}, {intersect, {1, 2, 7, 4}}},
         "........\n........\n.##..##.\n.##..##.\n........\n........\n........\n........\n"},
        {"empty rectangles do nothing", {{add, {3, 3, 3, 6}}, {add, {1, 1, 2, 2}}, {subtract, {0, 0, 0, 8}}},
         "........\n.#......\n........\n........\n........\n........\n........\n........\n"},
        {"subtract everything", {{add, {0, 0, 5, 5}}, {add, {4, 4, 8, 8}}, {subtract, {0, 0, 8, 8}}},
         "........\n........\n........\n........\n........\n........\n........\n........\n"},
    };
    for (const Case& c : cases) {
        Region region;
        for (const Step& s : c.steps) {
            if (s.op == add) region.add(s.r);
            if (s.op == subtract) region.subtract(s.r);
            if (s.op == intersect) region.intersect(s.r);
        }
        EXPECT_EQ(picture(region), c.expected) << c.what;
        // A picture cannot show an empty rectangle left in the list, so that is checked
        // separately.
        for (const Rect& r : region.rects()) EXPECT_FALSE(r.empty()) << c.what;
        EXPECT_EQ(region.empty(), region.rects().empty()) << c.what;
    }
}

TEST(Region, BoundsAndOffset) {
    Region region(Rect{1, 1, 3, 3});
    region.add({5, 4, 7, 6});
    // The bounds span the gap between the two rectangles: smallest left and top, 1 and 1, largest
    // right and bottom, 7 and 6.
    EXPECT_EQ(region.bounds(), (Rect{1, 1, 7, 6}));
    // Moves {1, 1, 3, 3} to {0, 3, 2, 5} and {5, 4, 7, 6} to {4, 6, 6, 8}, still inside the grid
    // that picture() draws.
    region.offset(-1, 2);
    EXPECT_EQ(picture(region),
              "........\n........\n........\n##......\n##......\n........\n....##..\n....##..\n");
    EXPECT_EQ(Region().bounds(), Rect{});
    region.clear();
    EXPECT_TRUE(region.empty());
}

// A few rectangles are held in place and more on the heap: random steps
// cross between the two many times, with copies and moves on the way.
TEST(Region, FollowsAPixelModelThroughAnyNumberOfRectangles) {
    // The fixed seed gives the same steps in every run, so a reported step number can be reached
    // again.
    std::mt19937 rng(7);
    // Yields 0 to 8, because 8 is the excluded edge that lets a rectangle reach the last row or
    // column.
    auto coord = [&rng] { return static_cast<int>(rng() % 9); };
    bool model[8][8] = {};
    Region region;
    size_t most = 0;
    for (int step = 0; step < 3000; ++step) {
        // The braces fix the order of the four draws. Nothing sorts them, so left may exceed
        // right, and the region must treat such a rectangle as r.contains() does.
        Rect r{coord(), coord(), coord(), coord()};
        // Of eight values, 0 to 3 add, 4 to 6 subtract and 7 intersects. The model below splits op
        // at the same limits, so both places must change together.
        const unsigned op = rng() % 8;  // adds, the most, then subtracts and intersects
        if (op < 4) region.add(r);
        else if (op < 7) region.subtract(r);
        else region.intersect(r);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = r.contains({x, y});
                model[y][x] = op < 4 ? model[y][x] || in : op < 7 ? model[y][x] && !in : model[y][x] && in;
            }
        if (step % 5 == 0) {
            // The copy is moved from and must end up empty. The region then takes its value back
            // from the moved object, so later steps work on contents that went through a copy, a
            // move and an assignment.
            Region copy = region;
            Region moved = std::move(copy);
            EXPECT_TRUE(copy.empty());
            region = moved;
        }
        // Drawn in every step, whether or not it clears, and the model is cleared along with the
        // region to keep the two equal.
        if (rng() % 50 == 0) {
            region.clear();
            for (auto& row : model)
                for (bool& p : row) p = false;
        }
        std::string expected;
        for (auto& row : model) {
            for (bool p : row) expected += p ? '#' : '.';
            expected += '\n';
        }
        // Stops at the first difference, since every later step would build on a region that is
        // already wrong.
        ASSERT_EQ(picture(region), expected) << "step " << step;
        most = std::max(most, region.rects().size());
    }
    EXPECT_GT(most, 8u);  // the steps did leave the rectangles held in place
}

TEST(Rect, IntersectAndUnite) {
    Rect a{0, 0, 4, 4}, b{2, 2, 6, 6}, apart{5, 5, 6, 6}, none{3, 3, 3, 3};
    EXPECT_EQ(a.intersect(b), (Rect{2, 2, 4, 4}));
    // The two do not meet: the larger left is 5 and the smaller right is 4. The result must be the
    // plain empty Rect{}, not the inverted {5, 5, 4, 4}.
    EXPECT_EQ(a.intersect(apart), Rect{});
    EXPECT_EQ(a.unite(b), (Rect{0, 0, 6, 6}));
    EXPECT_EQ(a.unite(none), a);  // an empty side does not stretch the union
    EXPECT_EQ(none.unite(a), a);
    EXPECT_TRUE(a.contains(Point{3, 3}));
    EXPECT_FALSE(a.contains(Point{4, 0}));  // right and bottom are excluded
}

}  // namespace
