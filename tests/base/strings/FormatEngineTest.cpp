// The format engine's directives, run through all four variants: single-byte
// and UTF-16 formats into single-byte and UTF-16 output.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "StringsSupport.h"
#include "TLabel.h"

namespace {

using strings_test::widened;

// Encoding 1 means single-byte text held in char, 2 means UTF-16 held in char16_t. The name goes
// into the failure trace, since the same cases run under each variant.
struct Variant {
    const char* name;
    int formatEncoding;
    int outputEncoding;
};

const Variant variants[] = {
    {"single-byte to single-byte", 1, 1},
    {"UTF-16 to single-byte", 2, 1},
    {"single-byte to UTF-16", 1, 2},
    {"UTF-16 to UTF-16", 2, 2},
};

// Runs one format through one variant; the output is kept unit by unit.
struct Runner {
    // No expected text of the case table needs more than the default room; the cut test passes a
    // smaller one.
    Runner(Variant variant, std::string format, int32_t room = 512)
        : variant(variant), format(std::move(format)), room(room) {}
    Variant variant;
    std::string format;
    int32_t room;
    // Mutable because the case table calls run through a const Runner&. A run replaces it, so it
    // must be read before the next one.
    mutable std::u16string output;

    bool wideFormat() const { return variant.formatEncoding == 2; }

