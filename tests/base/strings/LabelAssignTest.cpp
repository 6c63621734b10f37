// Assignment, conversion and growth: where text lands, how buffers grow,
// what a failure leaves behind, and the character helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "CountingHooks.h"
#include "StringsSupport.h"
#include "TLabel.h"

namespace {

using strings_test::narrowOf;
using strings_test::releaseBuffer;
using strings_test::unitsOf;
using testhost::CountingHooks;

// An owned single-byte label holding text in a buffer of the given capacity.
void ownedNarrow(TLabel& label, const char* text, int32_t capacity) {
    // Encoding 1 is single-byte, and false drops any old text. The capacity includes the
    // terminator, so it must be at least the length of text plus 1, or the assign below would grow
    // the buffer and spoil the starting point of the case.
    label.reserve(capacity, 1, false);
    label.assign(text);
}

struct GrowthCase {
    const char* name;
    // Runs before the allocation count is read, so its own allocations are not charged to the
    // operation.
    std::function<void(TLabel&)> setup;
    std::function<int32_t(TLabel&)> operation;
    std::u16string expected;
    int encoding;
    // In characters of the label's encoding, not bytes, with the terminator included.
    int32_t capacity;
    int64_t allocations;  // made by the operation
    // The length of the whole text after the operation, without the terminator.
    int32_t result;
};

TEST(LabelAssign, OperationsLandTextAndGrowByTheRule) {
    // Static, so that a view made by refer outlives the label and the captureless lambdas can name
    // it. Five characters and the terminator make 6, the capacity expected when this view is
    // replaced by a shorter text.
    static const char five[] = "fives";
    static const char six[] = "abcdef";
    // An owned buffer that is too small at least doubles: capacity 3 becomes 6 although "abc"
    // needs 4. A view gives way to a buffer for the larger of its own text and the new one: 6 for
    // "abc" over "fives", 7 for "fives!". Appending, prepending or assigning the label's own text
    // allocates even when it would fit, so capacity 20 becomes 40. In assignRange a negative start
    // counts as 0, and an end of -1 or before the start means the end of the source.
    const GrowthCase cases[] = {
        {"append grows two characters of capacity 3 to 6", [](TLabel& l) { ownedNarrow(l, "ab", 3); },
         [](TLabel& l) { return l.append("c"); }, u"abc", 1, 6, 1, 3},
        {"append then fits in place",
         [](TLabel& l) {
             // Capacity 3 is full with "ab", so the append that follows grows it to 6 during the
             // setup. The measured append of "d" then needs 5 and allocates nothing.
             ownedNarrow(l, "ab", 3);
             l.append("c");
         },
         [](TLabel& l) { return l.append("d"); }, u"abcd", 1, 6, 0, 4},
        {"assign to a borrowed view of five characters allocates 6", [](TLabel& l) { l.refer(five); },
         [](TLabel& l) { return l.assign("abc"); }, u"abc", 1, 6, 1, 3},
        {"assign in place keeps the buffer", [](TLabel& l) { ownedNarrow(l, "longer text", 20); },
         [](TLabel& l) { return l.assign(u"xy"); }, u"xy", 1, 20, 0, 2},
        {"assign converts to the label's encoding, ? above 255", [](TLabel& l) { l.setNarrow("x"); },
         [](TLabel& l) { return l.assign(u"a\u0410\u00ff"); }, u"a?\u00ff", 1, 4, 1, 3},
        {"assign widens into UTF-16", [](TLabel& l) { l.setWide(u"x"); },
         [](TLabel& l) { return l.assign("\xe9t\xe9"); }, u"\u00e9t\u00e9", 2, 4, 1, 3},
        {"assign of null gives an owned empty text", [](TLabel& l) { l.setWide(u"abc"); },
         [](TLabel& l) { return l.assign(static_cast<const char*>(nullptr)); }, u"", 2, 4, 0, 0},
        {"assign to a label without text", [](TLabel&) {}, [](TLabel& l) { return l.assign("abc"); }, u"abc", 2, 4, 1,
         3},
        {"prepend a single-byte text to UTF-16", [](TLabel& l) { l.setWide(u"\u0410z"); },
         [](TLabel& l) { return l.prepend("ab"); }, u"ab\u0410z", 2, 6, 1, 4},
        {"prepend in place", [](TLabel& l) { ownedNarrow(l, "tail", 10); },
         [](TLabel& l) { return l.prepend(u"head "); }, u"head tail", 1, 10, 0, 9},
        {"assignRange from start 2 to end 4", [](TLabel&) {}, [](TLabel& l) { return l.assignRange(six, 2, 4); }, u"cd",
         2, 3, 1, 2},
        {"assignRange from start 2 to the end", [](TLabel&) {}, [](TLabel& l) { return l.assignRange(six, 2, -1); },
         u"cdef", 2, 5, 1, 4},
        {"assignRange with end before start", [](TLabel&) {}, [](TLabel& l) { return l.assignRange(six, 4, 1); }, u"ef",
         2, 3, 1, 2},
        {"assignRange with a negative start", [](TLabel&) {}, [](TLabel& l) { return l.assignRange(six, -5, 2); },
         u"ab", 2, 3, 1, 2},
        {"assignRange with start beyond the source copies nothing", [](TLabel&) {},
         [](TLabel& l) { return l.assignRange(six, 9, 12); }, u"", 2, 1, 1, 0},
        {"assignRange with start at the length", [](TLabel&) {}, [](TLabel& l) { return l.assignRange(six, 6, -1); },
         u"", 2, 1, 1, 0},
        {"append to a view copies first", [](TLabel& l) { l.refer(five); }, [](TLabel& l) { return l.append("!"); },
         u"fives!", 1, 7, 1, 6},
        {"format into single-byte", [](TLabel& l) { l.setNarrow(""); },
         [](TLabel& l) { return l.format("%d-%s", 12, "x"); }, u"12-x", 1, 5, 1, 4},
        {"appendFormat in place", [](TLabel& l) { ownedNarrow(l, "n=", 16); },
         [](TLabel& l) { return l.appendFormat(u"%03d", 7); }, u"n=007", 1, 16, 0, 5},
        {"prependFormat", [](TLabel& l) { l.setWide(u"rest"); }, [](TLabel& l) { return l.prependFormat("%c:", 'A'); },
         u"A:rest", 2, 10, 2, 6},
        {"self append with spare capacity", [](TLabel& l) { ownedNarrow(l, "abc", 20); },
         [](TLabel& l) { return l.append(l); }, u"abcabc", 1, 40, 1, 6},
        {"self prepend", [](TLabel& l) { ownedNarrow(l, "abc", 20); }, [](TLabel& l) { return l.prepend(l); },
         u"abcabc", 1, 40, 1, 6},
        {"self tail to the front", [](TLabel& l) { ownedNarrow(l, "abcdef", 20); },
         [](TLabel& l) { return l.assignRange(l, 2, -1); }, u"cdef", 1, 40, 1, 4},
        {"self as a format argument", [](TLabel& l) { ownedNarrow(l, "abc", 20); },
         [](TLabel& l) { return l.appendFormat("-%s-%s", static_cast<const char*>(l.data()), l.data()); },
         u"abc-abc-abc", 1, 20, 0, 11},
        {"self as a host string argument", [](TLabel& l) { ownedNarrow(l, "abc", 20); },
         [](TLabel& l) { return l.appendFormat("%Ts", static_cast<TOVapi::TString*>(&l)); }, u"abcabc", 1, 20, 0, 6},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the label and outside its block, so that the label is destroyed while
        // the hooks still count and live() can be checked afterwards.
        CountingHooks hooks;
        {
            TLabel label;
            c.setup(label);
            int64_t before = hooks.allocations;
            EXPECT_EQ(c.operation(label), c.result);
            EXPECT_EQ(hooks.allocations - before, c.allocations);
            EXPECT_EQ(unitsOf(label), c.expected);
            EXPECT_EQ(label.encoding(), c.encoding);
            EXPECT_EQ(label.capacity(), c.capacity);
            // Holds even for the cases that start from a view: changing a borrowed text moves it
            // into a buffer of the label's own.
            EXPECT_TRUE(label.isOwned());
        }
        // The label's destructor has run by now, so a buffer that is still live was leaked by the
        // setup or the operation.
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);
    }
}

