// The arithmetic every container relies on: Spread, SpreadCalcSize,
// AlignRect and their diagnostics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LytUtils.h"

namespace
{

struct SpreadCase {
    const char* name;
    std::vector<float> min, max, weight; // weight empty: no weights
    float totsize;
    std::vector<float> expected;
};

class SpreadTable : public ::testing::TestWithParam<SpreadCase>
{
};

TEST_P(SpreadTable, SizesAreExact)
{
    const SpreadCase& c = GetParam();
    int n = int(c.min.size());
    std::vector<float> size(n, -1.0f);
    testing::internal::CaptureStderr();
    lyt::Spread(c.min.data(), c.max.data(), size.data(),
                c.weight.empty() ? nullptr : c.weight.data(), n, c.totsize);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "valid input gives no diagnostic";
    ASSERT_EQ(size.size(), c.expected.size());
    for (int i = 0; i < n; i++)
        EXPECT_EQ(size[i], c.expected[i]) << "child " << i;
}

const float kUnl = 10000.0f;

INSTANTIATE_TEST_SUITE_P(
    Spread, SpreadTable,
    ::testing::Values(
        // The carried remainders 1/3 and -1/3 move the odd pixel to the middle.
        SpreadCase{"ThirdsCarry", {0, 0, 0}, {kUnl, kUnl, kUnl}, {}, 100, {33, 34, 33}},
        SpreadCase{"Weights1And3", {10, 10}, {kUnl, kUnl}, {1, 3}, 120, {35, 85}},
        // 33 > 20: fixed at 20; the next pass splits the remaining 80.
        SpreadCase{"FixAtMaxRedistributes", {0, 0, 0}, {20, kUnl, kUnl}, {}, 100, {20, 40, 40}},
        // Fixing a later child restarts from index 0 with the carry reset.
        SpreadCase{"FixLastChild", {0, 0, 0}, {kUnl, kUnl, 10}, {}, 101, {46, 45, 10}},
        SpreadCase{"AllAtMaximum", {0, 5, 0}, {10, 20, 30}, {}, 500, {10, 20, 30}},
        SpreadCase{"WeightZeroGetsMinimum", {7, 0}, {kUnl, kUnl}, {0, 1}, 100, {7, 93}},
        // Weighted fixing redistributes in proportion to the remaining weights.
        SpreadCase{"WeightedFix", {0, 0, 0}, {10, kUnl, kUnl}, {2, 1, 1}, 100, {10, 45, 45}},
        // Only weight-0 children remain free: they keep their minimum.
        SpreadCase{"OnlyZeroWeightsLeft", {0, 3}, {10, kUnl}, {1, 0}, 100, {10, 3}},
        // Equal children differ by at most one pixel; extras where remainders cross 1/2.
        SpreadCase{"SevenInFour", {0, 0, 0, 0}, {kUnl, kUnl, kUnl, kUnl}, {}, 7, {2, 2, 1, 2}},
        // The carry is kept in single precision: after two shares of 7/6 it
        // is a little above 1/3, so the third sum passes one half and the odd
        // pixel goes to the third child (a double carry stays just below and
        // would give it to the fourth).
        SpreadCase{"SinglePrecisionCarry",
                   {0, 0, 0, 0, 0, 0},
                   {kUnl, kUnl, kUnl, kUnl, kUnl, kUnl},
                   {},
                   7,
                   {1, 1, 2, 1, 1, 1}},
        SpreadCase{"ExactFit", {10, 20}, {10, 20}, {}, 30, {10, 20}}),
    [](const testing::TestParamInfo<SpreadCase>& i) { return std::string(i.param.name); });

TEST(Spread, SizesAddUpToTotal)
{
    // Whole-number input: whole-number sizes that sum exactly to the total.
    for (int n = 1; n <= 31; n += 3) {
        for (int tot = 0; tot <= 211; tot += 7) {
            std::vector<float> mn(n), mx(n, kUnl), sz(n), w(n);
            for (int i = 0; i < n; i++) {
                mn[i] = float(i % 3);
                w[i] = float(1 + i % 4);
            }
            float minsum = 0;
            for (float m : mn)
                minsum += m;
            if (tot < minsum)
                continue;
            for (const float* weight :
                 {static_cast<const float*>(nullptr), static_cast<const float*>(w.data())}) {
                lyt::Spread(mn.data(), mx.data(), sz.data(), weight, n, float(tot));
                float sum = 0;
                for (int i = 0; i < n; i++) {
                    EXPECT_EQ(sz[i], std::floor(sz[i]));
                    EXPECT_GE(sz[i], mn[i]);
                    sum += sz[i];
                }
                EXPECT_EQ(sum, float(tot)) << "n=" << n << " tot=" << tot;
            }
        }
    }
}

TEST(Spread, TooLittleRoomReportsOnceAndShrinks)
{
    float mn[2] = {30, 40}, mx[2] = {kUnl, kUnl};
    float size[2] = {1.5f, 2.5f}; // printed as they are before the distribution
    testing::internal::CaptureStderr();
    lyt::Spread(mn, mx, size, nullptr, 2, 50);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "lyt::Spread assertion: lyt/core/Utils.cpp:114: minsize<=totsize (Not enough "
                   "room in the container)\n"
                   "Count: 2 TotalSize: 50.000000\n"
                   "0: 30.000000 10000.000000 1.500000 1.000000\n"
                   "1: 40.000000 10000.000000 2.500000 1.000000\n");
    // The shortfall of 20 is shared: each child below its minimum.
    EXPECT_EQ(size[0], 20);
    EXPECT_EQ(size[1], 30);
}