    // The marker carries no data: va_start needs a named parameter ahead of the variable ones.
    // Pointers must already have the type the directive reads, as nothing converts them here.
    int32_t run(int marker, ...) const {
        va_list list;
        va_start(list, marker);
        std::u16string wide = widened(format);
        int32_t result;
        if (variant.outputEncoding == 1) {
            // One unit more than the engine is told of, so that room 0 still passes a real
            // pointer. Because of the '#' fill, a terminator found below was written by the engine
            // and not left from a zeroed buffer.
            std::vector<char> out(room + 1, '#');
            // A length of -1 reads the format up to its terminator, and true turns directives on.
            result = wideFormat() ? TLabel::formatChars(out.data(), room, wide.c_str(), -1, true, &list)
                                  : TLabel::formatChars(out.data(), room, format.c_str(), -1, true, &list);
            // With room 0 there need not be a terminator, so the buffer is not read and the output
            // counts as empty.
            output = room > 0 ? widened(out.data()) : u"";
        } else {
            std::vector<char16_t> out(room + 1, u'#');
            result = wideFormat() ? TLabel::formatChars(out.data(), room, wide.c_str(), -1, true, &list)
                                  : TLabel::formatChars(out.data(), room, format.c_str(), -1, true, &list);
            output = room > 0 ? std::u16string(out.data()) : u"";
        }
        va_end(list);
        return result;
    }
};

// Single-byte output holds '?' for units above 255.
std::u16string landedIn(int outputEncoding, const std::u16string& text) {
    if (outputEncoding == 2) return text;
    std::u16string out;
    for (char16_t u : text) out.push_back(u > 255 ? u'?' : u);
    return out;
}

struct FormatCase {
    const char* format;
    // Takes the runner so that a case can choose its argument by variant: "%ts" needs a UTF-16
    // string under a UTF-16 format and a single-byte one otherwise.
    std::function<int32_t(const Runner&)> call;
    std::u16string expected;
    // Where a UTF-16 format gives another result (t-options follow the format).
    std::u16string expectedFromWideFormat = u"";
};

// __VA_OPT__ adds the comma only when there are arguments, so ARGS() becomes r.run(0). The lambda
// captures nothing, so its arguments may name namespace-scope objects but no local variables.
#define ARGS(...) [](const Runner& r) { return r.run(0 __VA_OPT__(, ) __VA_ARGS__); }

// One label per encoding. The cases cast their addresses to the TString base by hand, because a
// variable argument gets no derived-to-base conversion.
const TLabel hostNarrow("host\xe9");
const TLabel hostWide(u"\u0410h");

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Integer rules worth knowing: hh reads an unsigned byte, so -1 gives 255, while %hd is signed and
// turns 65535 into -1. The l size is 32 bits wide, as %lx of -1 shows. In %-05d the zero fill wins
// over left alignment, but for reals, as in %-08.2f, the alignment wins. A precision turns zero
// fill off, so %08.3d of 7 gives five spaces and 007.
std::vector<FormatCase> formatCases() {
    // Width has no effect on %c and %s, but a precision cuts strings. With # the string is itself
    // a format that draws on the arguments after it: %#.4s of "ab%s" with "cdef" gives "abcd". For
    // %tc, 0x141 keeps its low byte 0x41, 'A', under a single-byte format and stays U+0141 under a
    // UTF-16 one.
    return {
        // Literal text and directives that are none.
        {"plain text", ARGS(), u"plain text"},
        {"%%", ARGS(), u"%"},
        {"100%% sure", ARGS(), u"100% sure"},
        {"%-%", ARGS(), u"%-%"},
        {"%q", ARGS(), u"%q"},
        {"%5.2q!", ARGS(), u"%5.2q!"},
        {"a%", ARGS(), u"a%"},
        {"a%-5", ARGS(), u"a%-5"},
        {"%l", ARGS(), u"%l"},
        // Sizes.
        {"%Hd", ARGS(-1), u"255"},
        {"%hhd", ARGS(-1), u"255"},
        {"%hhhd", ARGS(0x1ff), u"255"},
        {"%hd", ARGS(65535), u"-1"},
        {"%hu", ARGS(-1), u"65535"},
        {"%d", ARGS(INT_MIN), u"-2147483648"},
        {"%i", ARGS(INT_MAX), u"2147483647"},
        {"%u", ARGS(-1), u"4294967295"},
        {"%ld", ARGS(-5), u"-5"},
        {"%lx", ARGS(-1), u"ffffffff"},
        {"%lld", ARGS(std::numeric_limits<long long>::min()), u"-9223372036854775808"},
        {"%llu", ARGS(~0ull), u"18446744073709551615"},
        {"%Zd", ARGS(1ll << 40), u"1099511627776"},
        {"%Lx", ARGS(0x123456789ll), u"123456789"},
        {"%lllx", ARGS(-1ll), u"ffffffffffffffff"},
        // Width, precision and flags.
        {"%5d", ARGS(42), u"   42"},
        {"%-5d|", ARGS(42), u"42   |"},
        {"%-05d", ARGS(42), u"00042"},
        {"%05d", ARGS(-42), u"-0042"},
        {"%.0d", ARGS(0), u""},
        {"%.d", ARGS(0), u"0"},
        {"%5.0d|", ARGS(0), u"     |"},
        {"%.3d", ARGS(7), u"007"},
        {"%08.3d", ARGS(7), u"     007"},
        {"%+d", ARGS(5), u"+5"},
        {"% d", ARGS(5), u" 5"},
        {"%+ d", ARGS(5), u"+5"},
        {"%+u", ARGS(5), u"5"},
        {"% x", ARGS(5), u"5"},
        {"%#o", ARGS(8), u"010"},
        {"%#o", ARGS(0), u"0"},
        {"%#.0o", ARGS(0), u"0"},
        {"%#5o", ARGS(8), u"  010"},
        {"%#.4o", ARGS(8), u"0010"},
        {"%#x", ARGS(255), u"0xff"},
        {"%#X", ARGS(255), u"0XFF"},
        {"%#x", ARGS(0), u"0"},
        {"%#08x", ARGS(255), u"0x0000ff"},
        {"%X", ARGS(0xabc), u"ABC"},
        {"%*d", ARGS(5, 42), u"   42"},
        {"%*d", ARGS(-5, 42), u"42"},
        {"%.*d", ARGS(3, 7), u"007"},
        {"%.*d", ARGS(-1, 7), u"7"},
        // Pointers.
        {"%p", ARGS(static_cast<void*>(nullptr)), u"(nil)"},
        {"%+p", ARGS(static_cast<void*>(nullptr)), u"(nil)"},
        {"%8p", ARGS(static_cast<void*>(nullptr)), u"   (nil)"},
        {"%-8p|", ARGS(static_cast<void*>(nullptr)), u"(nil)   |"},
        {"%5p", ARGS(static_cast<void*>(nullptr)), u"(nil)"},
        {"%p", ARGS(reinterpret_cast<void*>(uintptr_t{0x1234})), u"0x1234"},
        {"%+p", ARGS(reinterpret_cast<void*>(uintptr_t{0x1234})), u"+0x1234"},
        {"%10p", ARGS(reinterpret_cast<void*>(uintptr_t{0xABC})), u"     0xabc"},
        // Characters.
        {"%c", ARGS('A'), u"A"},
        {"%5c", ARGS('x'), u"x"},
        {"%C", ARGS(0x410), u"\u0410"},
        {"%lc", ARGS(0x410), u"\u0410"},
        {"%hC", ARGS(0x141), u"A"},
        {"%c", ARGS(0xe9), u"\u00e9"},
        {"%tc", ARGS(0x141), u"A", u"\u0141"},
        {"%tdc", ARGS(0x141), u"A"},
        // Strings.
        {"%s", ARGS("abc"), u"abc"},
        {"[%s]", ARGS(""), u"[]"},
        {"%S", ARGS(u"\u0410b"), u"\u0410b"},
        {"%ls", ARGS(u"x"), u"x"},
        {"%hS", ARGS("x"), u"x"},
        {"%.3s", ARGS("abcdef"), u"abc"},
        {"%.*s", ARGS(2, "abcdef"), u"ab"},
        {"%10s", ARGS("ab"), u"ab"},
        {"[%s]", ARGS(static_cast<const char*>(nullptr)), u"[]"},
        {"%s", ARGS("\xe9"), u"\u00e9"},
        {"%ts", [](const Runner& r) { return r.wideFormat() ? r.run(0, u"tx") : r.run(0, "tx"); }, u"tx"},
        {"%tds", ARGS("nb"), u"nb"},
        {"%Ts", ARGS(static_cast<const TOVapi::TString*>(&hostNarrow)), u"host\u00e9"},
        {"%Ts", ARGS(static_cast<const TOVapi::TString*>(&hostWide)), u"\u0410h"},
        {"[%Ts]", ARGS(static_cast<const TOVapi::TString*>(nullptr)), u"[]"},
        {"%#s", ARGS("%d", 7), u"7"},
        {"%s", ARGS("%d"), u"%d"},
        // Outside text as an argument is written as it stands.
        {"%s", ARGS("%n%s"), u"%n%s"},
        {"%#.4s", ARGS("ab%s", "cdef"), u"abcd"},
        {"%#s", [](const Runner& r) { return r.wideFormat() ? r.run(0, "[%tf1s]", u"xy") : r.run(0, "[%tf1s]", "xy"); },
         u"[xy]"},
        {"%#s", ARGS("[%tf5s]", "xy"), u"[xy]"},
        // Real numbers go to the runtime in their C99 forms.
        {"%e", ARGS(100000.0), u"1.000000e+05"},
        {"%E", ARGS(1.5), u"1.500000E+00"},
        {"%g", ARGS(100000.0), u"100000"},
        {"%g", ARGS(1e6), u"1e+06"},
        {"%f", ARGS(inf), u"inf"},
        {"%F", ARGS(-inf), u"-INF"},
        {"%f", ARGS(nan), u"nan"},
        // The sign of a NaN is not shown: runtimes differ in whether they
        // show it, and a computed NaN often carries one.
        {"%f", ARGS(-nan), u"nan"},
        {"%+E", ARGS(-nan), u"+NAN"},
        {"%*.*f", ARGS(8, 2, 3.14159), u"    3.14"},
        {"%-8.1f|", ARGS(2.75), u"2.8     |"},
        {"%Lf", ARGS(1.5), u"1.500000"},
        {"%lf", ARGS(1.5), u"1.500000"},
        {"%+.2e", ARGS(-0.0), u"-0.00e+00"},
        {"%#.0f", ARGS(3.0), u"3."},
        {"%010.3f", ARGS(-1.5), u"-00001.500"},
        {"%-08.2f|", ARGS(1.5), u"1.50    |"},
        {"%08f", ARGS(-inf), u"    -inf"},
        {"%#.3g", ARGS(999.9), u"1.00e+03"},
        {"%#g", ARGS(2.0), u"2.00000"},
        {"%-+ 21.21g|", ARGS(1e15), u"+1000000000000000    |"},
        {"%+021.17g", ARGS(1e16), u"+00010000000000000000"},
        {"[%.600f]", ARGS(1.0), u"[]"},
        {"%.2f%%", ARGS(12.345), u"12.35%"},
    };
}

TEST(FormatEngine, DirectivesInEveryVariant) {
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        for (const FormatCase& c : formatCases()) {
            SCOPED_TRACE(c.format);
            Runner runner{variant, c.format};
            int32_t result = c.call(runner);
            // An empty wide expectation means that the common one applies. This choice must come
            // before the narrowing below: %tc from UTF-16 to single-byte first picks U+0141 and
            // then expects '?'.
            std::u16string expected = (variant.formatEncoding == 2 && !c.expectedFromWideFormat.empty())
                                          ? c.expectedFromWideFormat
                                          : c.expected;
            expected = landedIn(variant.outputEncoding, expected);
            EXPECT_EQ(runner.output, expected);
            // The result includes the terminator, so "%%" gives 1 + 1 = 2.
            EXPECT_EQ(result, static_cast<int32_t>(expected.size()) + 1);
        }
    }
}

