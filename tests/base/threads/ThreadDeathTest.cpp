// The thread object's fatal ends: a thread that cannot be made, and an object
// deleted while its thread still runs. Each ends the process with the fatal
// status and says why in the exit log.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "CountingThreadCalls.h"
#include "ScratchDir.h"
#include "TOVbase.h"
#include "ThreadProbe.h"

namespace {

using threadtest::Body;
using threadtest::Probe;

struct FatalCase {
    const char* name;
    const char* logText;
    std::function<void(testhost::CountingThreadCalls&)> act;
};

const FatalCase fatalCases[] = {
    {"CreationThatFails", "TOVbase Thread Error  thread creation failed",
     [](testhost::CountingThreadCalls& calls) {
         calls.failNext(1);
         Probe probe(Body::waitForStop);
         probe.start(nullptr);
     }},
    {"DeletedWhileItsThreadRuns", "TOVbase Thread Error  object deleted while in use",
     [](testhost::CountingThreadCalls&) {
         Probe* probe = new Probe(Body::waitForStop);
         probe->start(nullptr);
         // Inside the base class's run by now, which the derived class's
         // destructor does not change under it.
         threadtest::eventually([probe] { return probe->runs.load() == 1; });
         delete probe;
     }},
};

class ThreadDeathTest : public testing::TestWithParam<FatalCase> {};

TEST_P(ThreadDeathTest, EndsWithTheFatalStatusAndARecord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase& c = GetParam();
    // Kept from run to run: the record is looked for after what was there.
    const std::string dir = testhost::scratchDir(std::string("thread-death-") + c.name, false);
    const std::string logPath = dir + "/" + TOVbase::exitLogName;
    const std::string before = testhost::readWholeFile(logPath);
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir);
            testhost::CountingThreadCalls calls;
            c.act(calls);
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
    const std::string log = testhost::readWholeFile(logPath);
    ASSERT_GT(log.size(), before.size());
    EXPECT_NE(log.find(c.logText, before.size()), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Fatal, ThreadDeathTest, testing::ValuesIn(fatalCases),
                         [](const testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

}  // namespace
