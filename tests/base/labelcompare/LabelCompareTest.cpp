// Comparison within and across encodings, the hash, the numbered-name order
// and the searches. Every case of a table runs in each pair of encodings
// that can hold its texts, so a single-byte text and its UTF-16 form must
// behave alike.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "TLabel.h"
#include "base/strings/StringsSupport.h"

namespace {

using strings_test::fitsBytes;
using strings_test::setUnits;
using strings_test::unitsOf;
using testhost::CountingHooks;

// A text of a case; null stands for a label without text.
struct Text {
    // Null and u"" are different cases: a label without text sorts before an empty one.
    const char16_t* units;
    bool null() const { return units == nullptr; }
};

// Puts a case's text into the label. For a null text the encoding has no effect, as the label is
// simply emptied of its text.
void setText(TLabel& label, Text text, int encoding) {
    if (text.null()) {
        label.free();
        return;
    }
    setUnits(label, text.units, encoding);
}

// The encodings in which the text can stand.
std::vector<int> encodingsFor(Text text) {
    if (text.null() || fitsBytes(text.units)) return {TLabel::narrowEncoding, TLabel::wideEncoding};
    return {TLabel::wideEncoding};
}

// Reduces a result to -1, 0 or 1, because only the sign of the comparisons is checked: 7 gives 1 -
// 0 = 1, and -7 gives 0 - 1 = -1.
int sign(int32_t v) { return (v > 0) - (v < 0); }

struct CompareCase {
    const char* name;
    Text a;
    Text b;
    bool ignoreCase;
    // Greatest number of characters compared. -1 sets no limit, and 0 compares nothing, so even
    // null equals a text.
    int32_t n;
    // Characters skipped at the start of each text. Below 0 counts as 0, and past the end leaves
    // an empty rest.
    int32_t offsetA;
    int32_t offsetB;
    int expected;
};

TEST(LabelCompare, ComparesByValueInEveryPairOfEncodings) {
    // Folding goes to lower case, which decides "A" against "_": 'A' is 65 and '_' is 95, but
    // folded 'a' is 97, so the result is 1. U+00C9 and U+00E9 stay different when case is ignored
    // because only ASCII letters fold. Offset 9 into "abc" leaves nothing, which equals the empty
    // text.
    const CompareCase cases[] = {
        {"null before the empty text", {nullptr}, {u""}, false, -1, 0, 0, -1},
        {"the empty text after null", {u""}, {nullptr}, false, -1, 0, 0, 1},
        {"null equals null", {nullptr}, {nullptr}, false, -1, 0, 0, 0},
        {"equal texts", {u"Hello"}, {u"Hello"}, false, -1, 0, 0, 0},
        {"first difference decides", {u"abc"}, {u"abd"}, false, -1, 0, 0, -1},
        {"a prefix sorts first", {u"ab"}, {u"abc"}, false, -1, 0, 0, -1},
        {"longer sorts after", {u"abc"}, {u"ab"}, false, -1, 0, 0, 1},
        {"upper case before lower case", {u"Hello"}, {u"hello"}, false, -1, 0, 0, -1},
        {"ignoring case, Latin words are equal", {u"HeLLo WORLD"}, {u"hello world"}, true, -1, 0, 0, 0},
        {"ignoring case folds to lower case", {u"A"}, {u"_"}, true, -1, 0, 0, 1},
        {"case folding is ASCII-only", {u"\u00c9"}, {u"\u00e9"}, true, -1, 0, 0, -1},
        {"bytes above 127 are unsigned", {u"\u00e9"}, {u"e"}, false, -1, 0, 0, 1},
        {"0xFF sorts last among bytes", {u"a\u00ff"}, {u"a\u00fe"}, false, -1, 0, 0, 1},
        {"units above 255 after every byte", {u"a\u00ff"}, {u"a\u0100"}, false, -1, 0, 0, -1},
        {"n = 0 is always equal", {u"x"}, {u"y"}, false, 0, 0, 0, 0},
        {"n = 0 even against null", {nullptr}, {u"y"}, false, 0, 0, 0, 0},
        {"n limits the comparison", {u"abX"}, {u"abY"}, false, 2, 0, 0, 0},
        {"n beyond the difference", {u"abX"}, {u"abY"}, false, 3, 0, 0, -1},
        {"n beyond both texts", {u"ab"}, {u"ab"}, false, 10, 0, 0, 0},
        {"offset into the first", {u"xxabc"}, {u"abc"}, false, -1, 2, 0, 0},
        {"offset into the second", {u"abc"}, {u"--abd"}, false, -1, 0, 2, -1},
        {"a negative offset counts as 0", {u"abc"}, {u"abc"}, false, -1, -5, 0, 0},
        {"an offset past the end stops at the end", {u"abc"}, {u""}, false, -1, 9, 0, 0},
    };
    for (const CompareCase& c : cases) {
        // Two texts that fit bytes run in four pairs of encodings, and one with a unit above 255
        // cuts that to two, so a result that depended on the encoding would show up in the trace.
        for (int ea : encodingsFor(c.a)) {
            for (int eb : encodingsFor(c.b)) {
                SCOPED_TRACE(std::string(c.name) + " encodings " + std::to_string(ea) + "," + std::to_string(eb));
                TLabel a, b;
                setText(a, c.a, ea);
                setText(b, c.b, eb);
                EXPECT_EQ(sign(TLabel::compare(a, b, c.ignoreCase, c.n, c.offsetA, c.offsetB)), c.expected);
                EXPECT_EQ(sign(a.compareWith(refOf(b), c.ignoreCase, c.n, c.offsetA, c.offsetB)), c.expected);
                // The primitives take bare character pointers and have no offset parameters, so
                // only cases starting at index 0 apply. Here the exact value is compared, without
                // sign().
                if (c.offsetA == 0 && c.offsetB == 0) {
                    // The primitives return exactly -1, 0 or 1.
                    EXPECT_EQ(TLabel::compareChars(a.data(), ea, b.data(), eb, c.ignoreCase, c.n), c.expected);
                }
                // The operators take neither limit, offset nor case flag, so they must agree with
                // the table only where a case uses none of these.
                if (c.n < 0 && !c.ignoreCase && c.offsetA == 0 && c.offsetB == 0) {
                    EXPECT_EQ(a == b, c.expected == 0);
                    EXPECT_EQ(a != b, c.expected != 0);
                    EXPECT_EQ(a < b, c.expected < 0);
                    EXPECT_EQ(a <= b, c.expected <= 0);
                    EXPECT_EQ(a > b, c.expected > 0);
                    EXPECT_EQ(a >= b, c.expected >= 0);
                }
            }
        }
    }
}

// Calls each primitive directly with literals. The byte 0xE9 equals the unit U+00E9 and 0xFF sorts
// just below U+0100, so bytes are widened as unsigned values. Null sorts below even an empty text,
// in either argument position.
TEST(LabelCompare, PrimitivesAgreeWithTheirDispatch) {
    EXPECT_EQ(TLabel::compareNarrow("abc", "abd", false, -1), -1);
    EXPECT_EQ(TLabel::compareWide(u"ABC", u"abc", true, -1), 0);
    EXPECT_EQ(TLabel::compareNarrowWide("\xe9", u"\u00e9", false, -1), 0);
    EXPECT_EQ(TLabel::compareNarrowWide("\xff", u"\u0100", false, -1), -1);
    EXPECT_EQ(TLabel::compareWideNarrow(u"\u0100", "\xff", false, -1), 1);
    EXPECT_EQ(TLabel::compareWideNarrow(nullptr, "", false, -1), -1);
    EXPECT_EQ(TLabel::compareNarrow("a", nullptr, false, 1), 1);
    // An encoding other than 1 and 2 compares as equal.
    EXPECT_EQ(TLabel::compareChars("a", 3, "b", 1, false, -1), 0);
}

// Nothing in the comparisons, searches or the hash allocates, also across
// encodings.
TEST(LabelCompare, ComparingAndSearchingAllocateNothing) {
    TLabel narrow("Item 10 of many items");
    TLabel wide(u"item 10 of MANY \u20ac");
    // Created after both labels, so the allocations that built their texts are not counted.
    CountingHooks hooks;
    // The results go into plain variables first and are checked later, which keeps the assertions
    // out of the counted stretch.
    const int32_t compared = TLabel::compare(narrow, wide, true);
    const int32_t foundNarrowNeedle = wide.find(0, "MANY");
    const int32_t foundWideNeedle = narrow.find(0, u"many");
    const bool starts = narrow.startsWith(u"ITEM", true);
    const bool ends = wide.endsWith(u"\u20ac");
    const int32_t number = narrow.trailingNumber(nullptr, nullptr, false);
    const int32_t numbered = TLabel::compareNumbered(narrow, wide, false);
    const uint32_t hashNarrow = narrow.hash();
    const uint32_t hashWide = wide.hash();
    // Read before the first assertion, so nothing the assertions allocate can reach the figure.
    const int64_t allocations = hooks.allocations;
    EXPECT_EQ(allocations, 0);
    EXPECT_NE(compared, 0);
    // "Item 10 of " is 11 characters long in both labels, so both needles are found at index 11,
    // each searched in a text of the other encoding.
    EXPECT_EQ(foundNarrowNeedle, 11);
    EXPECT_EQ(foundWideNeedle, 11);
    EXPECT_TRUE(starts);
    EXPECT_TRUE(ends);
    // The text ends in "items", so the 10 in the middle is not a trailing number.
    EXPECT_EQ(number, -1);
    // Case counts here, and 'I' (73) sorts before 'i' (105), so the first character already
    // decides.
    EXPECT_LT(numbered, 0);
    EXPECT_NE(hashNarrow, hashWide);
}

struct HashCase {
    const char* name;
    std::u16string units;
    uint32_t expected;
};

// The character at index i is rotated left by 8 * (i % 4) bits and XORed in. "AB" gives 0x41 ^
// 0x4200 = 0x4241, and in "ABCDE" the E at index 4 is back at no rotation. At index 3, 0x1234 is
// rotated by 24 bits: 0x34 lands in the top byte and 0x12 wraps to the lowest, giving 0x34000012.
TEST(LabelCompare, HashTurnsEachCharacterByItsIndex) {
    const HashCase cases[] = {
        {"empty", u"", 0},
        {"two bytes", u"AB", 0x4241},
        {"the fifth character folds onto the first byte", u"ABCDE", 0x44434241u ^ 0x45u},
        {"bytes above 127 are unsigned", u"\u00ff\u0080", 0x80FFu},
        {"a unit's high byte lands one byte further", u"\u20ac", 0x20AC},
        {"at index 3 the high byte wraps round to the lowest", u"abc\u1234", 0x00636261u ^ 0x34000012u},
    };
    for (const HashCase& c : cases) {
        for (int encoding : {TLabel::narrowEncoding, TLabel::wideEncoding}) {
            SCOPED_TRACE(std::string(c.name) + " encoding " + std::to_string(encoding));
            TLabel label;
            setUnits(label, c.units, encoding);
            EXPECT_EQ(label.hash(), c.expected);
            // Passes the encoding the label reports, not the loop's, since units such as U+20AC
            // cannot stand in single bytes whatever was asked for.
            EXPECT_EQ(TLabel::hashChars(label.data(), label.encoding()), c.expected);
        }
    }
    // A label without text hashes like an empty one, although the two do not compare equal.
    EXPECT_EQ(TLabel().hash(), 0u);
}

// Texts that compare equal across encodings hash alike, byte for byte, also
// above 127: a key table may be searched with either form.
TEST(LabelCompare, SingleByteTextAndItsUtf16FormHashAlike) {
    // Holds the byte values 1 to 255. Zero is left out because it would end the C string that the
    // label is made from.
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    // Pieces of 53 bytes start 37 apart, so neighbours share 16 bytes. As 37 % 4 is 1, a shared
    // byte is rotated by a different amount in each piece. The last piece starts at 222 and has
    // only 33 bytes.
    for (std::size_t start = 0; start < all.size(); start += 37) {
        const std::string piece = all.substr(start, 53);
        TLabel narrow(piece.c_str());
        TLabel wide(narrow);
        wide.convert(TLabel::wideEncoding);
        // Without these two checks, equal hashes would prove little: the copy must really be
        // UTF-16 and still compare equal.
        ASSERT_EQ(wide.encoding(), TLabel::wideEncoding);
        ASSERT_TRUE(narrow == wide);
        // The byte at index start has the value start + 1, so the message names the first byte of
        // the piece.
        EXPECT_EQ(narrow.hash(), wide.hash()) << "from byte " << start + 1;
    }
}

struct FindCase {
    const char* name;
    std::u16string text;
    int textEncoding;
    std::u16string needle;
    int needleEncoding;
    int32_t start;
    // Index counted from the beginning of the text, not from start, or -1 when the needle is not
    // found.
    int32_t expected;
};

// An empty needle is found wherever start lies within the text or exactly at its end, so start 3
// in "abc" gives 3, while start 4 gives -1. In "aab" the search for "ab" fails at index 0 on the
// second character and must resume at index 1, not behind the characters already looked at.
TEST(LabelCompare, FindLocatesTheFirstOccurrenceFromStart) {
    const int n = TLabel::narrowEncoding;
    const int w = TLabel::wideEncoding;
    const FindCase cases[] = {
        {"first occurrence", u"abcabc", n, u"bc", n, 0, 1},
        {"from a later start", u"abcabc", n, u"bc", w, 2, 4},
        {"start past the last occurrence", u"abcabc", w, u"bc", n, 5, -1},
        {"start at the occurrence", u"abcabc", w, u"bc", w, 4, 4},
        {"empty needle is found at start", u"abc", n, u"", n, 2, 2},
        {"start at the end", u"abc", w, u"", w, 3, 3},
        {"start beyond the end", u"abc", n, u"a", n, 4, -1},
        {"negative start counts as 0", u"abc", n, u"a", w, -3, 0},
        {"needle longer than the rest", u"abc", n, u"bcd", n, 0, -1},
        {"case-sensitive", u"ABC", w, u"b", n, 0, -1},
        {"byte 0xFF in UTF-16 text", u"a\u00ff", w, u"\u00ff", n, 0, 1},
        {"unit 0xFF in single-byte text", u"a\u00ff", n, u"\u00ff", w, 0, 1},
        {"UTF-16 needle in UTF-16 text", u"x\u0416y\u0416", w, u"\u0416", w, 2, 3},
        {"a unit above 255 never occurs in single-byte text", u"a\\x0416\\", n, u"\u0416", w, 0, -1},
        {"not after a partial match", u"aab", n, u"ab", w, 0, 1},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel text;
        TLabel needle;
        setUnits(text, c.text, c.textEncoding);
        setUnits(needle, c.needle, c.needleEncoding);
        // Makes sure the case tests the encoding it names, as a text stored otherwise would
        // silently take another path.
        ASSERT_EQ(text.encoding(), c.textEncoding);
        EXPECT_EQ(text.find(c.start, needle), c.expected);
    }
    // Without text there is no position to find, so even the empty needle gives -1. A null needle,
    // in contrast, is treated like an empty one and found at start.
    EXPECT_EQ(TLabel().find(0, ""), -1);
    EXPECT_EQ(TLabel("abc").find(1, TLabelArg()), 1);
}

struct AffixCase {
    const char* name;
    Text text;
    Text affix;
    bool ignoreCase;
    bool starts;
    bool ends;
};

// The text and the affix run in each pair of encodings that can hold them. The empty affix fits
// any label that has a text, even an empty one, but not a label without text. An affix longer than
// the text fails at both ends.
TEST(LabelCompare, StartsWithAndEndsWith) {
    const AffixCase cases[] = {
        {"the empty text starts every text", {u"abc"}, {u""}, false, true, true},
        {"the empty text starts the empty text", {u""}, {u""}, false, true, true},
        {"a label without text starts with nothing", {nullptr}, {u""}, false, false, false},
        {"whole text", {u"abc"}, {u"abc"}, false, true, true},
        {"prefix", {u"abcd"}, {u"ab"}, false, true, false},
        {"suffix", {u"abcd"}, {u"cd"}, false, false, true},
        {"longer affix", {u"ab"}, {u"abc"}, false, false, false},
        {"case-sensitive", {u"Abc"}, {u"a"}, false, false, false},
        {"ignoring case", {u"Abc"}, {u"aBC"}, true, true, true},
        {"a unit above 255", {u"\u20acx\u20ac"}, {u"\u20ac"}, false, true, true},
    };
    for (const AffixCase& c : cases) {
        for (int et : encodingsFor(c.text)) {
            for (int ea : encodingsFor(c.affix)) {
                SCOPED_TRACE(std::string(c.name) + " encodings " + std::to_string(et) + "," + std::to_string(ea));
                TLabel text, affix;
                setText(text, c.text, et);
                setText(affix, c.affix, ea);
                EXPECT_EQ(text.startsWith(affix, c.ignoreCase), c.starts);
                EXPECT_EQ(text.endsWith(affix, c.ignoreCase), c.ends);
            }
        }
    }
}

struct NumberCase {
    const char* name;
    Text text;
    // The name that must stand before the number, separated from it by exactly one blank.
    const char16_t* prefix;  // null: none
    bool ignoreCase;
    int32_t expected;
    // Index of the first digit. -7 is no possible index, so it shows that the output parameter was
    // left alone.
    int32_t digitsStart;  // -7: not set
};

// "Item 10" gives 10 with the digits at index 5. Values above INT32_MAX are clamped instead of
// wrapping, so 2147483648 reads as 2147483647. A text equal to its prefix counts as number 1 but
// has no digits, so the index stays unset; callers cannot take a result above 0 as proof that
// digits exist.
TEST(LabelCompare, TrailingNumberReadsTheDigitsThatEndTheText) {
    const NumberCase cases[] = {
        {"blank and number", {u"Item 10"}, nullptr, false, 10, 5},
        {"no number", {u"Item"}, nullptr, false, -1, -7},
        {"digits inside do not count", {u"Item 10x"}, nullptr, false, -1, -7},
        {"only digits", {u"42"}, nullptr, false, 42, 0},
        {"no blank needed without a prefix", {u"Item10"}, nullptr, false, 10, 4},
        {"empty text", {u""}, nullptr, false, -1, -7},
        {"no text", {nullptr}, nullptr, false, -1, -7},
        {"clamped to 32 bits", {u"x 99999999999"}, nullptr, false, INT32_MAX, 2},
        {"just above 32 bits", {u"x 2147483648"}, nullptr, false, INT32_MAX, 2},
        {"the largest 32-bit value", {u"x 2147483647"}, nullptr, false, INT32_MAX, 2},
        {"leading zeros", {u"x 007"}, nullptr, false, 7, 2},
        {"prefix equal to the text counts as 1", {u"Item"}, u"Item", false, 1, -7},
        {"prefix, blank, number", {u"Item 10"}, u"Item", false, 10, 5},
        {"prefix without a blank", {u"Item10"}, u"Item", false, -1, -7},
        {"prefix with two blanks", {u"Item  10"}, u"Item", false, -1, -7},
        {"prefix, blank, no number", {u"Item x"}, u"Item", false, -1, -7},
        {"prefix must start the text", {u"An Item 3"}, u"Item", false, -1, -7},
        {"prefix case-sensitive", {u"item 3"}, u"Item", false, -1, -7},
        {"prefix ignoring case", {u"item 3"}, u"Item", true, 3, 5},
        {"prefix on no text", {nullptr}, u"Item", false, -1, -7},
    };
    for (const NumberCase& c : cases) {
        for (int encoding : encodingsFor(c.text)) {
            SCOPED_TRACE(std::string(c.name) + " encoding " + std::to_string(encoding));
            TLabel text;
            setText(text, c.text, encoding);
            // Set anew for each call, so an index left by an earlier one cannot hide a missing
            // write.
            int32_t digits = -7;
            if (c.prefix) {
                // The prefix goes in by address because null means that none is required. It is
                // UTF-16 here, so the single-byte texts are also matched across encodings.
                TLabelArg prefix(c.prefix);
                EXPECT_EQ(text.trailingNumber(&digits, &prefix, c.ignoreCase), c.expected);
            } else {
                EXPECT_EQ(text.trailingNumber(&digits, nullptr, c.ignoreCase), c.expected);
            }
            EXPECT_EQ(digits, c.digitsStart);
        }
    }
}

struct NumberedCase {
    const char16_t* a;
    const char16_t* b;
    bool ignoreCase;
    int expected;
};

// The names before the numbers are compared first, then the numbers by value: "Item 2" precedes
// "Item 10" although '2' sorts after '1' as a character. A name without a number precedes the same
// name with one. "Item 02" and "Item 2" give 0, so 0 does not mean that the texts are identical.
TEST(LabelCompare, NumberedNamesSortByTheirNumbers) {
    const NumberedCase cases[] = {
        {u"Item 2", u"Item 10", false, -1},
        {u"Item 10", u"Item 2", false, 1},
        {u"Beta", u"Alpha 3", false, 1},
        {u"Item", u"Item 1", false, -1},
        {u"Item 7", u"Item 7", false, 0},
        {u"Item", u"Item", false, 0},
        {u"item 2", u"Item 2", false, 1},
        {u"item 2", u"Item 2", true, 0},
        {u"Item 2", u"Items 1", false, -1},
        {u"Item 02", u"Item 2", false, 0},
        {u"", u"1", false, -1},
    };
    for (const NumberedCase& c : cases) {
        // The encodings are written as 1 and 2, and the table's ASCII texts fit both, so no pair
        // has to be left out.
        for (int ea : {1, 2}) {
            for (int eb : {1, 2}) {
                SCOPED_TRACE(testing::Message() << "encodings " << ea << "," << eb);
                TLabel a, b;
                setUnits(a, c.a, ea);
                setUnits(b, c.b, eb);
                EXPECT_EQ(sign(TLabel::compareNumbered(a, b, c.ignoreCase)), c.expected) << a << " against " << b;
            }
        }
    }
}

// The callbacks get the addresses of two elements, as qsort passes them. In an array of labels
// that is a label pointer; in an array of pointers it is a pointer to a pointer, hence &pb.
// "Banana" sorts before "apple" by value, as 'B' is 66 and 'a' is 97, and after it when case is
// ignored.
TEST(LabelCompare, SortCallbacksOrderLabelsAndLabelPointers) {
    TLabel a("apple"), b("Banana"), c(u"banana");
    EXPECT_LT(TLabel::sortCompare(&b, &a), 0);
    EXPECT_GT(TLabel::sortCompareIgnoreCase(&b, &a), 0);
    EXPECT_EQ(TLabel::sortCompareIgnoreCase(&b, &c), 0);
    const TLabel* pa = &a;
    const TLabel* pb = &b;
    EXPECT_LT(TLabel::sortComparePointers(&pb, &pa), 0);
    EXPECT_GT(TLabel::sortComparePointersIgnoreCase(&pb, &pa), 0);
}

// Returns the number and cuts only the digits, so the blank before them stays: "Item 12" becomes
// "Item ". Without a number the result is -1 and the text is unchanged.
TEST(LabelCompare, StripTrailingNumberCutsAtTheFirstDigit) {
    TLabel numbered("Item 12");
    EXPECT_EQ(numbered.stripTrailingNumber(), 12);
    EXPECT_EQ(unitsOf(numbered), u"Item ");
    TLabel plain(u"Item");
    EXPECT_EQ(plain.stripTrailingNumber(), -1);
    EXPECT_EQ(unitsOf(plain), u"Item");
    // A view is made owned first; the text it borrowed stays as it was.
    static const char lent[] = "Copy 3";
    // The view points at the caller's characters, so cutting in place would write into lent.
    // Taking an own copy first is what makes the change legal.
    TLabel view;
    view.refer(lent);
    EXPECT_EQ(view.stripTrailingNumber(), 3);
    EXPECT_TRUE(view.isOwned());
    EXPECT_EQ(unitsOf(view), u"Copy ");
    EXPECT_STREQ(lent, "Copy 3");
}

TEST(LabelCompare, NextTokenWalksBlankSeparatedWords) {
    TLabel source(u"  alpha\tbeta  \u20ac ");
    std::vector<std::u16string> words;
    int32_t pos = 0;
    TLabel word;
    // Four calls for three words: the last finds only the end of the source, which gives an empty
    // word and leaves pos at the source's length. An empty word is therefore the sign to stop.
    for (int i = 0; i < 4; ++i) {
        word.nextToken(source, &pos);
        words.push_back(unitsOf(word));
    }
    EXPECT_EQ(words, (std::vector<std::u16string>{u"alpha", u"beta", u"\u20ac", u""}));
    EXPECT_EQ(pos, source.length());
    // The source may be the label itself.
    TLabel self("one two");
    pos = 0;
    // Source and destination are one label here, so the word must be taken from the text before
    // that text is replaced. pos ends at 4, behind the blank that follows "one", and it still
    // counts in the old text, which the label no longer holds.
    self.nextToken(self, &pos);
    EXPECT_EQ(unitsOf(self), u"one");
    EXPECT_EQ(pos, 4);
}

TEST(LabelCompare, CharViewIsAViewFromAnIndex) {
    TLabel text("abc");
    TLabelArg view = text.charView(1);
    // The same address shows that no characters were copied. The view therefore depends on the
    // label's text staying where it is.
    EXPECT_EQ(view.data(), static_cast<const char*>(text.data()) + 1);
    EXPECT_FALSE(view.isOwned());
    EXPECT_EQ(unitsOf(view), u"bc");
    // Below 0, at the end and past the end give an empty view instead of a pointer outside the
    // text. It is UTF-16 even though the label is single-byte, so callers must ask the view for
    // its encoding.
    for (int32_t index : {-1, 3, 4}) {
        TLabelArg empty = text.charView(index);
        EXPECT_EQ(empty.encoding(), TLabel::wideEncoding);
        EXPECT_EQ(unitsOf(empty), u"");
    }
}

struct UnescapeCase {
    const char* name;
    std::u16string text;
    int textEncoding;
    std::u16string escape;
    int escapeEncoding;
    std::u16string expected;
};

// The text is read from left to right: a doubled escape leaves one and a single one is dropped.
// Three backslashes thus make a pair, which leaves one, and a single, which leaves nothing. With
// "%%" as the escape, "a%%%%b%%c" becomes "a%%bc", and the lone % in "50%% of %x" is no match and
// stays.
TEST(LabelCompare, UnescapeRemovesEscapesAndKeepsOneOfADoubledOne) {
    const UnescapeCase cases[] = {
        {"single and doubled", u"a\\\\b\\c", 1, u"\\", 1, u"a\\bc"},
        {"three in a row", u"\\\\\\", 2, u"\\", 1, u"\\"},
        {"longer escape", u"50%% of %x", 1, u"%%", 2, u"50 of %x"},
        {"longer escape doubled", u"a%%%%b%%c", 2, u"%%", 1, u"a%%bc"},
        {"nothing to remove", u"plain", 1, u"\\", 2, u"plain"},
        {"byte 0xFF stays a byte", u"\u00ff\\x", 1, u"\\", 2, u"\u00ffx"},
        {"a unit above 255 as the escape", u"a\u20acb\u20ac\u20acc", 2, u"\u20ac", 2, u"ab\u20acc"},
        {"a unit above 255 never occurs in single-byte text", u"a\u00ffb", 1, u"\u20ac", 2, u"a\u00ffb"},
    };
    for (const UnescapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel text, escape;
        setUnits(text, c.text, c.textEncoding);
        setUnits(escape, c.escape, c.escapeEncoding);
        text.unescape(escape);
        EXPECT_EQ(unitsOf(text), c.expected);
        // The text keeps its own encoding, even when the escape came in the other one.
        EXPECT_EQ(text.encoding(), c.textEncoding);
    }
}

TEST(LabelCompare, EscapeInsertsTheFirstTextBeforeEveryListedText) {
    // The first entry has two roles: it is the text inserted and, when the last argument is false,
    // also one of the texts to be escaped.
    const TLabelArg quoting[] = {TLabelArg("\\"), TLabelArg(u"\"")};
    TLabel text("a\"b\\c");
    // Returns the new length: five characters plus one backslash before the quote and one before
    // the backslash make 7.
    EXPECT_EQ(text.escape(quoting, 2, false), 7);
    EXPECT_EQ(unitsOf(text), u"a\\\"b\\\\c");
    // The round trip works because the backslash itself was escaped too. Otherwise the one before
    // c would be taken for an escape and lost.
    text.unescape("\\");
    EXPECT_EQ(unitsOf(text), u"a\"b\\c");

    TLabel further(u"a\"b\\c");
    // With true, the inserted text is not itself escaped: the quote gets its backslash, but the
    // backslash before c stays single.
    further.escape(quoting, 2, true);
    EXPECT_EQ(unitsOf(further), u"a\\\"b\\c");

    // Two listed texts occurring at one position get one insertion.
    const TLabelArg overlapping[] = {TLabelArg("^"), TLabelArg("\"x"), TLabelArg("\"")};
    // At index 0 both "\"x" and "\"" match, yet only one ^ goes in. The quote at the end matches
    // one entry and gets its own.
    TLabel once("\"x\"");
    once.escape(overlapping, 3, true);
    EXPECT_EQ(unitsOf(once), u"^\"x^\"");

    TLabel untouched("nothing");
    // Kept to show that an escape with nothing to insert leaves the text in its buffer. The result
    // is then the unchanged length, 7 for "nothing".
    const void* before = untouched.data();
    EXPECT_EQ(untouched.escape(quoting, 2, false), 7);
    EXPECT_EQ(untouched.data(), before);
}

struct PathCase {
    const char* name;
    const char16_t* a;
    const char16_t* b;
    bool windowsPaths;
    bool ancestors;
    // The sign tells which path comes first, and the size tells why: 1 for mere sorting, 2 for a
    // direct parent, 3 for a further ancestor.
    int32_t expected;
};

// "C:\a" against "C:\A\b" gives -2, as the first is the direct parent when case is ignored.
// "C:\a\b\c" lies two levels below "C:\a", which gives 3 if ancestors are asked for and otherwise
// 1. "C:\ab" is not below "C:\a", because the common part must end at a separator. Outside Windows
// paths the backslash is an ordinary character and case counts.
TEST(LabelCompare, ComparePathsFindsParentsAndAncestors) {
    const PathCase cases[] = {
        {"equal", u"C:\\a\\b", u"c:\\A\\B", true, false, 0},
        {"a trailing separator changes nothing", u"C:\\a\\", u"C:\\a", true, false, 0},
        {"parent first", u"C:\\a", u"C:\\A\\b", true, false, -2},
        {"parent second", u"C:\\a\\b\\", u"C:\\a", true, false, 2},
        {"further ancestor when asked", u"C:\\a\\b\\c", u"C:\\a", true, true, 3},
        {"further ancestor not asked", u"C:\\a\\b\\c", u"C:\\a", true, false, 1},
        {"a prefix that is no directory", u"C:\\ab", u"C:\\a", true, true, 1},
        {"different paths sort", u"/a/b", u"/a/c", false, false, -1},
        {"case counts outside Windows paths", u"/A/b", u"/a", false, false, -1},
        {"slash paths find parents", u"/a", u"/a/b", false, false, -2},
        {"a backslash is no separator there", u"/a", u"/a\\b", false, true, -1},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared exactly rather than by sign, since the size of the result carries the relation
        // between the paths.
        EXPECT_EQ(TLabel::comparePaths(c.a, c.b, c.windowsPaths, c.ancestors), c.expected);
    }
}

}  // namespace
