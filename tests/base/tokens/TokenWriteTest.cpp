/*
 * Checks what a token stream writes: the bytes of a destination file in each output encoding, the
 * answers when a destination cannot be opened or its stream fails, and the copy of the input made
 * while tokens are read. Output errors show in the return values, also in that of the setOutput
 * call that replaces a failed output. The copy-through test compares the output position after
 * each step with the input position it must mirror.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "BrokenBuffer.h"
#include "ScratchDir.h"
#include "TokenSupport.h"

namespace {

using tokentest::setBytes;
using TOVbase::TokenStream;

struct DestinationCase {
    int32_t encoding;
    std::string bytes;  // of the file after "A", U+00E9, U+0416, U+1F600 (as UTF-32) and U+FFFF
};

class Destinations : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(Destinations, BeginWithTheirMarkAndEncodeEachCharacter) {
    const DestinationCase& c = GetParam();
    const std::string dir = testhost::scratchDir("tokens-destinations", false);
    const std::string name = "out" + std::to_string(c.encoding) + ".txt";
    TokenStream s;
    ASSERT_TRUE(s.openDestination(name.c_str(), dir.c_str(), c.encoding));
    // The full name is the directory, a backslash and the file name; the directory is given back
    // with its closing backslash.
    EXPECT_EQ(tokentest::unitsOf(TLabel(s.getDestinationName())), tokentest::widen(dir + "\\" + name));
    EXPECT_EQ(tokentest::unitsOf(TLabel(s.getDestinationDir())), tokentest::widen(dir + "\\"));
    EXPECT_TRUE(s.putString("A"));
    EXPECT_TRUE(s.putString(u"\u00E9\u0416"));
    EXPECT_TRUE(s.putChar(0x1F600));
    EXPECT_TRUE(s.putChar(0xFFFF));
    // Taking the output away finishes the file, so that its bytes can be read back on the next
    // line; the answer also covers errors of the writing.
    EXPECT_TRUE(s.setOutput(nullptr, false, 1));
    EXPECT_EQ(testhost::readWholeFile(dir + "/" + name), c.bytes);
}

// Encodings 0 and 2 give the same bytes, with a mark of two bytes: 2 + 5 characters of 2 bytes
// make 12. Encodings 1, 4 and 5 write no mark, so UTF-32 takes 5 times 4, or 20. What an encoding
// cannot hold becomes a question mark: three characters in encoding 1, and U+1F600 and U+FFFF in
// UTF-16. The explicit lengths keep the zero bytes in the strings.
INSTANTIATE_TEST_SUITE_P(
    TokenStream, Destinations,
    ::testing::Values(DestinationCase{1, "A\xE9???"},
                      DestinationCase{0, std::string("\xFF\xFE"
                                                     "A\0\xE9\0\x16\x04?\0?\0",
                                                     12)},
                      DestinationCase{2, std::string("\xFF\xFE"
                                                     "A\0\xE9\0\x16\x04?\0?\0",
                                                     12)},
                      DestinationCase{3, std::string("\xFE\xFF\0A\0\xE9\x04\x16\0?\0?", 12)},
                      DestinationCase{4, std::string("A\0\0\0\xE9\0\0\0\x16\x04\0\0\0\xF6\x01\0\xFF\xFF\0\0", 20)},
                      DestinationCase{5, std::string("\0\0\0A\0\0\0\xE9\0\0\x04\x16\0\x01\xF6\0\0\0\xFF\xFF", 20)}));

TEST(TokenStream, DestinationThatCannotOpenLeavesNoOutput) {
    const std::string dir = testhost::freshScratchDir("tokens-nodest");
    TokenStream s;
    EXPECT_FALSE(s.openDestination("x.txt", (dir + "/missing").c_str(), 2));
    // The failed opening files one report of its own, besides answering false.
    EXPECT_EQ(s.getCount(3), 1u);
    EXPECT_FALSE(s.putChar('a'));
    EXPECT_FALSE(s.putString("a"));
    EXPECT_FALSE(s.flushOutput());
    EXPECT_FALSE(s.openDestination("", "", 2));
}

TEST(TokenStream, UnknownOutputEncodingWritesNothing) {
    std::ostringstream out;
    TokenStream s;
    s.setOutput(&out, false, 9);
    // An encoding without a writer is no output error: the call succeeds and the stream stays
    // empty.
    EXPECT_TRUE(s.putChar('a'));
    EXPECT_EQ(out.str(), "");
}

// A full disk or a broken pipe must be visible to the writer: the key/value
// rewrite relies on it not to replace a good file with a cut one.
TEST(TokenStream, WritingIntoAFailedStreamAnswersFalse) {
    testhost::BrokenBuffer broken;
    std::ostream out(&broken);
    TokenStream s;
    // The answer concerns the output being replaced, of which there is none yet, so the broken
    // stream shows only at the first character.
    EXPECT_TRUE(s.setOutput(&out, false, 2));
    EXPECT_FALSE(s.putChar('a'));
    EXPECT_FALSE(s.putChar('b'));
    EXPECT_FALSE(s.putString("abc"));
    EXPECT_FALSE(s.flushOutput());
    EXPECT_FALSE(s.setOutput(nullptr, false, 1));

    // A flush that fails at the end is seen too.
    struct FailingFlush : std::stringbuf {
        // The buffer accepts the characters, so putString succeeds; a sync of -1 makes the flush
        // set the stream's bad bit, which only the closing setOutput can see.
        int sync() override { return -1; }
    } flushing;
    std::ostream late(&flushing);
    EXPECT_TRUE(s.setOutput(&late, false, 1));
    EXPECT_TRUE(s.putString("fine"));
    EXPECT_FALSE(s.setOutput(nullptr, false, 1));
}

TEST(TokenStream, CopyThroughFollowsUngetAndMarks) {
    for (int32_t outputEncoding : {1, 2}) {
        std::stringstream out;
        TokenStream s;
        const std::string text = "abc 12x def\n\"g h\"";
        setBytes(s, text, 1);
        s.setOutput(&out, false, outputEncoding);
        s.setCopyThrough(true);
        EXPECT_TRUE(s.getCopyThrough());
        // One byte a character in encoding 1 and two in encoding 2, which is also the number of
        // the encoding; setOutput writes no mark, so positions count from 0.
        const std::streamoff width = outputEncoding;
        TLabel token;
        ASSERT_TRUE(s.getToken(&token));
        EXPECT_EQ(out.tellp(), 3 * width);  // the blank after the token was put back
        int32_t value = 0;
        EXPECT_FALSE(s.getInt(&value, false));
        // getInt passes the blank and then fails on 12x; it returns to the start of the number but
        // keeps the blank, which gives 3 + 1 characters.
        EXPECT_EQ(out.tellp(), 4 * width);  // back before the failed number
        ASSERT_TRUE(s.pushMark());
        ASSERT_TRUE(s.getToken(&token));
        ASSERT_TRUE(s.getToken(&token));
        s.resetToMark();
        EXPECT_EQ(out.tellp(), 4 * width);
        // Ungetting moves the output back with the input, from 4 to 2, and a negative count moves
        // both forward again.
        s.unget(2);
        EXPECT_EQ(out.tellp(), 2 * width);
        s.unget(-2);
        EXPECT_EQ(out.tellp(), 4 * width);
        while (s.getToken(&token)) {
        }
        std::string expected = tokentest::encodeAscii(text, outputEncoding, false);
        // The separators and the quotes are copied too, and the stretches read twice appear once,
        // since the second pass wrote over the first.
        EXPECT_EQ(out.str(), expected);
        // The context of a report reads without writing.
        s.unget(3);
        const std::streamoff before = out.tellp();
        TLabel context;
        s.getContext(&context, 512);
        EXPECT_EQ(out.tellp(), before);
    }
}

}  // namespace
