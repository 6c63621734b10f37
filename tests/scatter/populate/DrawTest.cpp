// The draw primitive and the normal table: values for chosen draws, the
// grid and its edges, ranges and steps that no 32-bit grid holds or that are
// no finite number, and every entry of the table against its rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "NormalTable.h"
#include "RandomStep.h"
#include "RuntimeRandom.h"

namespace populate_test {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Equality for expected values that may be NaN or a signed zero: two NaNs match, though == denies
// it, and +0 and -0 differ, though == accepts them.
bool sameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// `draw` is the raw generator value, 0 to 32767, given directly so that a row can aim at one edge
// of the mapping.
struct StepCase {
    const char* what;
    double min, max, step;
    int32_t draw;
    double expected;
};

// The grid rows fit a point index of floor(draw / 32767 * points), with floor((max - min) / step)
// + 1 points. For 0 to 1 by 0.25 there are 5 points: draw 16384 gives 2.5, so point 2 and the
// value 0.5. Draw 32767 gives index 5, one past the end, and is expected to land on point 0. For
// step 0.0000011 there are 909091 points, and draw 1 gives 27.7, so point 27.
const StepCase stepCases[] = {
    {"grid: the lowest draw", 0, 1, 0.25, 0, 0.0},
    {"grid: point 2 of 5", 0, 1, 0.25, 16384, 0.5},
    {"grid: the top point", 0, 1, 0.25, 32766, 1.0},
    {"grid: the largest draw counts as point 0", 0, 1, 0.25, 32767, 0.0},
    {"grid from a negative min", -1, 1, 0.5, 6554, -0.5},
    {"reversed range collapses to min", 5, 2, 0, 20000, 5.0},
    {"reversed range on a grid", 5, 2, 1, 32766, 5.0},
    {"step larger than the range", 0, 10, 20, 32766, 0.0},
    {"continuous: 0", 0, 10, 0, 0, 0.0},
    {"continuous: the top", 0, 10, 0, 32767, 10.0},
    {"continuous: between", 0, 10, 0, 16384, 16384 / 32767.0 * 10},
    {"a step of exactly 0.000001 is continuous", 0, 1, 0.000001, 1, 1 / 32767.0},
    {"a step just above 0.000001 is a grid", 0, 1, 0.0000011, 1, 27 * 0.0000011},
    {"more grid points than 32 bits hold", 0, 1e5, 1e-5, 1, 305185 * 1e-5},
    {"2^53 grid points or more: continuous", 0, 1e300, 1e-5, 1, 1 / 32767.0 * 1e300},
    {"an infinite range: continuous", 0, inf, 1, 1, inf},
    {"an infinite range, lowest draw: min", 0, inf, 0, 0, 0.0},
    {"an infinite step: min", 3, 7, inf, 32766, 3.0},
    {"a max that is no number collapses to min", 2, nan, 0, 30000, 2.0},
    {"a step that is no number is continuous", 0, 4, nan, 32767, 4.0},
    {"a min that is no number gives no number", nan, 1, 0, 100, nan},
    {"a negative zero min gives +0 on the lowest draw, as the plain formula does", -0.0, 1, 0, 0, 0.0},
};

TEST(RandomStep, ValuesForChosenDraws) {
    for (const StepCase& c : stepCases)
        EXPECT_PRED2(sameDouble, randomStepValue(c.draw, c.min, c.max, c.step), c.expected) << c.what;
}

// Point 0 gets one draw more than its even share because the largest draw also lands there: 0 to
// 6553 and 32767 make 6555, just inside the tolerance of 2 around 6553. The size check also
// catches values that miss a grid point by a rounding.
TEST(RandomStep, EveryDrawLandsOnTheGridWithEvenOdds) {
    std::map<double, int> counts;
    for (int32_t v = 0; v <= TOVbase::RuntimeRandom::maxValue; ++v) ++counts[randomStepValue(v, 0, 1, 0.25)];
    ASSERT_EQ(counts.size(), 5u);
    for (double point : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        ASSERT_EQ(counts.count(point), 1u) << point;
        EXPECT_NEAR(counts[point], 32768 / 5, 2) << point;
    }
    // A grid wider than 32 bits still gives points of the grid within the range.
    for (int32_t v = 0; v <= TOVbase::RuntimeRandom::maxValue; v += 97) {
        const double x = randomStepValue(v, 0, 1e5, 1e-5);
        // Dividing by the step recovers the point number despite rounding, since it stays near
        // 10^10 at most; the exact comparison then demands that the value is that number times the
        // step.
        const double k = std::round(x / 1e-5);
        EXPECT_EQ(x, k * 1e-5) << v;
        EXPECT_LE(x, 1e5) << v;
    }
}

// Two generators with the same seed stay level only if the call used one draw. The ranges include
// collapsed, infinite and NaN ones, where the result may not depend on the draw but the draw must
// still be made, or later draws would shift.
TEST(RandomStep, MakesExactlyOneDraw) {
    const double ranges[][3] = {{0, 1, 0.25}, {5, 2, 0}, {0, 10, 20}, {0, inf, 1}, {nan, 1, 0}, {0, 1e300, 1e-5}};
    for (const auto& r : ranges) {
        TOVbase::RuntimeRandom drawn(77), expected(77);
        randomStep(drawn, r[0], r[1], r[2]);
        expected.next();
        EXPECT_EQ(drawn.next(), expected.next()) << r[0] << " " << r[1] << " " << r[2];
    }
}

// Phi(z) - 0.5 rounded to five decimals, from the runtime's error function.
// The tests check that no entry lies so near a rounding tie that the last
// bits of the runtime's erf could decide it.
TEST(NormalTable, EveryEntryFollowsItsRuleBut136) {
    for (int32_t i = 0; i < normalTableSize; ++i) {
        const double exact = 0.5 * std::erf(i / 100.0 / std::sqrt(2.0));
        const double scaled = exact * 1e5;
        ASSERT_GT(std::fabs(scaled - std::floor(scaled) - 0.5), 1e-6) << i;
        const double rounded = std::round(scaled) / 1e5;
        // Both sides are pinned: the rule gives 0.41309 here and the table holds 0.41308, so
        // bringing the entry into line with the rule fails this test.
        if (i == 136) {
            EXPECT_EQ(rounded, 0.41309);
            EXPECT_EQ(normalTableEntry(i), 0.41308);
        } else {
            EXPECT_EQ(normalTableEntry(i), rounded) << i;
        }
    }
}

// The argument is a z for phi and a probability for phiInverse.
struct LookUpCase {
    const char* what;
    double argument;
    double expected;
};

// Expected values are written as the sum or difference with 0.5 because the comparison is exact,
// and a literal such as 0.84134 could differ in the last bit. The double nearest 1.005 lies
// slightly below it, hence entry 100.
const LookUpCase phiCases[] = {
    {"0", 0.0, 0.5},
    {"negative zero", -0.0, 0.5},
    {"1", 1.0, 0.34134 + 0.5},
    {"-1", -1.0, 0.5 - 0.34134},
    {"1.005 takes entry 100, not 101", 1.005, 0.34134 + 0.5},
    {"1.006 takes entry 101", 1.006, 0.34375 + 0.5},
    {"1.36 takes the entry that breaks the rule", 1.36, 0.41308 + 0.5},
    {"beyond the table", 5.0, 0.49998 + 0.5},
    {"far below the table", -1e300, 0.5 - 0.49998},
    {"infinity", inf, 0.49998 + 0.5},
    {"minus infinity", -inf, 0.5 - 0.49998},
    {"no number takes entry 0", nan, 0.5},
};

TEST(NormalTable, Phi) {
    for (const LookUpCase& c : phiCases) EXPECT_EQ(phi(c.argument), c.expected) << c.what;
}

const LookUpCase inverseCases[] = {
    {"one half", 0.5, 0.0},
    {"Phi(1)", 0.84134, 1.0},
    {"Phi(-1)", 0.15866, -1.0},
    {"0 gives the lowest z", 0.0, -4.09},
    {"1 gives the highest z", 1.0, 4.09},
    {"far outside", 7.0, 4.09},
    {"nearer to entry 137 than to 136", 0.5 + 0.41400, 1.37},
    {"no number takes entry 0", nan, 0.0},
};

TEST(NormalTable, PhiInverse) {
    for (const LookUpCase& c : inverseCases) EXPECT_DOUBLE_EQ(phiInverse(c.argument), c.expected) << c.what;
    // Through the entries: each value of the table that no neighbour repeats
    // leads back to its z.
    for (int32_t i = 0; i < normalTableSize - 1; ++i) {
        // A repeated value has no single z to return to. The loop stops before the last entry
        // because this looks one entry ahead.
        if (i > 0 && (normalTableEntry(i) == normalTableEntry(i - 1) || normalTableEntry(i) == normalTableEntry(i + 1)))
            continue;
        EXPECT_DOUBLE_EQ(phiInverse(0.5 + normalTableEntry(i)), i / 100.0) << i;
        EXPECT_DOUBLE_EQ(phiInverse(0.5 - normalTableEntry(i)), i == 0 ? 0.0 : -i / 100.0) << i;
    }
}

// With mean 10 and deviation 2, 12 is z = 1, and the inverse goes back as 10 + 2 * 1.
TEST(NormalTable, ScaledForms) {
    EXPECT_DOUBLE_EQ(normalCdf(10, 2, 12), 0.84134);
    EXPECT_DOUBLE_EQ(normalCdf(10, 2, 8), 0.15866);
    EXPECT_DOUBLE_EQ(normalInverse(10, 2, 0.84134), 12.0);
    EXPECT_DOUBLE_EQ(normalInverse(0, 0.5, 0.5), 0.0);
}

}  // namespace
}  // namespace populate_test