// A long result with the label's own text as argument takes the growth
// path even though the buffer would hold it.
TEST(LabelAssign, LongSelfFormatIsBuiltInANewBuffer) {
    CountingHooks hooks;
    TLabel label;
    // Capacity 2000 is far more than the 603 characters needed below, so lack of space cannot be
    // the reason for the allocation.
    ownedNarrow(label, std::string(200, 'a').c_str(), 2000);
    std::string expected = std::string(200, 'a') + "<" + std::string(200, 'a') + ">" + std::string(200, 'a');
    int64_t before = hooks.allocations;
    // The result is 200 + 1 + 200 + 1 + 200 = 602 characters. Written in place, the '<' would land
    // on the terminator of the very text that %s is reading, and the argument would run on into
    // the output.
    EXPECT_EQ(label.appendFormat("<%s>%s", label.data(), label.data()), 602);
    EXPECT_EQ(hooks.allocations - before, 1);
    EXPECT_EQ(narrowOf(label), expected);
    // The format text itself inside the buffer.
    TLabel format;
    // The 600 percent signs form 300 pairs, each of which yields one sign, so the result is 300
    // signs and the "d", 301 characters. The format is read from the buffer that receives the
    // result.
    ownedNarrow(format, std::string(600, '%').append("d").c_str(), 1000);
    EXPECT_EQ(format.format(static_cast<const char*>(format.data())), 301);
    EXPECT_EQ(narrowOf(format), std::string(300, '%') + "d");
    EXPECT_EQ(hooks.foreignReleases, 0);
}

