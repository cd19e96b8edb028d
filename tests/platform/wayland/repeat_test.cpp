// Key repeat on the compositor's terms: the delay, then the rate; released,
// replaced or turned off, it stops.
#include "backend/wayland/repeat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::wayland::KeyRepeat;

// The times at which `r` repeats, asked every millisecond from `from` to `to`.
std::vector<uint64_t> repeats_between(KeyRepeat& r, uint64_t from, uint64_t to) {
    std::vector<uint64_t> at;
    for (uint64_t t = from; t <= to; ++t)
        if (r.due(t)) at.push_back(t);
    return at;
}

TEST(WaylandKeyRepeat, TheDelayThenTheRate) {
    KeyRepeat r;
    r.set_rate(10, 300);  // every 100 ms after 300
    r.pressed(30, 1000);
    EXPECT_EQ(r.deadline(), std::optional<uint64_t>(1300));
    EXPECT_EQ(repeats_between(r, 1000, 1550), (std::vector<uint64_t>{1300, 1400, 1500}));
    r.released(30);
    EXPECT_EQ(r.deadline(), std::nullopt);
    EXPECT_TRUE(repeats_between(r, 1550, 3000).empty());
}

TEST(WaylandKeyRepeat, WhatStopsIt) {
    KeyRepeat r;
    r.set_rate(25, 600);
    r.pressed(30, 0);
    r.released(31);  // another key's release
    EXPECT_TRUE(r.deadline()) << "a release of another key stopped the repeat";
    r.pressed(31, 100);  // the newer key repeats, the older one no longer
    EXPECT_EQ(r.due(700), std::optional<uint32_t>(31));
    r.set_rate(0, 600);
    EXPECT_EQ(r.deadline(), std::nullopt) << "rate 0 turns repeat off";
    r.pressed(31, 1000);
    EXPECT_EQ(r.deadline(), std::nullopt);
}

TEST(WaylandKeyRepeat, ALoopThatFellBehindRepeatsOnce) {
    KeyRepeat r;
    r.set_rate(50, 100);  // every 20 ms
    r.pressed(30, 0);
    EXPECT_TRUE(r.due(1000));
    EXPECT_FALSE(r.due(1000));
    EXPECT_EQ(r.deadline(), std::optional<uint64_t>(1001));
}

}  // namespace
