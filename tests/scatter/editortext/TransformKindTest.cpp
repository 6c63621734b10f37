// What the editor's fields read from typed text and show, on both targets:
// the numbers typed into a strength or a transform field, the transform
// kinds with their bounds, and their values shown in and read from the
// host's unit for lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "CallLog.h"
#include "TransformKind.h"
#include "TypedNumber.h"

namespace {

using testhost::utf8;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The copy is made wide before the label is assigned to it, so the text can be read as UTF-16 and
// compared as UTF-8 bytes.
std::string textOf(const TLabel& label) {
    TLabel wide;
    wide.setWide(u"");
    wide.assign(label);
    return utf8(wide.wstr(true));
}

// Leading blanks are skipped and whatever follows the number is ignored, so "  -7.5cm" reads as
// -7.5. Text without a leading number reads as 0, and so does a typed nan, while infinity and the
// overflowing 1e999 are passed on as infinity and left for the bounds to cut.
TEST(TypedNumberTest, ReadsTheLeadingNumberAndNaNAsNoNumber) {
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"250", 250},   {u"  -7.5cm", -7.5},  {u"0.12345", 0.12345},
        {u"1e3x", 1000}, {u"0x10", 16},        {u"abc", 0},
        {u"", 0},        {u"nan", 0},          {u"-NaN(ind)", 0},
        {u"inf", inf},   {u"-Infinity", -inf}, {u"1e999", inf},
        {u"\u0661", 0},  {u"--3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        const double read = TypedNumber::read(TLabelArg(c.text));
        EXPECT_FALSE(std::isnan(read));
        EXPECT_EQ(read, c.value);
    }
    EXPECT_EQ(TypedNumber::read(TLabelArg("12.5 narrow")), 12.5) << "single-byte text reads alike";
}

// NaN becomes 0 first and is cut afterwards: between -5 and 5 it gives 0, but between 1 and 10000
// it gives the lower bound 1.
TEST(TypedNumberTest, BoundsCutAndNaNCountsAsZero) {
    const struct {
        double value, lower, upper, result;
    } cases[] = {{150, 0, 100, 100}, {-5, 0, 360, 0},    {inf, -1, 1, 1},  {-inf, -1, 1, -1},
                 {nan, -5, 5, 0},    {nan, 1, 10000, 1}, {42, 0, 100, 42}, {-0.0, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Compares by value, so -0.0 and 0 count as equal and the sign of a zero is not checked.
        EXPECT_EQ(TypedNumber::bounded(c.value, c.lower, c.upper), c.result);
    }
}

// Types count from 1 and rows from 0. A row outside the table gives a null pointer, whereas an
// unknown type gives a usable fallback kind, because ofType returns a reference.
TEST(TransformKindTest, KindsByRowAndByType) {
    const struct {
        int32_t type;
        const char* name;
        double initial[3];
        int32_t shownFields;
        bool inLengths;
        double lower[3], upper[3];
    } expected[] = {
        {1, "Percent", {100, 100, 0}, 1, false, {0, 0, 0}, {100, 0, 0}},
        {2, "Scale", {1, 1, 0}, 3, false, {0, 0, 0}, {10000, 10000, 10000}},
        {3, "Z Rotation", {0, 0, 0}, 3, false, {-360, -360, 0}, {360, 360, 360}},
        {4, "X Translation", {0, 0, 0}, 3, true, {-1e5, -1e5, -1e5}, {1e5, 1e5, 1e5}},
        {5, "Y Translation", {0, 0, 0}, 3, true, {-1e5, -1e5, -1e5}, {1e5, 1e5, 1e5}},
        {6, "Z Translation", {0, 0, 0}, 3, true, {-1e5, -1e5, -1e5}, {1e5, 1e5, 1e5}},
    };
    // The expected table is indexed by row and has six entries, so a kind added to TransformKind
    // needs an entry here too, or the loop reads past its end.
    for (int32_t row = 0; row < TransformKind::kindCount; ++row) {
        SCOPED_TRACE(row);
        const TransformKind* kind = TransformKind::atRow(row);
        ASSERT_NE(kind, nullptr);
        const auto& e = expected[row];
        // Addresses are compared: both look-ups must lead to the same object, not to an equal
        // copy.
        EXPECT_EQ(kind, &TransformKind::ofType(e.type)) << "row r is the kind of type r + 1";
        EXPECT_STREQ(kind->name, e.name);
        EXPECT_EQ(kind->shownFields, e.shownFields);
        EXPECT_EQ(kind->inLengthUnits, e.inLengths);
        EXPECT_EQ(kind->editorDialog, row == 0 ? 190 : 183);
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(kind->initial[v], e.initial[v]);
            EXPECT_EQ(kind->lower[v], e.lower[v]);
            EXPECT_EQ(kind->upper[v], e.upper[v]);
        }
    }
    // -1 and 6 are the nearest rows outside the valid 0 to 5.
    for (int32_t row : {-1, 6, 1000}) EXPECT_EQ(TransformKind::atRow(row), nullptr);
    for (int32_t type : {0, 7, -3, 99}) {
        const TransformKind& other = TransformKind::ofType(type);
        EXPECT_STREQ(other.name, "Transform");
        EXPECT_EQ(other.shownFields, 0);
        EXPECT_EQ(other.editorDialog, 183);
        // Equal bounds leave a single value to store, whatever is typed; the edit test below shows
        // that value to be 0 for type 9.
        for (int v = 0; v < 3; ++v) EXPECT_EQ(other.upper[v] - other.lower[v], 0.0) << "every value bounded to 0";
    }
}