TEST(LabelAssign, WriteAtBeyondTheTextLeavesZerosBeforeIt) {
    CountingHooks hooks;
    TLabel label;
    ownedNarrow(label, "abc", 4);
    // Two past the terminator position 3, so there is a gap to fill between the old text and the
    // new.
    int32_t pos = 5;
    // The return value and the new position are both 5 + 2 = 7, the end of the written text,
    // although the label read as a string still ends after "abc".
    EXPECT_EQ(label.writeAt(&pos, "de"), 7);
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(narrowOf(label), "abc");
    EXPECT_EQ(label.capacity(), 8);
    const char* raw = static_cast<const char*>(label.data());
    // Compared by length, since the zeros would end a string comparison early: "abc" at 0 to 2,
    // zeros at 3 and 4, "de" at 5 and 6, the terminator at 7.
    EXPECT_EQ(std::string(raw, 8), std::string("abc\0\0de\0", 8));

    // In place as well.
    TLabel roomy;
    ownedNarrow(roomy, "xy", 16);
    pos = 4;
    roomy.writeAt(&pos, "z");
    EXPECT_EQ(std::string(static_cast<const char*>(roomy.data()), 6), std::string("xy\0\0z\0", 6));

    // Inside the text the rest is replaced; a null position is 0, a negative one counts as 0.
    pos = 1;
    // Position 1 keeps the "x"; the old "y" and what followed it are gone, and the text ends after
    // the "Q".
    roomy.writeAt(&pos, "Q");
    EXPECT_EQ(narrowOf(roomy), "xQ");
    EXPECT_EQ(roomy.writeAt(nullptr, "A"), 1);
    EXPECT_EQ(narrowOf(roomy), "A");
    // The position is clamped to 0 before the write and then advanced by one character, so it ends
    // at 1 and not at -3.
    pos = -4;
    roomy.writeAt(&pos, "B");
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(narrowOf(roomy), "B");
    pos = 1;
    // Takes characters 2 up to but not including 4, "23", and moves the position from 1 to 3,
    // where the next write continues.
    roomy.writeRangeAt(&pos, "012345", 2, 4);
    EXPECT_EQ(narrowOf(roomy), "B23");
    EXPECT_EQ(pos, 3);
    roomy.writeFormatAt(&pos, u"%x", 255);
    EXPECT_EQ(narrowOf(roomy), "B23ff");
}

