// The path texts: joining, cutting and the views after separators, the
// directory normal form and absolute paths. Pure string work on Windows
// paths, so the same on both targets; every case runs in both encodings.
#include <gtest/gtest.h>

#include <string>

#include "CountingHooks.h"
#include "TLabel.h"
#include "base/strings/StringsSupport.h"

namespace {

using strings_test::setUnits;
using strings_test::unitsOf;

// The table tests run through both values, and those that take a separator run through them a
// second time for it, so text and separator also meet in unlike encodings.
const int encodings[] = {TLabel::narrowEncoding, TLabel::wideEncoding};

// Builds the trace text for a failing case. A separatorEncoding of 0 stands for no separator and
// leaves that part out.
std::string named(const char* name, int encoding, int separatorEncoding = 0) {
    std::string s = std::string(name) + " in encoding " + std::to_string(encoding);
    if (separatorEncoding) s += ", separator in " + std::to_string(separatorEncoding);
    return s;
}

struct AppendCase {
    const char* name;
    const char16_t* text;  // null: no text
    std::u16string expected;
};

TEST(PathText, AppendPathAddsTheSeparatorOnlyWhereMissing) {
    const AppendCase cases[] = {
        {"empty label", u"", u"a"},
        {"no text", nullptr, u"a"},
        {"plain directory", u"x", u"x\\a"},
        {"ending in the separator", u"x\\", u"x\\a"},
        {"ending in the other slash", u"x/", u"x/\\a"},
    };
    for (const AppendCase& c : cases) {
        for (int encoding : encodings) {
            for (int sepEncoding : encodings) {
                SCOPED_TRACE(named(c.name, encoding, sepEncoding));
                TLabel label;
                // A null text skips setUnits, so appendPath meets a label that was never given
                // text. The first case sets an empty text instead; both must come out as the bare
                // name, without a leading separator.
                if (c.text) setUnits(label, c.text, encoding);
                TLabel separator;
                setUnits(separator, u"\\", sepEncoding);
                // The return value is the new length in units, not bytes: x, the separator and a
                // make 3 in either encoding. Text ending in a slash still gets the separator,
                // since just the one passed in counts as already present, so x/ grows to 4 units.
                EXPECT_EQ(label.appendPath("a", separator), static_cast<int32_t>(c.expected.size()));
                EXPECT_EQ(unitsOf(label), c.expected);
            }
        }
    }
}

struct CutCase {
    const char* name;
    std::u16string text;
    int32_t n;
    bool keep;
    std::u16string expected;
};

TEST(PathText, CutAtSeparatorKeepsTheDirectoryPart) {
    const CutCase cases[] = {
        {"directory of a file", u"C:\\dir\\file", 1, false, u"C:\\dir"},
        {"directory with its separator", u"C:\\dir\\file", 1, true, u"C:\\dir\\"},
        {"a name without directory", u"file", 1, false, u""},
        {"a trailing separator goes", u"C:\\dir\\", 0, false, u"C:\\dir"},
        {"kept with keep", u"C:\\dir\\", 0, true, u"C:\\dir\\"},
        {"n = 0 without a trailing separator", u"C:\\dir", 0, false, u"C:\\dir"},
        {"two levels up", u"a\\b\\c", 2, false, u"a"},
        {"more levels than there are", u"a\\b\\c", 3, false, u""},
        {"a trailing separator is not counted", u"a\\b\\", 1, false, u"a"},
        {"a separator at the start leaves nothing", u"\\file", 1, false, u""},
        {"kept at the start", u"\\file", 1, true, u"\\"},
    };
    for (const CutCase& c : cases) {
        for (int encoding : encodings) {
            for (int sepEncoding : encodings) {
                SCOPED_TRACE(named(c.name, encoding, sepEncoding));
                TLabel label;
                setUnits(label, c.text, encoding);
                // Read before the cut, because an owned label must be shortened within its own
                // buffer: capacity and encoding have to be the same afterwards, even if the text
                // ends up empty or the separator has the other encoding.
                const int32_t capacity = label.capacity();
                TLabel separator;
                setUnits(separator, u"\\", sepEncoding);
                label.cutAtSeparator(separator, c.n, c.keep);
                EXPECT_EQ(unitsOf(label), c.expected);
                EXPECT_EQ(label.capacity(), capacity);
                EXPECT_EQ(label.encoding(), encoding);
            }
        }
    }
}

// A cut changes text in place, which must not happen to characters the label merely refers to. The
// view therefore has to turn into an owned copy first, and the lent array is compared at the end
// to show that it was not written to.
TEST(PathText, CuttingAViewCopiesFirst) {
    static const char lent[] = "C:\\dir\\file";
    TLabel view;
    view.refer(lent);
    view.cutAtSeparator("\\", 1, false);
    EXPECT_TRUE(view.isOwned());
    EXPECT_EQ(unitsOf(view), u"C:\\dir");
    EXPECT_STREQ(lent, "C:\\dir\\file");
    TLabel none;
    // Without text there is nothing to cut, and the label must stay without text instead of
    // gaining an empty buffer.
    none.cutAtSeparator("\\", 1, false);
    EXPECT_EQ(none.data(), nullptr);
}

// n counts from zero: in a\b\c, n = 1 gives b\c from the end and c from the start. With include
// the view begins at the separator itself, otherwise just behind it.
struct AfterCase {
    const char* name;
    std::u16string text;
    std::u16string separator;
    int32_t n;
    bool include;
    std::u16string fromEnd;
    std::u16string fromStart;
};

// The two directions differ when separators run out. From the end, exactly n separators give the
// whole text and fewer give an empty view: a\b yields a\b for n = 1 and nothing for n = 2. From
// the start, a missing separator gives an empty view in both cases. A separator at the very end is
// skipped when counting from the end, one at the very start when counting from the start.
TEST(PathText, ViewsAfterTheNthSeparator) {
    const AfterCase cases[] = {
        {"a separator at the end is not counted", u"a\\b\\", u"\\", 0, false, u"b\\", u"b\\"},
        {"no separator: the whole text from the end", u"ab", u"\\", 0, false, u"ab", u""},
        {"the last part", u"a\\b\\c", u"\\", 0, false, u"c", u"b\\c"},
        {"with the separator", u"a\\b\\c", u"\\", 0, true, u"\\c", u"\\b\\c"},
        {"the second separator", u"a\\b\\c", u"\\", 1, false, u"b\\c", u"c"},
        {"exactly n separators", u"a\\b", u"\\", 1, false, u"a\\b", u""},
        {"fewer than n separators", u"a\\b", u"\\", 2, false, u"", u""},
        {"a separator at the start is not counted from the start", u"\\a\\b", u"\\", 0, false, u"b", u"b"},
        {"a longer separator", u"a::b::c", u"::", 0, false, u"c", u"b::c"},
        {"a separator longer than the text", u"a", u"::", 0, false, u"a", u""},
        {"a unit above 255", u"x\u20acy\u20acz", u"\u20ac", 0, true, u"\u20acz", u"\u20acy\u20acz"},
    };
    for (const AfterCase& c : cases) {
        for (int encoding : encodings) {
            for (int sepEncoding : encodings) {
                SCOPED_TRACE(named(c.name, encoding, sepEncoding));
                TLabel label, separator;
                setUnits(label, c.text, encoding);
                setUnits(separator, c.separator, sepEncoding);
                // Both results point into the buffer of label, so label has to outlive them and
                // stay unchanged while they are in use.
                TLabelArg end = label.afterSeparatorFromEnd(separator, c.n, c.include);
                TLabelArg start = label.afterSeparatorFromStart(separator, c.n, c.include);
                EXPECT_EQ(unitsOf(end), c.fromEnd);
                EXPECT_EQ(unitsOf(start), c.fromStart);
                // Neither result may be a copy, hence no ownership and a capacity of 0. The
                // address checks are left out for an empty view, which need not point into the
                // text.
                for (const TLabelArg* view : {&end, &start}) {
                    EXPECT_FALSE(view->isOwned());
                    EXPECT_EQ(view->capacity(), 0);
                    if (view->length() > 0) {
                        // A view into the label's own text.
                        const char* base = static_cast<const char*>(label.data());
                        const char* at = static_cast<const char*>(view->data());
                        // The view may start at the first byte, as it does when the whole text is
                        // returned, but must start before the end. Comparing as bytes makes the
                        // same check fit both encodings.
                        EXPECT_GE(at, base);
                        EXPECT_LT(at, base + label.byteSize());
                        EXPECT_EQ(view->encoding(), label.encoding());
                    }
                }
            }
        }
    }
    // A label without text gives empty views, and the one from the end reports the wide encoding.
    TLabel none;
    EXPECT_EQ(none.afterSeparatorFromEnd("\\", 0, false).encoding(), TLabel::wideEncoding);
    EXPECT_EQ(unitsOf(none.afterSeparatorFromStart("\\", 0, false)), u"");
}

struct NormalCase {
    const char16_t* text;
    std::u16string expected;
};

TEST(PathText, NormalizeDirectoryKeepsRootsAndDropsOtherTrailingSeparators) {
    const NormalCase cases[] = {
        {u"C:\\", u"C:\\"},
        {u"C:", u"C:\\"},
        {u"C:\\dir\\", u"C:\\dir"},
        {u"C:\\dir", u"C:\\dir"},
        {u"dir\\", u"dir"},
        {u"\\\\server\\share", u"\\\\server\\share\\"},
        {u"\\\\server\\share\\", u"\\\\server\\share\\"},
        {u"\\\\server\\share\\dir\\", u"\\\\server\\share\\dir"},
        {u"\\\\server\\share\\dir", u"\\\\server\\share\\dir"},
        {u"", u""},
    };
    for (const NormalCase& c : cases) {
        for (int encoding : encodings) {
            // The text is narrowed unit by unit for the message, which works because the table
            // holds nothing but ASCII.
            SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
                                            << " in encoding " << encoding);
            TLabel label;
            setUnits(label, c.text, encoding);
            TLabel::normalizeDirectory(label);
            EXPECT_EQ(unitsOf(label), c.expected);
        }
    }
    TLabel none;
    TLabel::normalizeDirectory(none);
    EXPECT_EQ(none.data(), nullptr);
}

// A drive letter and colon are not enough: C:x is relative to the current directory of that drive,
// and \x to the current drive.
TEST(PathText, AbsolutePathsStartWithADriveRootOrTwoBackslashes) {
    const struct {
        const char16_t* text;
        bool absolute;
    } cases[] = {
        {u"\\\\server\\x", true}, {u"C:\\x", true}, {u"C:\\", true}, {u"C:x", false},
        {u"dir\\x", false},       {u"\\x", false},  {u"", false},
    };
    for (const auto& c : cases) {
        for (int encoding : encodings) {
            TLabel label;
            setUnits(label, c.text, encoding);
            EXPECT_EQ(label.isAbsolutePath(), c.absolute) << unitsOf(label).size() << " in " << encoding;
        }
    }
    EXPECT_FALSE(TLabel().isAbsolutePath());
}

}  // namespace