// Only kinds measured in lengths are multiplied by the factor and given the unit's name: 2.5 at a
// factor of 100 shows "250cm" for type 4 but "2.5" for type 2. Six significant digits are shown,
// so 12.3456789 becomes "12.3457".
TEST(TransformKindTest, ShownInTheLengthUnitWithItsName) {
    struct Case {
        int32_t type;
        double factor;
        const char16_t* unit;
        double stored;
        const char* shown;
    };
    const Case cases[] = {
        {4, 100, u"cm", 2.5, "250cm"},
        {5, 100, u"cm", 3.01, "301cm"},
        {6, 0.001, u"km", 1234, "1.234km"},
        {4, 1, u"", -0.5, "-0.5"},
        {2, 100, u"cm", 2.5, "2.5"},
        {3, 100, u"cm", 12.3456789, "12.3457"},
        {1, 100, u"cm", 100, "100"},
        {4, 1, u"m", 1e-7, "1e-07m"},
        {7, 100, u"cm", 5, "5"},
        {6, 2.54, u"\u00B5m", 1, "2.54\xc2\xb5m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Units units;
        units.setUnit(TransformKind::lengthUnit, c.factor, TLabelArg(c.unit));
        const TLabel text(TransformKind::ofType(c.type).format(c.stored, units));
        EXPECT_EQ(textOf(text), c.shown);
    }
}

// The steps run in a fixed order: take the typed text or keep the stored value, add the step, then
// cut to the bounds. Text and step are both in the shown unit, so 300 typed at a factor of 100
// with a step of 1 is stored as 3 + 0.01 = 3.01.
TEST(TransformKindTest, EditsReadTheTextOrKeepTheValueThenStepAndCut) {
    struct Case {
        const char* name;
        int32_t type;
        int32_t value;
        const char16_t* text;
        // When false the text is ignored, which keeps digits the field does not show: 12.3456789
        // shown as 12.3457 steps to 13.3456789, not to 13.3457.
        bool typed;
        double stored, delta, factor;
        double result;
    };
    const Case cases[] = {
        {"150 into a chance", 1, 0, u"150", true, 50, 0, 1, 100},
        {"-500 into a rotation's minimum", 3, 0, u"-500", true, 0, 0, 1, -360},
        {"-5 into a rotation's step", 3, 2, u"-5", true, 10, 0, 1, 0},
        {"300 cm typed", 4, 0, u"300cm", true, 2.5, 0, 100, 3},
        {"one step up from 3 in cm", 4, 0, u"300cm", false, 3, 1, 100, 3.01},
        {"one step up from the typed 300 cm", 4, 0, u"300", true, 7, 1, 100, 3.01},
        {"a step up on a Scale minimum of 1", 2, 0, u"1", false, 1, 1, 1, 2},
        {"a step beyond the bound", 1, 0, u"100", false, 100, 1, 1, 100},
        {"a step keeps the stored value, not the shown digits", 2, 1, u"12.3457", false, 12.3456789, 1, 1, 13.3456789},
        {"nan stores what abc stores", 2, 1, u"nan", true, 7, 0, 1, 0},
        {"abc", 2, 1, u"abc", true, 7, 0, 1, 0},
        {"inf is cut to the upper bound", 6, 2, u"inf", true, 0, 0, 100, 100000},
        {"-inf to the lower", 6, 2, u"-inf", true, 0, 0, 100, -100000},
        {"an unknown type stores 0 whatever is typed", 9, 0, u"42", true, 5, 0, 1, 0},
        {"nothing typed, no step: the stored value to the bit", 2, 0, u"", false, 0.1 + 0.2, 0, 3, 0.1 + 0.2},
        {"0 typed at a factor of 0 reads 0, never NaN", 4, 0, u"0", true, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Units units;
        units.setUnit(TransformKind::lengthUnit, c.factor, "u");
        const double result =
            TransformKind::ofType(c.type).edited(c.value, TLabelArg(c.text), c.typed, c.stored, c.delta, units);
        EXPECT_FALSE(std::isnan(result));
        // The tolerance allows for rounding in the division by the factor and in the added step.
        EXPECT_NEAR(result, c.result, 1e-12);
        // With nothing typed and no step, the value must come back bit for bit. Multiplying by the
        // factor 3 and dividing again could change the last bit, which the tolerance above would
        // let through.
        if (c.delta == 0 && !c.typed) {
            EXPECT_EQ(std::memcmp(&result, &c.result, sizeof result), 0);
        }
    }
}

// A spinner holds 32-bit integers, so each bound is multiplied by the factor and then limited to
// that range: 1e5 at a factor of 100 gives 10000000, but at 1e6 it would be 1e11 and becomes
// INT32_MAX. Kinds not measured in lengths ignore the factor, and a value index of 3, past the
// last field, gives 0 for both ends.
TEST(TransformKindTest, SpinnerRangesInShownUnitsSaturate) {
    const struct {
        int32_t type;
        int32_t value;
        double factor;
        int32_t lower, upper;
    } cases[] = {
        {4, 0, 100, -10000000, 10000000},
        {4, 0, 1e6, INT32_MIN, INT32_MAX},
        {5, 1, -1, 100000, -100000},
        {3, 2, 100, 0, 360},
        {1, 0, 100, 0, 100},
        {2, 0, 0.25, 0, 10000},
        {4, 0, 0.0001, -10, 10},
        {4, 3, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        Units units;
        units.setUnit(TransformKind::lengthUnit, c.factor, "u");
        const TransformKind& kind = TransformKind::ofType(c.type);
        // The ends are not swapped for a negative factor: at -1 the lower end is 100000 and the
        // upper is -100000.
        EXPECT_EQ(kind.spinnerLower(c.value, units), c.lower);
        EXPECT_EQ(kind.spinnerUpper(c.value, units), c.upper);
    }
}

}  // namespace