// The count: P levels up for the position, W levels up (or the outermost
// level) for the start.
TEST(FormatEngine, CountDirectiveMeasuresLevels) {
    struct CountCase {
        const char* inner;  // the nested format, after "ab" at the outer level
        int32_t expected;
    };
    // The outer format has written "ab" when it descends, so the inner level starts at 2 and
    // stands at 4 after "cd". %0n gives 4 - 2 = 2 and %1n gives 4 - 0 = 4. %.1n takes the parent's
    // position 2 from the outermost start 0. Just two levels exist, so %5n and %.3n store -1.
    const CountCase cases[] = {
        {"cd%n", 4},     // all written so far
        {"cd%0n", 2},    // from this level's start
        {"cd%1n", 4},    // from the parent's start
        {"cd%.1n", 2},   // the parent's position when it descended
        {"cd%1.2n", 2},  // the position level is lowered to the width
        {"cd%5n", -1},   // fewer levels than asked
        {"cd%.3n", -1},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        for (const CountCase& c : cases) {
            SCOPED_TRACE(c.inner);
            Runner runner{variant, "ab%#sef"};
            // Differs from each expected value, -1 included, so a directive that stores nothing
            // cannot pass.
            int32_t count = -99;
            // The nested %n takes &count from the same argument list. The result is six characters
            // plus the terminator, as the directive itself writes nothing.
            EXPECT_EQ(runner.run(0, c.inner, &count), 7);
            EXPECT_EQ(runner.output, u"abcdef");
            EXPECT_EQ(count, c.expected);
        }
        Runner outer{variant, "xyz%n!"};
        int32_t count = -99;
        outer.run(0, &count);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(outer.output, u"xyz!");
    }
}