TEST(Spread, InvertedRangeReportsAndContinues)
{
    float mn[2] = {0, 50}, mx[2] = {kUnl, 40}, w[2] = {1, 0.5f};
    float size[2] = {0, 0};
    testing::internal::CaptureStderr();
    lyt::Spread(mn, mx, size, w, 2, 100);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "lyt::Spread assertion: lyt/core/Utils.cpp:102: min[i]<=max[i] (max should be "
                   "larger than min)\n"
                   "Count: 2 TotalSize: 100.000000\n"
                   "0: 0.000000 10000.000000 0.000000 1.000000\n"
                   "1: 50.000000 40.000000 0.000000 0.500000\n");
    // Child 1 gets 50 + its share and is fixed at 40; child 0 takes the rest.
    EXPECT_EQ(size[1], 40);
    EXPECT_EQ(size[0], 60);
}

TEST(Spread, NaNRangeIsReported)
{
    float mn[1] = {std::numeric_limits<float>::quiet_NaN()}, mx[1] = {10}, size[1] = {0};
    testing::internal::CaptureStderr();
    lyt::Spread(mn, mx, size, nullptr, 1, 5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("lyt::Spread assertion: lyt/core/Utils.cpp:102: ", 0), 0u) << err;
}

TEST(Spread, CountZeroTouchesNothing)
{
    float guard = 123;
    testing::internal::CaptureStderr();
    lyt::Spread(&guard, &guard, &guard, nullptr, 0, 100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(guard, 123);

    testing::internal::CaptureStderr();
    lyt::Spread(nullptr, nullptr, nullptr, nullptr, 0, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lyt::Spread assertion: lyt/core/Utils.cpp:114: minsize<=totsize (Not enough room "
              "in the container)\nCount: 0 TotalSize: -1.000000\n");
}

TEST(SpreadCalcSize, SumsCeilings)
{
    float mn[3] = {1.2f, 2, 0.5f}, mx[3] = {10, 10.1f, 3};
    lyt::MinMax1 r = lyt::SpreadCalcSize(mn, mx, 3);
    EXPECT_EQ(r.min, 5);
    EXPECT_EQ(r.max, 24);

    r = lyt::SpreadCalcSize(nullptr, nullptr, 0);
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 0);

    // Two largest floats overflow to infinity: unbounded, not an error.
    float big = std::numeric_limits<float>::max();
    float mn2[2] = {0, 0}, mx2[2] = {big, big};
    r = lyt::SpreadCalcSize(mn2, mx2, 2);
    EXPECT_TRUE(std::isinf(r.max));
}

struct AlignCase {
    const char* name;
    BRect cell;
    lyt::MinMax2 range;
    int align;
    BRect expected;
};

class AlignTable : public ::testing::TestWithParam<AlignCase>
{
};

TEST_P(AlignTable, Placement)
{
    const AlignCase& c = GetParam();
    BRect r = lyt::AlignRect(c.cell, c.range, c.align);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    AlignRect, AlignTable,
    ::testing::Values(
        // 59 spare pixels: offset floor(29.5) = 29, the odd pixel to the right.
        AlignCase{"Centre41In100", BRect(10, 0, 109, 99), lyt::MinMax2(0, 41, 0, 41), 0x22,
                  BRect(39, 29, 79, 69)},
        AlignCase{"Zero", BRect(5, 6, 104, 105), lyt::MinMax2(0, 41, 0, 20), 0,
                  BRect(5, 6, 45, 25)},
        AlignCase{"ZeroFills", BRect(5, 6, 104, 105), lyt::MinMax2(0, 100, 0, 10000), 0,
                  BRect(5, 6, 104, 105)},
        AlignCase{"RightBottom", BRect(0, 0, 99, 49), lyt::MinMax2(0, 30, 0, 20), 0x33,
                  BRect(70, 30, 99, 49)},
        AlignCase{"LeftTop", BRect(3, 4, 99, 49), lyt::MinMax2(0, 30, 0, 20), 0x11,
                  BRect(3, 4, 32, 23)},
        AlignCase{"UnknownCodesAreZero", BRect(0, 0, 99, 49), lyt::MinMax2(0, 30, 0, 20), 0x47,
                  BRect(0, 0, 29, 19)},
        // A cell narrower than the minimum: the object still fills the cell.
        AlignCase{"NarrowerThanMin", BRect(0, 0, 9, 9), lyt::MinMax2(50, 60, 50, 60), 0x22,
                  BRect(0, 0, 9, 9)},
        // Only the maximum counts; equal to the cell means fill.
        AlignCase{"MaxEqualsCell", BRect(0, 0, 99, 9), lyt::MinMax2(0, 100, 0, 3), 0x23,
                  BRect(0, 3, 99, 5)}),
    [](const testing::TestParamInfo<AlignCase>& i) { return std::string(i.param.name); });

} // namespace
