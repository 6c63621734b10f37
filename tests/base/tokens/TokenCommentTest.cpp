#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "TokenSupport.h"

namespace {

using tokentest::Probe;
using tokentest::setBytes;
using tokentest::unitsOf;
using tokentest::widen;
using TOVbase::TokenStream;

struct CommentCase {
    const char* name;
    std::string text;
    int32_t version;
    bool ok;  // whether the first token reads
    std::u16string token;
    uint32_t errors, warnings;
    int32_t versionAfter;
    int32_t quoteDepthAfter;
};

class Comments : public ::testing::TestWithParam<CommentCase> {};

TEST_P(Comments, AreSkippedAndTheirCommandsApply) {
    const CommentCase& c = GetParam();
    for (int32_t encoding : {1, 2}) {
        Probe s;
        setBytes(s, tokentest::encodeAscii(c.text, encoding, false), encoding, c.version);
        TLabel token;
        EXPECT_EQ(s.getToken(&token), c.ok);
        if (c.ok) {
            EXPECT_EQ(unitsOf(token), c.token);
        }
        EXPECT_EQ(s.getCount(3), c.errors);
        EXPECT_EQ(s.getCount(2), c.warnings);
        EXPECT_EQ(s.getVersion(), c.versionAfter);
        EXPECT_EQ(s.quoteDepth(), c.quoteDepthAfter);
        EXPECT_EQ(s.markCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TokenStream, Comments,
    ::testing::Values(CommentCase{"nestedBlocks", "#< a #< b ># c ># tok", 1, true, u"tok", 0, 0, 1, 0},
                      CommentCase{"blockAcrossLines", "#< a\nb\n># tok", 1, true, u"tok", 0, 0, 1, 0},
                      CommentCase{"unclosedBlock", "#< a #< b ># tok", 1, false, u"", 0, 0, 1, 0},
                      CommentCase{"consumedAfterMarks", "#< >># ##< ># tok", 1, true, u"tok", 0, 0, 1, 0},
                      CommentCase{"lineComment", "# note\ntok", 1, true, u"tok", 0, 0, 1, 0},
                      CommentCase{"lineCommentAtEnd", "tok # note", 1, true, u"tok", 0, 0, 1, 0},
                      CommentCase{"versionTwo", "#!v2\n\"a\\tb\"", 1, true, u"a\tb", 0, 0, 2, 0},
                      CommentCase{"versionOne", "#!v1 rest\n\"a\\tb\"", 2, true, u"a\\tb", 0, 0, 1, 0},
                      CommentCase{"versionThree", "#!v3\ntok", 1, false, u"", 1, 0, 1, 0},
                      CommentCase{"verbose", "#!verbose\ntok", 1, false, u"", 1, 0, 1, 0},
                      CommentCase{"hugeVersion", "#!v99999999999999999999\ntok", 1, false, u"", 1, 0, 1, 0},
                      CommentCase{"ignored", "#!# anything at all\ntok", 1, true, u"tok", 0, 0, 1, 0},
                      CommentCase{"unknown", "#!foo bar\ntok", 1, true, u"tok", 0, 1, 1, 0},
                      CommentCase{"quoteWithoutSign", "#!quote\ntok", 1, true, u"tok", 0, 1, 1, 0},
                      CommentCase{"noWord", "#!", 1, false, u"", 0, 1, 1, 0},
                      // A word that begins and cannot be read fails the command.
                      CommentCase{"unreadableWord", "#!\"abc\ntok", 1, false, u"", 1, 0, 1, 0},
                      CommentCase{"badCodeInWord", "#!\"\\x4G\"\ntok", 1, false, u"", 2, 0, 1, 0},
                      CommentCase{"quoteUp", "#!quote+\n\"a\"b\\#!quote-\n\"", 2, true, u"a\"b", 0, 0, 2, 0},
                      CommentCase{"quoteTwice", "#!quote+\n#!quote+ x\n#!quote-\ntok", 1, true, u"tok", 0, 0, 1, 1},
                      CommentCase{"commandInsideString", "\"a\\#!v1\n\\tb\"", 2, true, u"a\\tb", 0, 0, 1, 0},
                      CommentCase{"quotedCommandWord", "#!\"v2\"\n\"\\t\"", 1, true, u"\t", 0, 0, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenStream, CommentCommandsReportWhatTheyName) {
    testhost::MessageRecorder recorder;
    TokenStream s;
    setBytes(s, "#!foo\n#!verbose\n", 1);
    TLabel token;
    EXPECT_FALSE(s.getToken(&token));
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_NE(recorder.messages[0].text.find("WARNING:  Unrecognized comment command:  foo\n\n"), std::string::npos);
    EXPECT_NE(recorder.messages[1].text.find("Unrecognized stream version 0\n\n"), std::string::npos);
}

// Each level of #!"\#!"\# ... opens a command whose quoted word holds the
// next command: a megabyte of it must fail at a fixed depth, not exhaust
// the stack, and report once.
TEST(TokenStream, DeeplyNestedCommandsFailAtAFixedDepth) {
    std::string text;
    while (text.size() < (1u << 20)) text += "#!\"\\";
    for (int32_t version : {1, 2, 1000}) {
        TokenStream s;
        setBytes(s, text, 1, version);
        TLabel token;
        // In version 1000 the first "#!" is a word of its own.
        if (version == 1000) {
            EXPECT_TRUE(s.getToken(&token));
        }
        EXPECT_FALSE(s.getToken(&token));
        EXPECT_EQ(s.getCount(3), 1u);
        EXPECT_EQ(s.markCount(), 0);
        // The stream is usable again afterwards.
        setBytes(s, "#!v2\nok", 1);
        EXPECT_TRUE(s.getToken(&token));
        EXPECT_EQ(unitsOf(token), u"ok");
    }
}

TEST(TokenStream, NestingWithinTheLimitStillReads) {
    // Three commands deep, each in the quoted word of the one before.
    TokenStream s;
    setBytes(s, "#!\"\\#!\"\\#!v2\n\"\n\"\nnext \"\\t\"", 1);
    TLabel token;
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"next");
}

// A token too long for the caller's label is read once: the command inside
// it applies once and warns once, and nested long tokens are not re-read.
TEST(TokenStream, CommandInsideATooLongTokenAppliesOnce) {
    const std::string longText(3000, 'x');
    Probe s;
    setBytes(s, "\"" + longText + "\\#!foo\n" + longText + "\"", 1, 2);
    TLabel token;
    token.reserve(8, 1, false);
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token).size(), 6000u);
    EXPECT_EQ(s.getCount(2), 1u);

    std::string nested = "#!\"" + longText + "\\#!\"" + longText + "\\#!foo\n\"\n\"\ntok";
    setBytes(s, nested, 1);
    ASSERT_TRUE(s.getToken(&token));
    EXPECT_EQ(unitsOf(token), u"tok");
    EXPECT_EQ(s.getCount(2), 3u);
}

TEST(TokenStream, ReturningToAMarkUndoesAQuoteCommand) {
    Probe s;
    // The #!quote+ inside the string makes its closing quote ordinary, so the
    // string runs to the end of the data: the read fails and the position,
    // with the quote depth, goes back to the token's start.
    setBytes(s, "\"1\\#!quote+\n2\" \"3\"", 1, 2);
    int32_t value = 0;
    EXPECT_FALSE(s.getInt(&value, false));
    EXPECT_EQ(s.quoteDepth(), 0);
    TLabel out;
    EXPECT_FALSE(s.getQuotedString(&out, true));
    EXPECT_EQ(s.quoteDepth(), 0);
    ASSERT_TRUE(s.pushMark());
    EXPECT_FALSE(s.expect("12", false));
    EXPECT_EQ(s.quoteDepth(), 0);
    s.dropMark();
    EXPECT_EQ(s.markCount(), 0);
}

}  // namespace
