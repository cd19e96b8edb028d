// The vector loops of the stretching blits against their one-pixel meaning,
// in both widths, over lengths that end in every part of a vector.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gdi/lanes.h"

namespace {

using platform::lanes::Op;
using Row = std::vector<uint32_t>;

class Lanes : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // choose_wide returns the width really in use. Without this check the wide run on a
        // machine lacking AVX2 would test the narrow loops twice and report success.
        if (platform::lanes::choose_wide(GetParam()) != GetParam()) GTEST_SKIP() << "no AVX2 on this machine";
    }
    // The choice is shared by the whole process, so it is set back to wide, where available, for
    // whatever runs next.
    void TearDown() override { platform::lanes::choose_wide(true); }

    Row random_row(size_t n) {
        Row r(n);
        for (uint32_t& v : r) v = m_random() & 0xFFFFFF;
        return r;
    }
    // A fixed seed makes a failing length fail again with the same rows.
    std::mt19937 m_random{7};
};

TEST_P(Lanes, CombineMatchesPixelByPixelInPlaceAndAhead) {
    for (Op op : {Op::or_, Op::and_}) {
        for (int n = 0; n <= 70; ++n) {
            // The extra 40 pixels leave room for reading ahead: the largest q is 33, so the last
            // read is at n + 32.
            const Row a = random_row(n + 40), b = random_row(n);
            auto want = [op](uint32_t x, uint32_t y) { return op == Op::or_ ? x | y : x & y; };
            Row out(n), expected(n);
            for (int k = 0; k < n; ++k) expected[k] = want(a[k], b[k]);
            platform::lanes::combine(out.data(), a.data(), b.data(), n, op);
            EXPECT_EQ(out, expected) << "n " << n;
            // The windows' doubling: the row against itself q pixels on.
            for (int q : {1, 3, 4, 7, 8, 9, 16, 17, 33}) {
                Row line = a;
                // Expected values come from the untouched copy, so a loop that reads a pixel it
                // has already overwritten is caught.
                for (int k = 0; k < n; ++k) expected[k] = want(a[k], a[k + q]);
                platform::lanes::combine(line.data(), line.data(), line.data() + q, n, op);
                EXPECT_EQ(Row(line.begin(), line.begin() + n), expected) << "n " << n << ", q " << q;
                // Pixels from n on must survive; a last vector stored whole would spill into them.
                EXPECT_EQ(Row(line.begin() + n, line.end()), Row(a.begin() + n, a.end())) << "n " << n << ", q " << q;
            }
        }
    }
}

TEST_P(Lanes, OrGatheredReadsEachPixelsOwnPlace) {
    for (int n = 0; n <= 40; ++n) {
        const Row from = random_row(2 * n + 1);
        std::vector<int> at(n);
        // Places are random, so they may repeat or run backwards and do not follow the order of
        // the output.
        for (int& i : at) i = static_cast<int>(m_random() % from.size());
        Row d = random_row(n), expected = d;
        // The gathered pixel is combined with what the row already held, not stored over it.
        for (int i = 0; i < n; ++i) expected[i] |= from[at[i]];
        platform::lanes::or_gathered(d.data(), from.data(), at.data(), n);
        EXPECT_EQ(d, expected) << "n " << n;
    }
}

// The parameter is whether to use the wide loops, and every test above runs once for each value.
INSTANTIATE_TEST_SUITE_P(Widths, Lanes, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Wide" : "Narrow"; });

}  // namespace