// A negative result means the output was cut, and its size is the full need with the terminator.
// "abc123" needs 7, so room 4 gives -7 and keeps three characters.
TEST(FormatEngine, OutputIsCutToTheRoomAndCountedInFull) {
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        Runner runner{variant, "abc%d", 4};
        EXPECT_EQ(runner.run(0, 123), -7);
        EXPECT_EQ(runner.output, u"abc");
        runner.room = 7;
        EXPECT_EQ(runner.run(0, 123), 7);
        EXPECT_EQ(runner.output, u"abc123");
        runner.room = 6;
        EXPECT_EQ(runner.run(0, 123), -7);
        EXPECT_EQ(runner.output, u"abc12");
        // Room 1 holds the terminator alone.
        runner.room = 1;
        EXPECT_EQ(runner.run(0, 123), -7);
        EXPECT_EQ(runner.output, u"");
        runner.room = 0;
        EXPECT_EQ(runner.run(0, 123), -7);
        // Padding and strings beyond the room are counted, not written.
        runner.format = "%20d|%s";
        runner.room = 4;
        // 20 for the padded number, 1 for the bar, 4 for "tail" and 1 for the terminator.
        EXPECT_EQ(runner.run(0, 1, "tail"), -(20 + 1 + 4 + 1));
        EXPECT_EQ(runner.output, u"   ");
        // A width beyond the 32-bit range saturates the count.
        runner.format = "%2147483647d%d";
        // The need is 2147483647 + 1 + 1, more than an int32_t holds. Wrapping around could make a
        // cut output look complete.
        EXPECT_EQ(runner.run(0, 1, 2), INT32_MIN);
    }
}

