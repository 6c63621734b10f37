/*
 * Checks how TokenStream reads, mostly from small byte strings set as input and in part from files
 * in a scratch directory. Tables of cases drive the parameterized tests, which cover encodings,
 * skip and read modes, escapes by version, numbers and expected words. The single tests follow
 * state that lasts between calls: position, line number, marks, an installed capture and the count
 * of reports. Many of them read one more token after a call, because what is still unread shows
 * whether a failed read consumed its token.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "CountingHooks.h"
#include "MessageRecorder.h"
#include "ScratchDir.h"
#include "TokenSupport.h"

namespace {

using tokentest::encodeAscii;
using tokentest::Probe;
using tokentest::setBytes;
using tokentest::unitsOf;
using tokentest::widen;
using TOVbase::TokenStream;
using Tokens = std::vector<std::u16string>;

// Builds the expected tokens from plain literals, widened to the 16-bit units that unitsOf
// returns.
Tokens words(std::initializer_list<const char*> list) {
    Tokens out;
    for (const char* w : list) out.push_back(widen(w));
    return out;
}

// ---------------------------------------------------------------- encodings

struct EncodingCase {
    // Serves as file name and as test name, and GoogleTest allows only letters and digits in the
    // latter.
    const char* name;
    std::string bytes;
    int32_t encoding;  // what the sniffing must find
    Tokens tokens;
};

class Encodings : public ::testing::TestWithParam<EncodingCase> {};

// The same bytes go in once from memory and once from a file, and both ways must find the same
// encoding and tokens. Tokens are one byte wide only for encoding 1; the UTF-32 forms give
// two-byte tokens as well.
TEST_P(Encodings, SniffedOnMemoryAndFileReadTheSameTokens) {
    const EncodingCase& c = GetParam();
    TokenStream memory;
    tokentest::setSniffedBytes(memory, c.bytes);
    EXPECT_EQ(memory.getInputEncoding(), c.encoding);
    EXPECT_EQ(memory.tokenCharWidth(), c.encoding == 1 ? 1 : 2);
    EXPECT_EQ(tokentest::allTokens(memory), c.tokens);

    const std::string dir = testhost::scratchDir("tokens-encodings", false);
    const std::string name = std::string(c.name) + ".txt";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // it is opened for reading.
    std::ofstream(dir + "/" + name, std::ios::binary) << c.bytes;
    TokenStream file;
    ASSERT_TRUE(file.openSource(name.c_str(), dir.c_str()));
    EXPECT_EQ(file.getInputEncoding(), c.encoding);
    EXPECT_EQ(tokentest::allTokens(file), c.tokens);
    // Only the length is compared: directory, one separator and file name.
    EXPECT_EQ(unitsOf(TLabel(file.getSourceName())).size(), dir.size() + 1 + name.size());
}

// Has a blank inside quotes, a CR LF with blanks after it, and a last token that is ended by the
// end of the data.
const std::string sample = "alpha \"be ta\"\r\n  gamma";

// The explicit lengths 8 and 7 are needed because a string built from a literal alone stops at its
// first NUL. A lone FF FE is expected as encoding 4, like the mark followed by a zero unit. In
// oddTail the seventh byte is half a unit and gives no character, and a single FE is no mark but
// the character U+00FE.
INSTANTIATE_TEST_SUITE_P(
    TokenStream, Encodings,
    ::testing::Values(EncodingCase{"single", sample, 1, words({"alpha", "be ta", "gamma"})},
                      EncodingCase{"utf16le", encodeAscii(sample, 2, true), 2, words({"alpha", "be ta", "gamma"})},
                      EncodingCase{"utf16be", encodeAscii(sample, 3, true), 3, words({"alpha", "be ta", "gamma"})},
                      EncodingCase{"utf32le", encodeAscii(sample, 4, true), 4, words({"alpha", "be ta", "gamma"})},
                      EncodingCase{"utf32be", encodeAscii(sample, 5, true), 5, words({"alpha", "be ta", "gamma"})},
                      // FF FE followed by a zero code unit is taken as UTF-32.
                      EncodingCase{"ffFeZero", std::string("\xFF\xFE\x00\x00x\x00\x00\x00", 8), 4, words({"x"})},
                      EncodingCase{"bomOnly", "\xFF\xFE", 4, Tokens{}},
                      EncodingCase{"oddTail", std::string("\xFF\xFEh\x00i\x00!", 7), 2, words({"hi"})},
                      EncodingCase{"noBom", "\xFE", 1, Tokens{u"\u00FE"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenStream, WithoutInputNothingReads) {
    TokenStream s;
    TLabel token;
    uint32_t c = 0;
    EXPECT_FALSE(s.getChar(&c));
    // c started as 0, so a failed read does write to it: all bits set stands for no character.
    EXPECT_EQ(c, 0xFFFFFFFFu);
    EXPECT_FALSE(s.getToken(&token));
    EXPECT_EQ(s.getLine(), 0);
    EXPECT_EQ(s.tokenCharWidth(), 2);
    EXPECT_FALSE(s.hasMoreInput());
    EXPECT_FALSE(s.setInputText(""));
    EXPECT_TRUE(s.setInputText(u"\u0410b c"));
    EXPECT_EQ(s.getInputEncoding(), 2);
    EXPECT_EQ(tokentest::allTokens(s), (Tokens{u"\u0410b", u"c"}));
    // Of the characters read, U+0410 has the highest code, and it needs two bytes.
    EXPECT_EQ(s.maxCharCode(), 0x410u);
    EXPECT_EQ(s.maxCharBytes(), 2);
}

TEST(TokenStream, MissingSourceFailsWithReportAndNoInput) {
    TokenStream s;
    const std::string dir = testhost::scratchDir("tokens-missing", true);
    EXPECT_FALSE(s.openSource("absent.txt", dir.c_str()));
    EXPECT_EQ(s.getCount(3), 1u);
    EXPECT_EQ(s.getLine(), 0);
    EXPECT_FALSE(s.openSource("", ""));
    // A directory is no source either, on every system.
    std::filesystem::create_directory(dir + "/folder");
    EXPECT_FALSE(s.openSource("folder", dir.c_str()));
    // Still 1 after three failed opens, so the count is no running total of them.
    EXPECT_EQ(s.getCount(3), 1u);
    EXPECT_EQ(s.getLine(), 0);
}

// ---------------------------------------------------------------- modes

struct ModeCase {
    const char* text;
    // skipMode tells what is passed over before a token, readMode where the token ends.
    int32_t skipMode, readMode;
    Tokens tokens;
};

class Modes : public ::testing::TestWithParam<ModeCase> {};

// Encodings 1, 2 and 5 stand for characters of one, two and four bytes; the modes must cut the
// text alike in each.
TEST_P(Modes, CutTheTextAsTheModesSay) {
    const ModeCase& c = GetParam();
    for (int32_t encoding : {1, 2, 5}) {
        TokenStream s;
        setBytes(s, encodeAscii(c.text, encoding, false), encoding);
        EXPECT_EQ(tokentest::allTokens(s, c.skipMode, c.readMode), c.tokens) << c.text << " encoding " << encoding;
    }
}

// With read mode 2 a token runs on over blanks to the line end, while mode 3 stops at blanks but
// lets '#' and LF into the token. In x"y"z the quotes alone part three tokens. The unlisted mode 9
// cuts its text as mode 2 would.
INSTANTIATE_TEST_SUITE_P(TokenStream, Modes,
                         ::testing::Values(ModeCase{"word1 word2", 1, 1, words({"word1", "word2"})},
                                           ModeCase{"word1 word2", 1, 2, words({"word1 word2"})},
                                           ModeCase{"a b\tc\r\nd#x\ne", 1, 1, words({"a", "b", "c", "d", "e"})},
                                           ModeCase{"a b\nc d", 2, 2, words({"a b", "c d"})},
                                           ModeCase{"a#b\nc\td e", 3, 3, words({"a#b\nc", "d", "e"})},
                                           ModeCase{"x\"y\"z", 1, 1, words({"x", "y", "z"})},
                                           ModeCase{"a b\n c", 9, 9, words({"a b", " c"})}));

TEST(TokenStream, RestOfLineAfterKeyStopsBeforeTheComment) {
    TokenStream s;
    setBytes(s, "key   value # note\nnext", 1);
    TLabel token;
    ASSERT_TRUE(s.getToken(&token));
    // Skip mode 3 passes the blanks after the key, and read mode 2 runs up to the '#'. The blank
    // before the comment therefore stays in the value, and the next plain read skips the comment
    // and the line end.
    ASSERT_TRUE(s.getToken(&token, 3, 2));
    EXPECT_EQ(unitsOf(token), u"value ");
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"next");
}

struct SkipCase {
    const char* text;
    int32_t mode;
    // False when the data ends during the skip, as with blanks only or a block comment that is not
    // closed.
    bool result;
    const char* captured;
    char next;  // the character after the skip, 0 for none
};

class Skips : public ::testing::TestWithParam<SkipCase> {};

TEST_P(Skips, StopWhereTheSkipModeSaysAndCaptureWhatTheySkip) {
    const SkipCase& c = GetParam();
    TokenStream s;
    setBytes(s, c.text, 1);
    // The label starts with text in it, so the test also shows that a capture replaces the old
    // content and does not append to it.
    TLabel captured("old text");
    EXPECT_EQ(s.skipSeparators(c.mode, &captured), c.result) << c.text;
    EXPECT_EQ(unitsOf(captured), widen(c.captured)) << c.text;
    uint32_t ch = 0;
    if (c.next) {
        ASSERT_TRUE(s.getChar(&ch));
        EXPECT_EQ(ch, static_cast<uint32_t>(c.next)) << c.text;
    } else {
        EXPECT_FALSE(s.getChar(&ch));
    }
}

// Mode 1 passes blanks, line ends and comments together. Mode 3 stops before a line end or a '#'.
// Mode 4 takes a line end or a comment and stops right behind it, as the blank left after the
// block comment shows.
INSTANTIATE_TEST_SUITE_P(TokenStream, Skips,
                         ::testing::Values(SkipCase{" \t\r\n#c\nx", 1, true, " \t\r\n#c\n", 'x'},
                                           SkipCase{"\n  x", 2, true, "\n", ' '},
                                           SkipCase{"  \nx", 3, true, "  ", '\n'}, SkipCase{"  #c", 3, true, "  ", '#'},
                                           SkipCase{"\r\nx", 4, true, "\r\n", 'x'},
                                           SkipCase{"#c\nx", 4, true, "#c\n", 'x'},
                                           SkipCase{"#< a\nb ># x", 4, true, "#< a\nb >#", ' '},
                                           SkipCase{"   ", 1, false, "   ", 0}, SkipCase{"#<", 1, false, "#<", 0}));

TEST(TokenStream, SkippingIntoAnOuterCaptureKeepsItGrowing) {
    Probe s;
    setBytes(s, "ab  cd", 1);
    TLabel outer;
    // skipSeparators captures into inner while outer is installed. The two blanks must reach both
    // labels, or outer would end up as "abcd".
    s.installCapture(&outer, 0);
    TLabel token, inner;
    ASSERT_TRUE(s.getToken(&token));
    ASSERT_TRUE(s.skipSeparators(1, &inner));
    EXPECT_EQ(unitsOf(inner), u"  ");
    ASSERT_TRUE(s.getToken(&token));
    // outer is destroyed before s, as locals go in reverse order, so the stream must not keep
    // pointing at it.
    s.installCapture(nullptr, 0);
    EXPECT_EQ(unitsOf(outer), u"ab  cd");
}

// ---------------------------------------------------------------- versions and escapes

struct EscapeCase {
    int32_t version;
    std::string text;
    bool ok;
    std::u16string token;
    // Number of reports expected after the one read; a failing read does not always make one.
    uint32_t errors;
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, ReadAsTheVersionSays) {
    const EscapeCase& c = GetParam();
    // One encoding for each character width, with both byte orders among them.
    for (int32_t encoding : {1, 3, 4}) {
        TokenStream s;
        setBytes(s, encodeAscii(c.text, encoding, false), encoding, c.version);
        TLabel token;
        EXPECT_EQ(s.getToken(&token), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(unitsOf(token), c.token) << c.text;
        }
        EXPECT_EQ(s.getCount(3), c.errors) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TokenStream, Escapes,
    ::testing::Values(EscapeCase{1, "a\\tb", true, u"a\\tb", 0}, EscapeCase{2, "a\\tb", true, u"a\tb", 0},
                      EscapeCase{2, "\"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\\ \"", true, u"\a\b\f\n\r\t\v\\\" ", 0},
                      EscapeCase{2, "\\x41\\", true, u"A", 0}, EscapeCase{2, "\\0101\\", true, u"A", 0},
                      EscapeCase{2, "\\101\\", true, u"\u0001", 0}, EscapeCase{2, "\\09\\", true, u"\u0009", 0},
                      EscapeCase{2, "\"\\x4G\"", false, u"", 1}, EscapeCase{2, "\"\\0a\\\"", false, u"", 1},
                      EscapeCase{2, "\"\\x41", false, u"", 1}, EscapeCase{2, "\"\\", false, u"", 0},
                      EscapeCase{2, "\"a\\#note\nb\"", true, u"ab", 0}, EscapeCase{2, "a\\#b", true, u"a#b", 0},
                      EscapeCase{1000, "a#b", true, u"a#b", 0}, EscapeCase{2000, "a\\tb#c", true, u"a\\tb", 0},
                      EscapeCase{3000, "\"\" x", true, u"", 0}, EscapeCase{3000, "\"\"", true, u"", 0},
                      EscapeCase{3000, "\"\"a\\t\"b\"\"", false, u"", 1},
                      EscapeCase{3000, "\"\"abc\"\"", true, u"abc", 0},
                      EscapeCase{3000, "\"\"a\nb\"\" c", true, u"a\nb", 0},
                      EscapeCase{1, "\"a\r\nb\"", true, u"a\nb", 0}, EscapeCase{2, "\"a\\\r\nb\"", true, u"a\nb", 0},
                      EscapeCase{1, "e\"abc\"", true, u"abc", 0}, EscapeCase{1, "n\"x y\"", true, u"x y", 0},
                      EscapeCase{1, "e", true, u"e", 0}, EscapeCase{1, "elf", true, u"elf", 0},
                      EscapeCase{1, "\"", false, u"", 1}, EscapeCase{1, "\"abc", false, u"", 0}));

TEST(TokenStream, VersionAcceptsOnlyItsValues) {
    TokenStream s;
    // The list ends with 1 on purpose for the loop below, which expects version 1 after each value
    // that is not accepted.
    for (int32_t v : {2, 1000, 2000, 3000, 1}) {
        s.setVersion(v);
        EXPECT_EQ(s.getVersion(), v);
    }
    for (int32_t v : {0, 3, -1, 999}) {
        s.setVersion(v);
        EXPECT_EQ(s.getVersion(), 1);
    }
}

TEST(TokenStream, LongEscapeCodeWrapsWithoutOverflow) {
    TokenStream s;
    setBytes(s, "\"\\x123456789ABCDEF\\\" \"\\077777777777777\\\"", 1, 2);
    TLabel token;
    token.toWide();
    ASSERT_TRUE(s.readToken(1, &token, nullptr, false, TLabelArg()));
    // Fifteen hex digits do not fit, so only the last eight remain: 0x89ABCDEF. No 16-bit unit
    // holds that code, and the token gets '?' in its place. The octal sevens in the second string
    // fill all 32 bits.
    EXPECT_EQ(s.maxCharCode(), 0x89ABCDEFu);
    EXPECT_EQ(unitsOf(token), u"?");
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(s.maxCharCode(), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- typed reads

struct IntCase {
    const char* text;
    // Tells whether the 64-bit read succeeds; the outcome of the 32-bit read is derived from it
    // and the value.
    bool ok;
    int64_t value;
};

class Integers : public ::testing::TestWithParam<IntCase> {};

TEST_P(Integers, ReadOnlyWhatFitsAndRestoreWithoutReport) {
    const IntCase& c = GetParam();
    const std::string text = std::string(c.text) + " next";
    // 2147483648 is fine for getInt64 but one too large for getInt, so the two reads of the same
    // text may differ.
    const bool fits32 = c.ok && c.value >= INT32_MIN && c.value <= INT32_MAX;
    for (bool report : {false, true}) {
        TokenStream s;
        setBytes(s, text, 1);
        // Starting from 99 shows that a failed read sets the value to 0 and does not leave it
        // alone.
        int32_t value = 99;
        EXPECT_EQ(s.getInt(&value, report), fits32) << c.text;
        EXPECT_EQ(value, fits32 ? c.value : 0) << c.text;
        EXPECT_EQ(s.getCount(3), !fits32 && report ? 1u : 0u) << c.text;
        TLabel token;
        ASSERT_TRUE(s.getToken(&token));
        // A failed read without report leaves the token to be read again.
        EXPECT_EQ(unitsOf(token), widen(!fits32 && !report ? c.text : "next")) << c.text;

        setBytes(s, text, 1);
        int64_t wide = 99;
        EXPECT_EQ(s.getInt64(&wide, report), c.ok) << c.text;
        EXPECT_EQ(wide, c.ok ? c.value : 0) << c.text;
    }
}

// An empty quoted string reads as 0, and a blank before the digits is accepted inside quotes.
// Anything left over after the digits makes the read fail, so 12abc is not 12 and 0x10 is not 0.
INSTANTIATE_TEST_SUITE_P(
    TokenStream, Integers,
    ::testing::Values(IntCase{"2147483647", true, 2147483647}, IntCase{"-2147483647", true, -2147483647},
                      IntCase{"-2147483648", true, -2147483648LL}, IntCase{"2147483648", true, 2147483648LL},
                      IntCase{"-2147483649", true, -2147483649LL}, IntCase{"4294967295", true, 4294967295LL},
                      IntCase{"+7", true, 7}, IntCase{"\"\"", true, 0}, IntCase{"\" 12\"", true, 12},
                      IntCase{"9223372036854775807", true, INT64_MAX}, IntCase{"-9223372036854775808", true, INT64_MIN},
                      IntCase{"9223372036854775808", false, 0}, IntCase{"12abc", false, 0}, IntCase{"0x10", false, 0},
                      IntCase{"1.5", false, 0}, IntCase{"--1", false, 0}, IntCase{"-", false, 0},
                      IntCase{"123456789012345678901234567890123456789012345678901234567890123456", false, 0}));

struct RealCase {
    const char* text;
    bool ok;
    double value;
};

class Reals : public ::testing::TestWithParam<RealCase> {};

TEST_P(Reals, ReadInTheLibrarysOwnSyntax) {
    const RealCase& c = GetParam();
    for (int32_t encoding : {1, 2}) {
        TokenStream s;
        setBytes(s, encodeAscii(std::string(c.text) + " next", encoding, false), encoding);
        double value = 99;
        EXPECT_EQ(s.getReal(&value, false), c.ok) << c.text;
        // NaN is unequal to itself, so both the case and the result are recognized by that
        // comparison.
        if (c.ok && c.value != c.value)
            EXPECT_NE(value, value) << c.text;
        else
            EXPECT_EQ(value, c.ok ? c.value : 0) << c.text;
        TLabel token;
        ASSERT_TRUE(s.getToken(&token));
        EXPECT_EQ(unitsOf(token), widen(c.ok ? "next" : c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(TokenStream, Reals,
                         ::testing::Values(RealCase{"1.5", true, 1.5}, RealCase{"-2e3", true, -2000},
                                           RealCase{"0.1", true, 0.1},
                                           RealCase{"2.2250738585072014e-308", true, 2.2250738585072014e-308},
                                           RealCase{"inf", true, HUGE_VAL}, RealCase{"-inf", true, -HUGE_VAL},
                                           RealCase{"nan", true, NAN}, RealCase{"1e400", true, HUGE_VAL},
                                           RealCase{"0x1.8p1", true, 3}, RealCase{"1,5", false, 0},
                                           RealCase{"abc", false, 0}, RealCase{"1.5e", false, 0},
                                           RealCase{"0.30000000000000004", true, 0.30000000000000004}));

TEST(TokenStream, NumberTooLongForItsRoomIsNamedByItsStart) {
    testhost::MessageRecorder recorder;
    const std::string digits(70, '7');
    TokenStream s;
    setBytes(s, digits, 1);
    int32_t value = 1;
    EXPECT_FALSE(s.getInt(&value, true));
    EXPECT_EQ(value, 0);
    ASSERT_EQ(recorder.messages.size(), 1u);
    const std::string& text = recorder.messages[0].text;
    // The tail is 31 characters of wording, 63 digits and two line ends, 96 in all. Of the 70
    // digits only the first 63 are named, and what the message begins with is not checked.
    EXPECT_EQ(text.substr(text.size() - 96), "Expected an integer, but got:  " + digits.substr(0, 63) + "\n\n");
}

TEST(TokenStream, FailedNumberWithReportIsConsumedAndNamed) {
    TokenStream s;
    setBytes(s, "12abc next", 1);
    double real = 1;
    // With report on, the bad token is consumed and the next read goes on behind it; with report
    // off it would stay to be read again.
    EXPECT_FALSE(s.getReal(&real, true));
    EXPECT_EQ(s.getCount(3), 1u);
    TLabel token;
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"next");
    int32_t value = 1;
    EXPECT_FALSE(s.getInt(&value, true));  // the end of the data: nothing to name
    EXPECT_EQ(s.getCount(3), 1u);
}

struct ExpectCase {
    const char* word;
    const char* text;
    bool ok;
};

class Expects : public ::testing::TestWithParam<ExpectCase> {};

// A failed expect leaves its token unread whether it reports or not, unlike the number reads,
// which consume it when they report.
TEST_P(Expects, MatchWholeWordsAndNeverConsumeAFailure) {
    const ExpectCase& c = GetParam();
    for (bool report : {false, true}) {
        TokenStream s;
        setBytes(s, c.text, 1);
        EXPECT_EQ(s.expect(c.word, report), c.ok) << c.text;
        // An empty word fails too, but without a report.
        EXPECT_EQ(s.getCount(3), !c.ok && report && *c.word ? 1u : 0u);
        TLabel token;
        const bool more = s.getToken(&token);
        if (!c.ok) {
            ASSERT_TRUE(more);
            // The failing texts have no leading blanks, so the token read next must be the very
            // beginning of the text.
            EXPECT_EQ(unitsOf(token), widen(c.text).substr(0, unitsOf(token).size()));
        }
        EXPECT_EQ(s.markCount(), 0);
    }
}

// A quoted token matches like a bare one. A longer or shorter word does not match, nor does one
// that differs in case.
INSTANTIATE_TEST_SUITE_P(TokenStream, Expects,
                         ::testing::Values(ExpectCase{"planar", "planar x", true},
                                           ExpectCase{"planar", "  \"planar\"", true},
                                           ExpectCase{"planar", "plan x", false},
                                           ExpectCase{"planar", "planarity", false},
                                           ExpectCase{"planar", "Planar", false}, ExpectCase{"", "x", false}));

TEST(TokenStream, QuotedStringOnlyTakesQuotedTokens) {
    TokenStream s;
    setBytes(s, "\"one\" two \"", 1);
    TLabel out;
    ASSERT_TRUE(s.getQuotedString(&out, true));
    EXPECT_EQ(unitsOf(out), u"one");
    EXPECT_FALSE(s.getQuotedString(&out, false));
    EXPECT_EQ(s.getCount(3), 0u);
    // Even with a report the bare word stays unread, as the getToken below shows; only the output
    // label is emptied.
    EXPECT_FALSE(s.getQuotedString(&out, true));
    EXPECT_EQ(s.getCount(3), 1u);
    EXPECT_EQ(unitsOf(out), u"");
    ASSERT_TRUE(s.getToken(&out));
    EXPECT_EQ(unitsOf(out), u"two");
    // The unterminated string is reported once, and the naming read adds nothing.
    EXPECT_FALSE(s.getQuotedString(&out, true));
    EXPECT_EQ(s.getCount(3), 3u);
    EXPECT_FALSE(s.getQuotedString(&out, true));
}

// ---------------------------------------------------------------- blocks, marks and lines

class Blocks : public ::testing::TestWithParam<int32_t> {};

TEST_P(Blocks, TokensAcrossBlocksMarksIntoEarlierBlocksAndLines) {
    const int32_t encoding = GetParam();
    // The second token straddles the end of the first block in every width.
    const int32_t width = encoding == 1 ? 1 : encoding <= 3 ? 2 : 4;
    // Places the 's' and 't' of "straddle" in the first 1024 bytes and the rest behind them. For
    // one-byte characters that is 1021 letters and a blank, so 's' is at 1022 and 'r' at 1024; for
    // four-byte ones 253 letters, with 'r' at 256.
    const int32_t before = 1024 / width - 3;
    std::string text(static_cast<size_t>(before), 'a');
    text += " straddle\n";
    for (int i = 0; i < 300; ++i) text += "line" + std::to_string(i) + "\n";
    Probe s;
    setBytes(s, encodeAscii(text, encoding, false), encoding);
    TLabel token;
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token).size(), static_cast<size_t>(before));
    ASSERT_TRUE(s.pushMark());
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"straddle");
    EXPECT_EQ(s.getLine(), 1);
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"line249");
    EXPECT_EQ(s.getLine(), 251);
    s.unget(7);  // "line249" back: the LF before it stays read
    EXPECT_EQ(s.getLine(), 251);
    s.unget(1);
    EXPECT_EQ(s.getLine(), 250);
    // A negative count moves forward, here over the LF and the 'l', which counts the line again.
    s.unget(-2);
    EXPECT_EQ(s.getLine(), 251);
    // Returning to the mark also removes it and restores the line number, though many blocks have
    // been read since.
    s.resetToMark();
    EXPECT_EQ(s.markCount(), 0);
    EXPECT_EQ(s.getLine(), 1);
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"straddle");
    // Far before the data and back: lines never count what is not there.
    s.unget(1 << 30);
    EXPECT_EQ(s.getLine(), 1);
    uint32_t c;
    EXPECT_FALSE(s.getChar(&c));
    // The position is not clamped at the start of the data, so the same distance forward leads
    // exactly to the LF behind "straddle".
    s.unget(-(1 << 30));
    EXPECT_EQ(s.getLine(), 1);
    ASSERT_TRUE(s.getChar(&c));
    EXPECT_EQ(c, static_cast<uint32_t>('\n'));
    EXPECT_EQ(s.getLine(), 2);
    s.unget(-(1 << 30));
    EXPECT_FALSE(s.hasMoreInput());
    EXPECT_EQ(s.getLine(), 302);
}

INSTANTIATE_TEST_SUITE_P(TokenStream, Blocks, ::testing::Values(1, 2, 3, 4, 5));

TEST(TokenStream, TokenLongerThanTheLabelIsReadWholeAndOnce) {
    std::string text = "short " + std::string(5000, 'x') + " \"" + std::string(3000, 'q') + "\" end";
    TokenStream s;
    setBytes(s, text, 1);
    TLabel token;
    // Room for a few characters only, so the label has to grow while tokens longer than a
    // 1024-byte block are read into it.
    token.reserve(4, 1, false);
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"short");
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token).size(), 5000u);
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), std::u16string(3000, u'q'));
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"end");
}

TEST(TokenStream, ReadTokenIntoABorrowedLabelGrowsAnOwnedCopy) {
    TokenStream s;
    setBytes(s, "abcdef", 1);
    char fixed[3] = "zz";
    TLabel view;
    // The label only borrows this three-byte array. The read must move to storage of its own, and
    // the unchanged "zz" shows that nothing was written here. The length 7 is six characters and
    // the terminator.
    view.refer(fixed);
    int32_t length = 0;
    ASSERT_TRUE(s.readToken(1, &view, &length, false, TLabelArg()));
    EXPECT_EQ(length, 7);
    EXPECT_EQ(unitsOf(view), u"abcdef");
    EXPECT_STREQ(fixed, "zz");
}

TEST(TokenStream, UngetShortensTheCaptureByAtMostItsLength) {
    Probe s;
    setBytes(s, "abcdef", 1);
    TLabel capture;
    s.installCapture(&capture, 0);
    uint32_t c;
    ASSERT_TRUE(s.getChar(&c));
    ASSERT_TRUE(s.getChar(&c));
    EXPECT_EQ(unitsOf(capture), u"ab");
    // Moving forward never lengthens the capture; moving back shortens it
    // by at most what it holds.
    s.unget(-3);
    EXPECT_EQ(s.captureLength(), 2u);
    EXPECT_EQ(unitsOf(capture), u"ab");
    // Goes from position 5 back to 0 while the capture holds two characters, so its length must
    // stop at 0 and not wrap around.
    s.unget(5);
    EXPECT_EQ(s.captureLength(), 0u);
    EXPECT_EQ(unitsOf(capture), u"");
    ASSERT_TRUE(s.getChar(&c));
    EXPECT_EQ(c, static_cast<uint32_t>('a'));
    EXPECT_EQ(unitsOf(capture), u"a");
    s.installCapture(nullptr, 0);
}

TEST(TokenStream, MarksAreReleasedAndBalanced) {
    testhost::CountingHooks hooks;
    // Taken before the stream exists and compared after its block has ended, so every allocation
    // the stream and its marks made must be gone by then.
    const int64_t before = hooks.live();
    {
        TokenStream s;
        setBytes(s, "a b c", 1);
        TLabel token;
        ASSERT_TRUE(s.pushMark());
        ASSERT_TRUE(s.pushMark());
        ASSERT_TRUE(s.getToken(&token));
        // Removes the upper mark only; the lower one still leads back to the start, where "a" is
        // read again.
        s.dropMark();
        EXPECT_EQ(s.markCount(), 1);
        s.resetToMark();
        s.resetToMark();  // an empty stack changes nothing
        ASSERT_TRUE(s.getToken(&token));
        EXPECT_EQ(unitsOf(token), u"a");
        ASSERT_TRUE(s.pushMark());
        // A new input drops the marks.
        setBytes(s, "x", 1);
        EXPECT_EQ(s.markCount(), 0);
        // Left on the stack on purpose, so that destroying the stream has a mark to release.
        ASSERT_TRUE(s.pushMark());
    }
    EXPECT_EQ(hooks.live(), before);
}

// The read functions of an istream catch what the buffer throws and set badbit, and by default
// they do not throw it on. The stream must then look empty. The buffer is declared before s
// because s holds the istream that points to it until it is destroyed.
TEST(TokenStream, FailingInputReadsAsNoData) {
    struct Failing : std::streambuf {
        int_type underflow() override { throw 1; }
    } buffer;
    auto* in = new std::istream(&buffer);
    TokenStream s;
    s.setInput(in, true, 1, 1);
    TLabel token;
    EXPECT_FALSE(s.getToken(&token));
    EXPECT_FALSE(s.hasMoreInput());
}

}  // namespace

namespace {

TEST(TokenStream, DumpTokensPrintsEveryTokenOfTheFile) {
    const std::string dir = testhost::scratchDir("tokens-dump", true);
    std::ofstream(dir + "/dump.txt", std::ios::binary) << "one \"two three\" # note\nfour";
    ::testing::internal::CaptureStdout();
    TokenStream::dumpTokens((dir + "/dump.txt").c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TOKEN:  -|one|-\nTOKEN:  -|two three|-\nTOKEN:  -|four|-\n");
}

}  // namespace