// The text ahead of the position moves into the new encoding with the
// escaping conversion.
TEST(LabelAssign, GrowthIntoAnotherEncodingConvertsTheKeptText) {
    TLabel label(u"a\u0410b");
    int32_t pos = 9;
    label.formatInto(1, &pos, 1, "!", 0, -1, false, nullptr);
    EXPECT_EQ(label.encoding(), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(label.data()), 11), std::string("a\\x0410\\b!\0", 11));
    // Cuts inside the escape: the three characters "a\x" are kept and widened, and "Z" goes behind
    // them. Escapes are plain text once written.
    pos = 3;
    label.formatInto(2, &pos, 1, "Z", 0, -1, false, nullptr);
    EXPECT_EQ(unitsOf(label), u"a\\xZ");
    // Encoding 3 is refused before anything moves, so the position stays at 4, where the previous
    // write left it.
    EXPECT_EQ(label.formatInto(3, &pos, 1, "Z", 0, -1, false, nullptr), -1);
    EXPECT_EQ(pos, 4);
}

TEST(LabelAssign, SetOperationsTakeTheSourceEncoding) {
    // A null text empties the label and keeps its encoding, so that an
    // assignment that keeps it afterwards converts nothing away.
    TLabel label(u"wide");
    label.setNarrow(nullptr);
    EXPECT_EQ(label.data(), nullptr);
    EXPECT_EQ(label.encoding(), 2);
    // The assign family keeps the label's encoding, while the set family takes that of the source.
    // Had setNarrow(nullptr) switched the label to single-byte, the euro sign would land as '?'
    // here.
    label.assignWide(u"\u20ac");
    EXPECT_EQ(unitsOf(label), u"\u20ac");
    label.setNarrow("n");
    label.setWide(nullptr);
    EXPECT_EQ(label.encoding(), 1);
    EXPECT_EQ(label.data(), nullptr);
    label.setWide(u"w");
    label.setNarrow(nullptr);
    label.setWide(nullptr);
    EXPECT_EQ(label.encoding(), 2);
    EXPECT_EQ(label.data(), nullptr);
    // Assigning null differs from setting null: it leaves a real, empty text, so data() is not
    // null, and the encoding stays.
    label.assignNarrow(nullptr);
    ASSERT_NE(label.data(), nullptr);
    EXPECT_EQ(label.length(), 0);
    EXPECT_EQ(label.encoding(), 2);

    label.setRef(StringRef("ref"));
    EXPECT_EQ(label.encoding(), 1);
    // A refused reference returns -1 and leaves the earlier text in place.
    EXPECT_EQ(label.setRef(StringRef("x", 9)), -1);
    EXPECT_EQ(narrowOf(label), "ref");
    label.assignRef(StringRef(u"\u0410"));
    EXPECT_EQ(narrowOf(label), "?");
    label.assignRef(StringRef("y", 0));
    EXPECT_EQ(narrowOf(label), "?");

    TLabel wide(u"src");
    label.setLabel(wide);
    EXPECT_EQ(label.encoding(), 2);
    label.setString(TLabel("host"));
    EXPECT_EQ(label.encoding(), 1);
    // The assignment operators act like the set family: the label switches to the encoding of the
    // right-hand side.
    label = u"assigned";
    EXPECT_EQ(label.encoding(), 2);
    label = StringRef("ref");
    EXPECT_EQ(label.encoding(), 1);
    label = wide;
    EXPECT_EQ(label.encoding(), 2);
    label.setLabel(TLabel());
    EXPECT_EQ(label.data(), nullptr);
}

TEST(LabelAssign, ConversionsEscapeUnitsAbove254) {
    TLabel label(u"a\u0410\u00fe\u00ff");
    // Conversion escapes where assign substitutes. A unit above 254 becomes \x, four hex digits
    // and a closing backslash, so 255 is escaped too, while 254 stays one byte.
    label.convert(1);
    EXPECT_EQ(narrowOf(label), "a\\x0410\\\xfe\\x00ff\\");
    EXPECT_TRUE(label.isOwned());
    TLabel assigned("x");
    assigned.assign(u"a\u0410");
    EXPECT_EQ(narrowOf(assigned), "a?");
    // Widening does not decode the escapes: each byte becomes one unit, so converting there and
    // back does not restore the original text.
    label.convert(2);
    EXPECT_EQ(unitsOf(label), u"a\\x0410\\\u00fe\\x00ff\\");
}