TEST(FormatEngine, CopyingConvertsAndStopsAtTheLength) {
    char narrow[16];
    char16_t wide[16];
    EXPECT_EQ(TLabel::formatChars(narrow, 16, u"a\u0410\u00ff%d", -1, false, nullptr), 6);
    EXPECT_STREQ(narrow, "a?\xff%d");
    EXPECT_EQ(TLabel::formatChars(wide, 16, "\xe9%%", -1, false, nullptr), 4);
    EXPECT_EQ(std::u16string(wide), u"\u00e9%%");
    EXPECT_EQ(TLabel::formatChars(narrow, 16, "abcdef", 3, false, nullptr), 4);
    EXPECT_STREQ(narrow, "abc");
    // A length of 0 means no text, unlike -1, which means up to the terminator.
    EXPECT_EQ(TLabel::formatChars(wide, 16, u"abcdef", 0, false, nullptr), 1);
    EXPECT_EQ(TLabel::formatChars(narrow, 16, static_cast<const char*>(nullptr), -1, false, nullptr), 1);
    EXPECT_STREQ(narrow, "");
    // Even an empty text needs one unit for its terminator, so room 0 counts as cut.
    EXPECT_EQ(TLabel::formatChars(narrow, 0, static_cast<const char*>(nullptr), -1, false, nullptr), -1);
    // A format length that ends inside a directive leaves what was read.
    EXPECT_EQ(TLabel::formatChars(narrow, 16, "x%5d", 3, true, nullptr), 4);
    EXPECT_STREQ(narrow, "x%5");
    // Without an argument list every argument reads as zero.
    EXPECT_EQ(TLabel::formatChars(narrow, 16, "%d[%s]", -1, true, nullptr), 4);
    EXPECT_STREQ(narrow, "0[]");
    // UTF-16 format characters above 255 land as '?' in single-byte output.
    EXPECT_EQ(TLabel::formatPrintf(narrow, 16, u"\u0410%d\u0411", 5), 4);
    EXPECT_STREQ(narrow, "?5?");
    EXPECT_EQ(TLabel::formatPrintf(wide, 16, u"\u0410%d", 5), 3);
    EXPECT_EQ(std::u16string(wide), u"\u04105");
}

// A host string is read through its interface only: it need not be a label.
class ForeignString : public TOVapi::TString {
public:
    // Keeps the pointer without copying, so the text must outlive the object.
    explicit ForeignString(const char16_t* text) : text(text) {}
    const void* data() const override { return text; }
    int32_t encoding() const override { return 2; }
    int32_t length() const override { return static_cast<int32_t>(std::u16string(text).size()); }

    // The overrides from here on are stubs, apart from wstr, which returns the text. Since cstr
    // and clone return null, a formatter that relied on them would lose the text.
    const TOVapi::TString& typeName() const override { return *this; }
    TOVapi::Param* clone() const override { return nullptr; }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream&, int32_t, int32_t) override { return -12; }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override { return out; }
    int32_t size() const override { return 0; }
    int32_t write(std::ostream&, int32_t) const override { return -13; }
    int32_t typeCode() const override { return 0; }
    int32_t compareWith(StringRef, bool, int32_t, int32_t, int32_t) const override { return 0; }
    void* release() override { return nullptr; }
    char* takeNarrow() override { return nullptr; }
    char16_t* takeWide() override { return nullptr; }
    const char* cstr(bool) override { return nullptr; }
    const char16_t* wstr(bool) override { return text; }
    char* narrowBuffer() override { return nullptr; }
    char16_t* wideBuffer() override { return nullptr; }
    char* newNarrowCopy() const override { return nullptr; }
    char16_t* newWideCopy() const override { return nullptr; }
    bool isOwned() const override { return false; }
    void setOwned(bool) override {}
    void assignRef(StringRef) override {}
    void assignFromString(TOVapi::TString*) override {}
    void viewString(const TOVapi::TString*) override {}
    void assignNarrow(const char*) override {}
    void adoptNarrow(char*) override {}
    void assignWide(const char16_t*) override {}
    void adoptWide(char16_t*) override {}
    void convert(int32_t) override {}

private:
    const char16_t* text;
};

TEST(FormatEngine, HostStringsNeedNotBeLabels) {
    ForeignString foreign(u"for\u0410");
    char16_t wide[16];
    // The cast passes the interface pointer that %Ts reads. Six units and the terminator make 7.
    EXPECT_EQ(TLabel::formatPrintf(wide, 16, "<%Ts>", static_cast<TOVapi::TString*>(&foreign)), 7);
    EXPECT_EQ(std::u16string(wide), u"<for\u0410>");
    TLabel label;
    label.format("%Ts", static_cast<TOVapi::TString*>(&foreign));
    EXPECT_EQ(strings_test::unitsOf(label), u"for\u0410");
}

}  // namespace
