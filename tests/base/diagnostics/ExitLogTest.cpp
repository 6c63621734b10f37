#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "CountingHooks.h"
#include "MessageRecorder.h"
#include "Monitor.h"
#include "ScratchDir.h"
#include "TOVbase.h"
#include "Time.h"

namespace {

using TOVbase::Time;

// One record as the exit log holds it.
struct Record {
    std::string threadId, time, text;
};

// Splits "TOVbase::exit(): <id> <24-character time> <text>\n\n"; false when
// the bytes do not have that layout.
bool parseRecord(const std::string& bytes, Record& out) {
    const std::string head = "TOVbase::exit(): ";
    if (bytes.compare(0, head.size(), head) != 0) return false;
    size_t idEnd = bytes.find(' ', head.size());
    if (idEnd == std::string::npos || idEnd == head.size()) return false;
    out.threadId = bytes.substr(head.size(), idEnd - head.size());
    if (out.threadId.find_first_not_of("0123456789") != std::string::npos) return false;
    if (bytes.size() < idEnd + 1 + 24 + 1 + 2 || bytes[idEnd + 1 + 24] != ' ') return false;
    out.time = bytes.substr(idEnd + 1, 24);
    if (bytes.compare(bytes.size() - 2, 2, "\n\n") != 0) return false;
    out.text = bytes.substr(idEnd + 1 + 24 + 1, bytes.size() - 2 - (idEnd + 1 + 24 + 1));
    return true;
}

// Run in the death test's child: the log goes to dir, and the thread's id is
// left beside it for the parent to compare.
void prepareChild(const std::string& dir) {
    std::filesystem::current_path(dir);
    std::ofstream(dir + "/thread-id.txt") << getCurrentThreadId();
}

// The record that one death test's child appended after `before`: it keeps
// the earlier records, has the layout above, names the child's thread and
// holds `text`. Empty fields when it does not.
Record appendedRecord(const std::string& dir, const std::string& logPath, const std::string& before,
                      const std::string& text) {
    Record record;
    const std::string after = testhost::readWholeFile(logPath);
    EXPECT_GT(after.size(), before.size());
    if (after.size() <= before.size()) return record;
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_TRUE(parseRecord(after.substr(before.size()), record)) << after;
    EXPECT_EQ(record.threadId, testhost::readWholeFile(dir + "/thread-id.txt"));
    EXPECT_EQ(record.text, text);
    return record;
}

TEST(ExitLogDeathTest, FatalEndExitsWithTheFatalStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TOVbase::fatalEnd(), testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
    static_assert(TOVbase::fatalExitStatus != 0);
}

// Each fatal end appends one record after those of earlier processes.
TEST(ExitLogDeathTest, EachEndAppendsOneRecord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = testhost::scratchDir("exit-log-append", !testhost::inDeathTestChild());
    const std::string logPath = dir + "/" + TOVbase::exitLogName;
    const char* const texts[] = {"abc", "100% of %s and %n: not a format"};
    for (const char* text : texts) {
        const std::string before = testhost::readWholeFile(logPath);
        const Time earliest = Time::now(true);
        EXPECT_EXIT(
            {
                prepareChild(dir);
                testhost::MessageRecorder recorder;
                recorder.echo = true;
                TOVbase::exitWithText(text);
            },
            testing::ExitedWithCode(TOVbase::fatalExitStatus),
            testing::HasSubstr(std::string("message 7 finished TOVbase: ") + text + "\n"));
        // A child that runs the second end passes the first one without running
        // it; its checks belong to the parent.
        if (testhost::inDeathTestChild()) continue;
        const Time latest = Time::now(true);
        const Record record = appendedRecord(dir, logPath, before, text);
        // The local time of the end, in whole seconds rounded up.
        int64_t when = 0;
        ASSERT_EQ(record.time.size(), 24u);
        ASSERT_TRUE(Time::parseAscString(record.time.data(), 24, when)) << record.time;
        EXPECT_GE(when, earliest.getSeconds());
        EXPECT_LE(when, latest.wholeSeconds());
    }
    // Two records, each closed by two line ends.
    const std::string log = testhost::readWholeFile(logPath);
    EXPECT_EQ(log.rfind("TOVbase::exit(): ", 0), 0u);
    size_t second = log.find("\n\nTOVbase::exit(): ");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(log.find("\n\n", second + 2), log.size() - 2);
}

// exit formats its message with the library's engine; the record and the
// handler receive its single-byte form as a finished text.
TEST(ExitLogDeathTest, ExitFormatsItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = testhost::scratchDir("exit-format", !testhost::inDeathTestChild());
    const std::string logPath = dir + "/" + TOVbase::exitLogName;
    struct Case {
        const char* name;
        std::function<void()> end;
        std::string text;
        bool handler;  // a recorder echoes what the handler receives
    };
    const Case cases[] = {
        {"one string argument", [] { TOVbase::exit(0, "%s", "abc"); }, "abc", true},
        {"the network start-up message",
         [] {
             TOVbase::exit(0, "%s%s%d", "NetworkInterface::initNetwork:  ERROR:  ", "WSAStartup failed with error ",
                           10091);
         },
         "NetworkInterface::initNetwork:  ERROR:  WSAStartup failed with error 10091", true},
        // What arrives as an argument stays text, in the record and for the handler.
        {"an argument is not a format", [] { TOVbase::exit(0, "%s", "100% of %s and %n"); }, "100% of %s and %n", true},
        {"a UTF-16 format with a UTF-16 argument",
         [] { TOVbase::exit(0, u"caf\u00e9 %S=%d %c", u"\u20ac\u00ff", -7, 'x'); }, "caf\xe9 \\x20ac\\\\x00ff\\=-7 x",
         true},
        {"an empty message", [] { TOVbase::exit(0, ""); }, "", true},
        // With every allocation failing, the message is still formatted. The
        // monitors that the local time needs are made first, and no recorder
        // runs: it needs memory of its own.
        {"memory runs out",
         [] {
             (void)Time::now(true);
             static testhost::CountingHooks hooks;
             hooks.failNext(1 << 30);
             TOVbase::exit(0, "%s %d", "no memory", 12);
         },
         "no memory 12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = testhost::readWholeFile(logPath);
        EXPECT_EXIT(
            {
                prepareChild(dir);
                if (!c.handler) c.end();
                testhost::MessageRecorder recorder;
                recorder.echo = true;
                c.end();
            },
            testing::ExitedWithCode(TOVbase::fatalExitStatus),
            testing::HasSubstr(c.handler ? "message 7 finished TOVbase: " + c.text + "\n" : std::string()));
        if (testhost::inDeathTestChild()) continue;
        appendedRecord(dir, logPath, before, c.text);
    }
}

TEST(ExitLogDeathTest, ALogThatCannotBeOpenedStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = testhost::scratchDir("exit-log-blocked", !testhost::inDeathTestChild());
    // A directory where the log would be.
    std::filesystem::create_directories(dir + "/" + TOVbase::exitLogName);
    EXPECT_EXIT(
        {
            prepareChild(dir);
            testhost::MessageRecorder recorder;
            recorder.echo = true;
            TOVbase::exitWithText("no log");
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), testing::HasSubstr("message 7 finished TOVbase: no log\n"));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/" + TOVbase::exitLogName));
}

TEST(ExitLogDeathTest, WithoutHandlerTheRecordIsAllThatRemains) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = testhost::scratchDir("exit-log-plain", !testhost::inDeathTestChild());
    EXPECT_EXIT(
        {
            prepareChild(dir);
            TOVbase::exitWithText(nullptr);
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
    Record record;
    ASSERT_TRUE(parseRecord(testhost::readWholeFile(dir + "/" + TOVbase::exitLogName), record));
    EXPECT_EQ(record.text, "");
}

}  // namespace
