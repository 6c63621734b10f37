/*
 * Checks Units through its public calls: setting a factor and a name, converting integers and
 * doubles to and from display values, copying with assign, and releasing names. The integer
 * conversions are probed with zero, huge, infinite and NaN factors, and the rounding and clamping
 * they rely on is then checked alone through saturatedInt. Most tests fill a fresh Units and
 * compare factors and names per unit number, with numbers outside 0 to 3 included to show that
 * they read as factor 1 with an empty name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "CallLog.h"
#include "CountingHooks.h"
#include "Units.h"

namespace {

using testhost::toText;

// A name comes back with its encoding, and both go through StringRef and toText, so a name set as
// narrow text and one set as UTF-16 can be compared with the same kind of std::string.
std::string nameOf(const Units& units, int32_t unit) {
    const TLabelArg name = units.getName(unit);
    return toText(StringRef(name.data(), static_cast<uint8_t>(name.encoding())));
}

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(UnitsTest, NewUnitsAreInternalAndNameless) {
    Units units;
    // -1 and 4 lie just outside the units 0 to 3, and must answer like a unit that was never set.
    for (int32_t unit = -1; unit <= 4; ++unit) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(units.factor(unit), 1.0);
        EXPECT_EQ(units.inverseFactor(unit), 1.0);
        EXPECT_EQ(units.toDisplay(7, unit), 7);
        EXPECT_EQ(nameOf(units, unit), "");
    }
}

TEST(UnitsTest, OnlyUnitsOneToThreeCanBeSet) {
    Units units;
    // Unit 2 is set first so that a refused call that still wrote somewhere would show up as a
    // changed factor or name below.
    ASSERT_EQ(units.setUnit(2, 10.0, "dm"), 0);
    for (int32_t index : {0, 4, -1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(units.setUnit(index, 5.0, "x"), -1);
        for (int32_t unit = 0; unit < 4; ++unit) EXPECT_EQ(units.factor(unit), unit == 2 ? 10.0 : 1.0);
        EXPECT_EQ(nameOf(units, 0), "");
        EXPECT_EQ(nameOf(units, 2), "dm");
    }
    // 1 and 3 are the ends of the settable range. The superscript two is one UTF-16 unit here and
    // reads back as the two UTF-8 bytes c2 b2.
    for (int32_t index : {1, 3}) EXPECT_EQ(units.setUnit(index, 2.0, u"m\u00b2"), 0);
    EXPECT_EQ(nameOf(units, 3), "m\xc2\xb2");
    EXPECT_EQ(nameOf(units, 4), "") << "outside 0 to 3 the name is empty";
    EXPECT_EQ(nameOf(units, -1), "");
}

// One conversion with unit 1 at a factor.
TEST(UnitsTest, ConversionsOfTheIntegerAndDoubleForms) {
    enum Form { intTo, intFrom, doubleTo, doubleFrom };
    struct Case {
        const char* name;
        double factor;
        Form form;
        double value;
        double expected;  // NaN: a NaN result
    };
    const int32_t max = INT32_MAX, min = INT32_MIN;
    // Integer results drop the fraction: 7 * 0.5 = 3.5 gives 3, -3.5 gives -3, and 10 / 3 gives 3.
    // With factor 0, reading 5 is infinite and becomes INT32_MAX, while reading 0 has no defined
    // value and becomes 0. In the row just below the largest, the product is about 2147483646.5,
    // which is cut to 2147483646.
    const Case cases[] = {
        {"centimetres shown", 100.0, doubleTo, 2.5, 250.0},
        {"centimetres read", 100.0, doubleFrom, 250.0, 2.5},
        {"integer shown", 100.0, intTo, 3, 300},
        {"integer read", 100.0, intFrom, 300, 3},
        {"truncated toward zero", 0.5, intTo, 7, 3},
        {"negative factor truncated toward zero", -0.5, intTo, 7, -3},
        {"negative value truncated toward zero", 0.5, intTo, -7, -3},
        {"read back truncated", 3.0, intFrom, 10, 3},
        {"factor 0 shows 0", 0.0, intTo, 12345, 0},
        {"factor 0 reads a positive value as the largest", 0.0, intFrom, 5, max},
        {"factor 0 reads a negative value as the smallest", 0.0, intFrom, -5, min},
        {"factor 0 reads 0 as 0", 0.0, intFrom, 0, 0},
        {"factor 0 reads a double as infinite", 0.0, doubleFrom, 5, inf},
        {"huge factor saturates", 1e300, intTo, 7, max},
        {"huge factor saturates below", 1e300, intTo, -7, min},
        {"huge negative factor", -1e300, intTo, 7, min},
        {"just inside the range", 1.0, intTo, max, max},
        {"just below the largest", 2147483646.5 / 2147483647.0, intTo, max, 2147483646},
        {"huge factor reads back as 0", 1e300, intFrom, max, 0},
        {"infinite factor", inf, intTo, 1, max},
        {"infinite factor times 0", inf, intTo, 0, 0},
        {"NaN factor, integer", nan, intTo, 7, 0},
        {"NaN factor, integer read", nan, intFrom, 7, 0},
        {"NaN factor, double", nan, doubleTo, 7, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Units units;
        ASSERT_EQ(units.setUnit(1, c.factor, "u"), 0);
        double got = 0;
        // The cast to int32_t selects the integer overload. Its result fits a double exactly, so
        // one variable serves all four forms.
        switch (c.form) {
            case intTo:
                got = units.toDisplay(static_cast<int32_t>(c.value), 1);
                break;
            case intFrom:
                got = units.fromDisplay(static_cast<int32_t>(c.value), 1);
                break;
            case doubleTo:
                got = units.toDisplay(c.value, 1);
                break;
            case doubleFrom:
                got = units.fromDisplay(c.value, 1);
                break;
        }
        // NaN compares unequal even to itself, so EXPECT_EQ could not pass for it.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_EQ(got, c.expected);
        // Unit 0 keeps factor 1 whatever unit 1 holds.
        EXPECT_EQ(units.toDisplay(static_cast<int32_t>(5), 0), 5);
    }
}

TEST(UnitsTest, SaturatedIntegerEdges) {
    struct Case {
        double value;
        int32_t expected;
    };
    // Values on both sides of each limit: 2147483646.99 is still in range and is truncated, while
    // -2147483648.5 is below it and clamps to INT32_MIN. NaN has no nearest integer and gives 0.
    const Case cases[] = {
        {0.0, 0},
        {-0.9, 0},
        {2147483646.99, 2147483646},
        {2147483647.0, INT32_MAX},
        {2147483647.5, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483647.9, -2147483647},
        {-2147483648.5, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {nan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Units::saturatedInt(c.value), c.expected) << toText(c.value);
}

TEST(UnitsTest, AssignCopiesUnitsOneToThree) {
    Units source, target;
    source.setUnit(1, 100.0, "cm");
    source.setUnit(3, 0.001, u"km");
    target.setUnit(2, 7.0, "old");
    {
        testhost::CountingHooks hooks;
        target.assign(source);
        target.assign(target);  // assigning itself changes nothing
        EXPECT_GE(hooks.live(), 0);
    }
    // Unit 2 was set only in the target, so this also shows that assign puts it back to factor 1
    // and an empty name instead of leaving 7.0 and "old".
    for (int32_t unit = 0; unit < 4; ++unit) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(target.factor(unit), source.factor(unit));
        EXPECT_EQ(nameOf(target, unit), nameOf(source, unit));
    }
    // The names are copies: the source's may go.
    source.setUnit(1, 1.0, "gone");
    EXPECT_EQ(nameOf(target, 1), "cm");
}

TEST(UnitsTest, NamesAreReleasedWithTheUnits) {
    // The hooks are declared outside the block, so the count is read after the Units has ended.
    // Setting unit 1 twice covers the name that is replaced, which must be released as well as the
    // last one.
    testhost::CountingHooks hooks;
    {
        Units units;
        units.setUnit(1, 2.0, "a long name for a unit of length");
        units.setUnit(1, 3.0, "another");
        units.setUnit(2, 3.0, u"wide");
    }
    EXPECT_EQ(hooks.live(), 0);
}

}  // namespace