TEST(LabelAssign, ReserveMakesAnOwnedBuffer) {
    CountingHooks hooks;
    TLabel label("x");
    // Encoding 0 keeps the one the label has, and false drops the text, so the label holds an
    // empty text afterwards.
    EXPECT_TRUE(label.reserve(10, 0, false));
    EXPECT_EQ(label.capacity(), 10);
    EXPECT_EQ(label.encoding(), 1);
    EXPECT_EQ(narrowOf(label), "");
    label.assign("abcdef");
    // Shrinks and widens at once. Capacity 3 leaves space for two of the six characters and the
    // terminator.
    EXPECT_TRUE(label.reserve(3, 2, true));
    EXPECT_EQ(unitsOf(label), u"ab");
    EXPECT_EQ(label.capacity(), 3);
    EXPECT_EQ(label.encoding(), 2);
    // Capacity 0 leaves the label without a text, even though keeping it was asked for, but still
    // sets the encoding.
    EXPECT_TRUE(label.reserve(0, 1, true));
    EXPECT_EQ(label.data(), nullptr);
    EXPECT_EQ(label.encoding(), 1);
    EXPECT_FALSE(label.reserve(5, 3, true));
    label.setWide(u"\u0410bc");
    // Keeping the text across encodings uses '?' here, unlike convert, which writes escapes.
    EXPECT_TRUE(label.reserveNarrow(8, true));
    EXPECT_EQ(narrowOf(label), "?bc");
    // One buffer for several reserves: each replacement has released the one before it.
    EXPECT_EQ(hooks.live(), 1);
    label.clear();
    EXPECT_EQ(hooks.live(), 0);
}

// Every failure leaves the label, its buffer and the position as they were.
struct FailureCase {
    const char* name;
    std::function<void(TLabel&)> setup;
    // Returns -1 for a failure. Operations that report success as a bool or a pointer are mapped
    // to that by the lambda.
    std::function<int32_t(TLabel&, int32_t*)> operation;
};

TEST(LabelAssign, FailuresChangeNothing) {
    static const char lent[] = "lent";
    // Each operation needs a new buffer: the text outgrows capacity 4, the encoding changes, or a
    // view must be copied before it can be changed or given away.
    const FailureCase cases[] = {
        {"append beyond capacity", [](TLabel& l) { ownedNarrow(l, "abc", 4); },
         [](TLabel& l, int32_t*) { return l.append("defgh"); }},
        {"assign to a view", [](TLabel& l) { l.refer(lent); }, [](TLabel& l, int32_t*) { return l.assign("x"); }},
        {"writeAt", [](TLabel& l) { ownedNarrow(l, "abc", 4); },
         [](TLabel& l, int32_t* pos) { return l.writeAt(pos, "zzzzz"); }},
        {"short format", [](TLabel& l) { ownedNarrow(l, "abc", 4); },
         [](TLabel& l, int32_t* pos) { return l.writeFormatAt(pos, "%d", 12345); }},
        {"long format", [](TLabel& l) { ownedNarrow(l, "abc", 4); },
         [](TLabel& l, int32_t*) { return l.appendFormat("%0400d", 1); }},
        {"prepend", [](TLabel& l) { ownedNarrow(l, "abc", 4); }, [](TLabel& l, int32_t*) { return l.prepend("x"); }},
        {"prependFormat", [](TLabel& l) { ownedNarrow(l, "abc", 4); },
         [](TLabel& l, int32_t*) { return l.prependFormat("%d", 1); }},
        {"reserve", [](TLabel& l) { l.setNarrow("abc"); },
         [](TLabel& l, int32_t*) { return l.reserve(10, 0, true) ? 0 : -1; }},
        {"convert", [](TLabel& l) { l.setNarrow("abc"); },
         [](TLabel& l, int32_t*) {
             // convert returns nothing, so the lambda supplies the -1. Whether it failed without
             // harm shows in the state checks of the loop; the same goes for setOwned and toUpper.
             l.convert(2);
             return -1;
         }},
        {"cstr of UTF-16", [](TLabel& l) { l.setWide(u"abc"); },
         [](TLabel& l, int32_t*) { return l.cstr(false) == nullptr ? -1 : 0; }},
        {"setOwned of a view", [](TLabel& l) { l.refer(lent); },
         [](TLabel& l, int32_t*) {
             l.setOwned(true);
             return -1;
         }},
        {"toUpper of a view", [](TLabel& l) { l.refer(lent); },
         [](TLabel& l, int32_t*) {
             l.toUpper();
             return -1;
         }},
        {"release of a view", [](TLabel& l) { l.refer(lent); },
         [](TLabel& l, int32_t*) { return l.release() ? 0 : -1; }},
        {"takeNarrow of UTF-16", [](TLabel& l) { l.setWide(u"abc"); },
         [](TLabel& l, int32_t*) { return l.takeNarrow() ? 0 : -1; }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        {
            TLabel label;
            c.setup(label);
            // The pointer is compared as well as the text, so a label moved to another buffer with
            // equal content does not pass.
            const void* text = label.data();
            int32_t capacity = label.capacity();
            int encoding = label.encoding();
            bool owned = label.isOwned();
            std::u16string before = unitsOf(label);
            int32_t pos = 1;
            // Set after the setup, whose allocations have to succeed, so that the failure hits the
            // operation.
            hooks.failNext(1);
            EXPECT_EQ(c.operation(label, &pos), -1);
            // Withdraws a failure that was not used up, so that it cannot strike a later
            // allocation.
            hooks.failNext(0);
            EXPECT_EQ(pos, 1);
            EXPECT_EQ(label.data(), text);
            EXPECT_EQ(label.capacity(), capacity);
            EXPECT_EQ(label.encoding(), encoding);
            EXPECT_EQ(label.isOwned(), owned);
            EXPECT_EQ(unitsOf(label), before);
        }
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);
    }
}

