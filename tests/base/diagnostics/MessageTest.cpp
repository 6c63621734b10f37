/*
 * Checks how TOVbase::message and messageText pass their arguments to the installed handler, and
 * what they answer when there is none. A MessageRecorder acts as the handler while it is in scope.
 */
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "TOVbase.h"

namespace {

using testhost::MessageRecorder;

TEST(Message, WithoutHandlerIsDroppedAndAnswersFalse) {
    // A handler left installed by another test would make the expectations below meaningless, so
    // the test stops here.
    ASSERT_EQ(TOVbase::messageHandler, nullptr);
    EXPECT_FALSE(TOVbase::message(7, false, "TOVbase", "dropped %d", 1));
    EXPECT_FALSE(TOVbase::messageText(7, false, "TOVbase", "dropped"));
}

TEST(Message, FormatsGoToMessageVAndFinishedTextsToMessage) {
    MessageRecorder recorder;
    // The answer changes between the two calls to show that each returns what the handler said.
    recorder.answer = true;
    EXPECT_TRUE(TOVbase::message(7, false, "TOVbase", "count %d", 5));
    recorder.answer = false;
    // A finished text may hold "%": it reaches the handler as the text itself.
    EXPECT_FALSE(TOVbase::messageText(3, true, u"Reader", "100% of %s read"));
    ASSERT_EQ(recorder.messages.size(), 2u);
    const testhost::RecordedMessage& formatted = recorder.messages[0];
    EXPECT_EQ(formatted.level, 7);
    EXPECT_FALSE(formatted.flag);
    EXPECT_TRUE(formatted.formatted);
    EXPECT_EQ(formatted.module, "TOVbase");
    // The handler gets the format itself; the 5 has not been put in.
    EXPECT_EQ(formatted.text, "count %d");
    const testhost::RecordedMessage& finished = recorder.messages[1];
    EXPECT_EQ(finished.level, 3);
    EXPECT_TRUE(finished.flag);
    EXPECT_FALSE(finished.formatted);
    EXPECT_EQ(finished.module, "Reader");
    EXPECT_EQ(finished.text, "100% of %s read");
}

}  // namespace
