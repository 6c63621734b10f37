/*
 * Reads a known number of tokens or characters, files a report, and compares the delivered text
 * exactly with the place and context that the reading point calls for. A report goes to the error
 * log when one is set and could be opened, and otherwise to the hook that MessageRecorder listens
 * on. Two parameter tables drive the layout in a log file and the cutting of the context. Single
 * tests cover the counters, switching reports off, forwarding between streams and logs owned by
 * the caller.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "MessageRecorder.h"
#include "ScratchDir.h"
#include "TokenSupport.h"

namespace {

using tokentest::setBytes;
using tokentest::unitsOf;
using tokentest::widen;
using TOVbase::TokenStream;

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "l" + std::to_string(i) + "\n";
    return text;
}

// An ASSERT inside a helper leaves only the helper, so after a failed read the calling test still
// goes on to its own checks.
void readTokens(TokenStream& s, int count) {
    TLabel token;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(s.getToken(&token));
}

struct LayoutCase {
    const char* name;
    int tokensRead;        // before the report
    const char* expected;  // after "File:  " path
};

class ReportLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ReportLayout, InTheErrorLogNamesFileLineAndContext) {
    const LayoutCase& c = GetParam();
    const std::string dir = testhost::freshScratchDir(std::string("tokens-report-") + c.name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before openSource opens it.
    std::ofstream(dir + "/a.txt", std::ios::binary) << numberedLines(20);
    TokenStream s;
    ASSERT_TRUE(s.openSource("a.txt", dir.c_str()));
    readTokens(s, c.tokensRead);
    s.setErrorLogName((dir + "/errors.log").c_str());
    s.report(3, "boom %d", 5);
    s.report(7, "again");
    // The stream joins directory and name with a backslash, so the reported path differs from the
    // one that created the file.
    const std::string path = dir + "\\a.txt";
    EXPECT_EQ(testhost::readWholeFile(dir + "/errors.log"),
              "\nFile:  " + path + c.expected + "boom 5\n\n" + "\nFile:  " + path + c.expected + "again\n\n");
    // Both reports reach the log, yet only the one filed under 3 is counted; 7 stays at zero.
    EXPECT_EQ(s.getCount(3), 1u);
    EXPECT_EQ(s.getCount(7), 0u);
}

INSTANTIATE_TEST_SUITE_P(TokenStream, ReportLayout,
                         ::testing::Values(LayoutCase{"middle", 12, ":  12\nNear:\nl11\nl12\nl13\n"},
                                           LayoutCase{"startOfData", 0, ":  1\nNear:\nl1\nl2\nl3\n"},
                                           LayoutCase{"firstLine", 1, ":  1\nNear:\nl1\nl2\nl3\n"},
                                           LayoutCase{"secondLine", 2, ":  2\nNear:\nl1\nl2\nl3\n"},
                                           LayoutCase{"atTheEnd", 20, ":  20\nNear:\nl19\nl20\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TokenStream, ReportWithoutFileOrInputIsTheMessageAlone) {
    testhost::MessageRecorder recorder;
    TokenStream s;
    s.report(3, "boom");
    setBytes(s, "one two\nthree", 1);
    readTokens(s, 2);
    s.report(2, "careful %s", "here");
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[0].text, "boom\n\n");
    EXPECT_EQ(recorder.messages[0].level, 7);
    EXPECT_EQ(recorder.messages[0].module, "TOVbase");
    EXPECT_FALSE(recorder.messages[0].formatted);
    // Data without a file name is headed by the line alone. The context closes with a line feed,
    // and since the data ends without one, the last letter of "three" gives way to it.
    EXPECT_EQ(recorder.messages[1].text, "Line:  1\nNear:\none two\nthre\ncareful here\n\n");
    EXPECT_EQ(s.getCount(2), 1u);
    EXPECT_EQ(s.getCount(3), 0u);  // the new input reset the counters
}

TEST(TokenStream, OutsideTextInTheContextIsNeverAFormat) {
    testhost::MessageRecorder recorder;
    TokenStream s;
    setBytes(s, "100%s %n done", 1);
    readTokens(s, 1);
    // The context now holds %s and %n from the data; taken as a format, it would make the
    // formatter fetch arguments nobody passed.
    s.report(3, "bad");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, "Line:  1\nNear:\n100%s %n don\nbad\n\n");
}

TEST(TokenStream, ReportingOffChangesNothing) {
    testhost::MessageRecorder recorder;
    TokenStream s;
    setBytes(s, "x", 1);
    // setReporting answers the state before the call: true here, since a new stream reports, and
    // false at the second call.
    EXPECT_TRUE(s.setReporting(false));
    s.report(3, "hidden");
    s.report(2, "hidden");
    EXPECT_FALSE(s.setReporting(true));
    EXPECT_EQ(s.getCount(3), 0u);
    EXPECT_EQ(s.getCount(2), 0u);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(TokenStream, ForwardedReportsCountTwiceAndShowTheTargetFirst) {
    testhost::MessageRecorder recorder;
    TokenStream target, source;
    setBytes(target, "outer text\nsecond", 1);
    readTokens(target, 2);
    setBytes(source, "inner", 1);
    source.setReportForward(&target);
    source.report(3, "forwarded");
    EXPECT_EQ(source.getCount(3), 1u);
    EXPECT_EQ(target.getCount(3), 1u);
    ASSERT_EQ(recorder.messages.size(), 1u);
    // Both streams count the report but a single message comes out, with the target's place and
    // context in front of the source's own.
    EXPECT_EQ(recorder.messages[0].text, "Line:  1\nNear:\nouter text\nsecon\nLine:  1\nNear:\ninne\nforwarded\n\n");
    // A forwarding target with reporting off takes nothing, and the source
    // still counts.
    target.setReporting(false);
    source.report(2, "dropped");
    EXPECT_EQ(source.getCount(2), 1u);
    EXPECT_EQ(target.getCount(2), 0u);
    EXPECT_EQ(recorder.messages.size(), 1u);
    // A cycle of forwarding ends in a report, not a hang.
    target.setReporting(true);
    target.setReportForward(&source);
    source.report(3, "cycle");
    EXPECT_EQ(recorder.messages.size(), 2u);
}

TEST(TokenStream, ErrorLogGivenByTheCallerStaysOpen) {
    std::ostringstream log;
    TokenStream s;
    s.setErrorLog(&log);
    s.report(3, "first");
    s.report(3, "second");
    // Each report in a log starts with a line feed that the texts given to the hook do not have.
    EXPECT_EQ(log.str(), "\nfirst\n\n\nsecond\n\n");
    // An error log that cannot be opened sends the report to the hook.
    testhost::MessageRecorder recorder;
    const std::string dir = testhost::freshScratchDir("tokens-badlog");
    s.setErrorLogName((dir + "/missing/dir/errors.log").c_str());
    s.report(3, "third");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, "third\n\n");
}

struct ContextCase {
    const char* name;
    std::string text;
    int charsRead;
    // In units, one more than the text may fill: 512 leaves room for 511 units, the closing line
    // feed among them, and 1 for none.
    int32_t maxLength;
    std::string expected;
};

class Context : public ::testing::TestWithParam<ContextCase> {};

TEST_P(Context, StartsALineBackAndStaysWithinItsLength) {
    const ContextCase& c = GetParam();
    for (int32_t encoding : {1, 2, 5}) {
        tokentest::Probe s;
        setBytes(s, tokentest::encodeAscii(c.text, encoding, false), encoding);
        uint32_t ch;
        for (int i = 0; i < c.charsRead; ++i) ASSERT_TRUE(s.getChar(&ch));
        // getContext has to read around the reading point, so the byte position and the line are
        // noted first and must be unchanged afterwards.
        const int64_t position = s.position();
        const int32_t line = s.getLine();
        TLabel context;
        s.getContext(&context, c.maxLength);
        EXPECT_EQ(unitsOf(context), widen(c.expected)) << c.name << " encoding " << encoding;
        EXPECT_EQ(s.position(), position);
        EXPECT_EQ(s.getLine(), line);
    }
}

const std::string longLine = std::string(2000, 'x') + "\nnext\n";
const std::string pastBlock = std::string(1100, 'y') + "\n" + std::string(10, 'z') + "\n";

// In a long stretch the context starts 254 characters back for a length of 512, which is half of
// it less two. In acrossBlocks the reading point is 1105, so it starts at 851 and takes 249 of the
// 1100 y's. In "small" the length 8 gives two characters back, from 16 to 14, the line feed that
// ends l5.
INSTANTIATE_TEST_SUITE_P(
    TokenStream, Context,
    ::testing::Values(ContextCase{"shortLines", numberedLines(12), 16, 512, "l5\nl6\nl7\n"},
                      ContextCase{"longLine", longLine, 1000, 512, std::string(510, 'x') + "\n"},
                      ContextCase{"longLineStart", longLine, 100, 512, std::string(510, 'x') + "\n"},
                      ContextCase{"nearItsEnd", longLine, 1995, 512, std::string(259, 'x') + "\nnext\n"},
                      ContextCase{"small", numberedLines(12), 16, 8, "\nl6\nl7\n"},
                      ContextCase{"acrossBlocks", pastBlock, 1105, 512,
                                  std::string(249, 'y') + "\n" + std::string(10, 'z') + "\n"},
                      ContextCase{"noNewlineAtEnd", "abc", 1, 512, "ab\n"}, ContextCase{"emptyData", "", 0, 512, ""},
                      ContextCase{"noRoom", "abc", 1, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