TEST(LabelAssign, SizesBeyondTheIntRangeFail) {
    CountingHooks hooks;
    TLabel label("abc");
    const void* text = label.data();
    int64_t before = hooks.allocations;
    // 2147483645 plus three characters is 2147483648, one more than an int32_t can hold. A wrapped
    // size would be negative or too small for the write.
    int32_t pos = INT32_MAX - 2;
    EXPECT_EQ(label.writeAt(&pos, "xyz"), -1);
    EXPECT_EQ(pos, INT32_MAX - 2);
    EXPECT_EQ(label.format("%2147483647d%d", 1, 2), -1);
    // Two widths of 1073741823 make 2147483646, which with a terminator would just fit. The three
    // characters already in the label push the total over the limit.
    EXPECT_EQ(label.appendFormat("%*d%*d", INT32_MAX / 2, 1, INT32_MAX / 2, 2), -1);
    EXPECT_EQ(label.data(), text);
    EXPECT_EQ(narrowOf(label), "abc");
    // The size is rejected before memory is asked for.
    EXPECT_EQ(hooks.allocations, before);
}

TEST(LabelAssign, RepeatedAppendsGrowLogarithmically) {
    CountingHooks hooks;
    {
        TLabel label;
        int64_t growths = 0;
        int32_t capacity = label.capacity();
        for (int i = 0; i < 10000; ++i) {
            int64_t before = hooks.allocations;
            ASSERT_EQ(label.append("x"), i + 1);
            if (label.capacity() != capacity) {
                // Exactly one allocation per growth, and at least double.
                EXPECT_EQ(hooks.allocations - before, 1);
                // Doubling is what keeps the number of growths logarithmic; adding a fixed amount
                // would make it proportional to the number of appends.
                EXPECT_GE(label.capacity(), 2 * capacity);
                capacity = label.capacity();
                ++growths;
            } else {
                EXPECT_EQ(hooks.allocations, before);
            }
        }
        // The full text needs 10001 characters. Starting from 2, doubling reaches 16384 with the
        // 14th buffer.
        EXPECT_LE(growths, 15);
        EXPECT_EQ(hooks.live(), 1);
    }
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

struct CopyCase {
    const char* name;
    // The room in characters, with the terminator included; zero or less means that nothing may be
    // written.
    int32_t capacity;
    const char* source;
    // The characters written, with the terminator. A cut copy reports what it wrote and not the
    // full need: "abcdef" into room 3 gives 3.
    int32_t result;
    std::string written;  // what the destination holds, up to its capacity
};

TEST(LabelAssign, CopyCharsCutsAndTerminates) {
    // The strings are built with an explicit length so that the terminator is part of the
    // comparison.
    const CopyCase cases[] = {
        {"fits", 10, "abc", 4, std::string("abc\0", 4)},
        {"exactly", 4, "abc", 4, std::string("abc\0", 4)},
        {"cut", 3, "abcdef", 3, std::string("ab\0", 3)},
        {"one character of room", 1, "abc", 1, std::string("\0", 1)},
        {"no room writes nothing", 0, "abc", 0, ""},
        {"negative room writes nothing", -5, "abc", 0, ""},
        {"null source", 4, nullptr, 1, std::string("\0", 1)},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        char narrow[16];
        std::memset(narrow, '#', sizeof narrow);
        EXPECT_EQ(TLabel::copyChars(narrow, c.capacity, c.source), c.result);
        EXPECT_EQ(std::string(narrow, c.written.size()), c.written);
        // The character right after the expected ones must keep its fill. With no room that is the
        // first one, which shows that not even a terminator was written.
        EXPECT_EQ(narrow[c.written.size()], '#');

        char16_t wide[16];
        std::fill(wide, wide + 16, u'#');
        std::u16string source = c.source ? strings_test::widened(c.source) : u"";
        EXPECT_EQ(TLabel::copyWideChars(wide, c.capacity, c.source ? source.c_str() : nullptr), c.result);
        EXPECT_EQ(std::u16string(wide, c.written.size()), strings_test::widened(c.written));
        EXPECT_EQ(wide[c.written.size()], u'#');
    }
}

TEST(LabelAssign, ConversionHelpersCountTheFullNeed) {
    char narrow[8];
    int32_t needed = 0;
    // The need is 1 for the a, 7 for the escape and 1 for the terminator. It is reported in full
    // although just 5 fit, so a caller can size a buffer from it.
    EXPECT_FALSE(TLabel::narrowChars(u"a\u0410", narrow, 5, &needed));
    EXPECT_EQ(needed, 9);
    EXPECT_STREQ(narrow, "a\\x0");  // the escape is cut where the room ends
    EXPECT_TRUE(TLabel::narrowChars(u"ab", narrow, 3, &needed));
    EXPECT_EQ(needed, 3);
    // A null destination with no room serves to measure the need; it returns false because nothing
    // fits.
    EXPECT_FALSE(TLabel::narrowChars(u"ab", nullptr, 0, &needed));
    EXPECT_EQ(needed, 3);
    // The Into forms return what was written, so this is 4 although the whole escape needs 8.
    EXPECT_EQ(TLabel::narrowCharsInto(narrow, 4, u"\u0410"), 4);
    EXPECT_EQ(TLabel::narrowCharsInto(narrow, 8, u"ab"), 3);

    char16_t wide[8];
    EXPECT_FALSE(TLabel::widenChars("abcdef", wide, 4, &needed));
    EXPECT_EQ(needed, 7);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_TRUE(TLabel::widenChars("\xff", wide, 2, &needed));
    // The byte is widened as unsigned. Sign extension would give 0xffff instead.
    EXPECT_EQ(wide[0], 0xff);
    EXPECT_FALSE(TLabel::widenChars("ab", nullptr, 0, &needed));
    EXPECT_EQ(needed, 3);
    EXPECT_EQ(TLabel::widenCharsInto(wide, 8, "abc"), 4);
    EXPECT_EQ(TLabel::widenCharsInto(wide, 2, "abc"), 2);

    int32_t count = 0;
    EXPECT_TRUE(TLabel::convertChars("ab", 1, wide, 2, 8, &count));
    EXPECT_EQ(count, 3);
    // "abc" needs 4 and has 3, so the text is cut to "ab" and the count still tells the full need.
    EXPECT_FALSE(TLabel::convertChars(u"abc", 2, wide, 2, 3, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_FALSE(TLabel::convertChars("ab", 4, wide, 2, 8, &count));
    EXPECT_EQ(TLabel::copyCharsAs(narrow, 1, 8, "xyz", 1), 4);
    EXPECT_EQ(TLabel::copyCharsAs(wide, 2, 8, "xyz", 1), 4);
    EXPECT_EQ(std::u16string(wide), u"xyz");
    // An unknown encoding gives 0, which a real copy into some room cannot return, since it writes
    // at least the terminator.
    EXPECT_EQ(TLabel::copyCharsAs(narrow, 3, 8, "xyz", 1), 0);
}

TEST(LabelAssign, NewBuffersOfAtLeastTheAskedCapacity) {
    CountingHooks hooks;
    // Goes in as the least capacity wanted and comes back as the one allocated: 2 is too small for
    // "abc" and is raised to 4, while the 10 asked for below stays.
    int32_t capacity = 2;
    char* copy = TLabel::duplicateNarrow("abc", &capacity);
    EXPECT_EQ(capacity, 4);
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(hooks.lastAllocation.size, 4u);
    releaseBuffer(copy);
    capacity = 10;
    char16_t* wide = TLabel::duplicateWide(nullptr, &capacity);
    EXPECT_EQ(capacity, 10);
    EXPECT_EQ(wide[0], 0);
    // The hook counts bytes: ten characters of two bytes each.
    EXPECT_EQ(hooks.lastAllocation.size, 20u);
    releaseBuffer(wide);
    char* plain = TLabel::duplicateNarrow(nullptr, nullptr);
    EXPECT_STREQ(plain, "");
    releaseBuffer(plain);

    capacity = 0;
    // The seven characters of the escape and the terminator make 8, so the need is taken after
    // conversion, not from the single source unit.
    char* escaped = TLabel::newNarrowChars(u"\u0410", &capacity);
    EXPECT_EQ(capacity, 8);
    EXPECT_STREQ(escaped, "\\x0410\\");
    releaseBuffer(escaped);
    capacity = 9;
    char16_t* widened = TLabel::newWideChars("ab", &capacity);
    EXPECT_EQ(capacity, 9);
    EXPECT_EQ(std::u16string(widened), u"ab");
    releaseBuffer(widened);
    hooks.failNext(1);
    EXPECT_EQ(TLabel::duplicateNarrow("x", nullptr), nullptr);
    EXPECT_EQ(hooks.live(), 0);
}

TEST(LabelAssign, ExportAdvancesPastTheTextEvenWhenItDoesNotFit) {
    char out[12];
    int32_t pos = 0;
    EXPECT_TRUE(TLabel("abc").exportNarrow(out, 12, &pos));
    EXPECT_EQ(pos, 3);
    // Starts at 3, over the terminator of the first export, so that successive exports join into
    // one string. The escape's 7 characters move the position to 10.
    EXPECT_TRUE(TLabel(u"\u0410").exportNarrow(out, 12, &pos));
    EXPECT_EQ(pos, 10);
    EXPECT_STREQ(out, "abc\\x0410\\");
    // From position 10 two characters of room remain, enough for "x" and the terminator. The
    // position still moves by all three, to 13, so that a series of exports adds up to the length
    // needed.
    EXPECT_FALSE(TLabel("xyz").exportNarrow(out, 12, &pos));
    EXPECT_EQ(pos, 13);
    EXPECT_STREQ(out + 10, "x");
    // The position already lies beyond the room, so there is nowhere to write, yet the length is
    // still added.
    EXPECT_FALSE(TLabel("q").exportNarrow(out, 12, &pos));
    EXPECT_EQ(pos, 14);
    pos = 0;
    // A label without text exports as an empty one: the terminator is written and the position
    // stays.
    EXPECT_TRUE(TLabel().exportNarrow(out, 12, &pos));
    EXPECT_EQ(pos, 0);
    EXPECT_STREQ(out, "");

    char16_t wide[4];
    pos = 1;
    // Three units remain from position 1, so "ab" and the terminator fit. The first unit is not
    // part of the export, which is why the text is read from wide + 1.
    EXPECT_FALSE(TLabel("abcd").exportWide(wide, 4, &pos));
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(std::u16string(wide + 1), u"ab");
}

}  // namespace
