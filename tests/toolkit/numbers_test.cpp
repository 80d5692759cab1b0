#include <cmath>

#include <gtest/gtest.h>

#include "toolkit/numbers.h"
#include "toolkit/random.h"

using namespace toolkit;

TEST(Rounding, HalvesGoToTheEvenNeighbourAndTruncFloorDiffer) {
    struct Case { double v; int64_t round, trunc, floor; };
    const Case cases[] = {{0.5, 0, 0, 0},   {1.5, 2, 1, 1},   {2.5, 2, 2, 2},   {-0.5, 0, 0, -1},
                          {-1.5, -2, -1, -2}, {-2.7, -3, -2, -3}, {2.49, 2, 2, 2},
                          {3000000000.5, 3000000000, 3000000000, 3000000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.v), c.round) << c.v;
        EXPECT_EQ(Trunc(c.v), c.trunc) << c.v;
        EXPECT_EQ(Floor(c.v), c.floor) << c.v;
    }
    EXPECT_EQ(-7 / 2, -3);  // integer division truncates toward zero
    EXPECT_EQ(clampByte(-4), 0);
    EXPECT_EQ(clampByte(300), 255);
}

TEST(Rounding, CeilToIntIsTheLibrarysCeilingOnBothSidesOfZeroAndBeyondItsFastRange) {
    // Just past and just short of whole numbers, halves, both zeros, and values past the fast range.
    const double cases[] = {0.0,  -0.0,   0.5,    -0.5,    1.0,   -1.0,        1e-12,       -1e-12,
                            2.5,  -2.5,   7.0000001, -7.0000001, 41.999999, -41.999999, 999999999.5,
                            -999999999.5, 1e9 + 0.5, -1e9 - 0.5, 2147483646.25, -2147483647.75};
    for (double v : cases) EXPECT_EQ(CeilToInt(v), static_cast<int>(std::ceil(v))) << v;
    // A sweep over many steps of a sixteenth and a third, the crossings a polygon's rows meet.
    for (int i = -4000; i <= 4000; ++i) {
        for (double v : {i / 16.0, i / 3.0, i / 16.0 - 0.5, i * 0.1}) EXPECT_EQ(CeilToInt(v), int(std::ceil(v))) << v;
    }
}

TEST(RandomGenerator, FollowsTheLinearCongruentialSequenceFromASeed) {
    SetRandSeed(1);
    const uint32_t expected[] = {3, 86, 20, 27, 67};
    const uint32_t seeds[] = {134775814u, 3698175007u, 870078620u, 1172187917u, 2884733762u};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Random(100), expected[i]);
        EXPECT_EQ(RandSeed, seeds[i]);
    }
    SetRandSeed(1969);
    EXPECT_DOUBLE_EQ(RandomFloat(), 3380570742.0 / 4294967296.0);
}

TEST(RandomGenerator, ZeroAndOneGiveZeroAndStillAdvance) {
    SetRandSeed(77);
    EXPECT_EQ(Random(0), 0u);
    EXPECT_EQ(RandSeed, 77u * 134775813u + 1u);
    EXPECT_EQ(Random(1), 0u);
    EXPECT_EQ(RandSeed, (77u * 134775813u + 1u) * 134775813u + 1u);
    // N is taken as unsigned: -1 draws from the whole 32-bit range
    SetRandSeed(5);
    const uint32_t r = Random(uint32_t(-1));
    EXPECT_EQ(r, uint32_t((uint64_t(0xFFFFFFFFu) * (5u * 134775813u + 1u)) >> 32));
}
