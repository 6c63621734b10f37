#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include "Synch.h"
#include "Time.h"
#include "TimeZone.h"

namespace {

using TOVbase::Synch;
using TOVbase::Time;

constexpr int64_t winter2005 = 1106300078;  // 2005-01-21 09:34:38 UTC
constexpr int64_t summer2005 = 1120219200;  // 2005-07-01 12:00:00 UTC

TEST(TimeZone, FixedZoneMovesBothWays) {
    testhost::PinnedTimeZone zone("UTC-2");  // two hours east of UTC
    for (int64_t s : {winter2005, summer2005, int64_t(7200), int64_t(86400)}) {
        EXPECT_EQ(Time::localOffset(s), s + 7200) << s;
        EXPECT_EQ(Time::gmToLocalSeconds(s), s - 7200) << s;
    }
    // Bounded by readings of the clock around it: a pause between the calls
    // of any length keeps the check true.
    Time before = Time::now(false);
    Time local = Time::now(true);
    Time after = Time::now(false);
    EXPECT_GE(local.getSeconds() - 7200, before.getSeconds());
    EXPECT_LE(local.getSeconds() - 7200, after.getSeconds());
    EXPECT_EQ(local.getTimezoneMinutes(), -120);
    EXPECT_EQ(local.getDaylight(), 0);
}

TEST(TimeZone, DaylightSavingAsTheRuntimeKnowsIt) {
    testhost::PinnedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    std::time_t summer = summer2005;
    const std::tm* local = std::localtime(&summer);
    ASSERT_NE(local, nullptr);
    const int64_t daylight = local->tm_isdst > 0 ? 3600 : 0;
#ifndef _WIN32
    EXPECT_EQ(daylight, 3600);
#endif
    // Under wine the rules follow the machine: once the runtime has used the
    // machine's zone, a zone set afterwards keeps its offset but no daylight
    // saving. What is checked is that the conversions follow the runtime.
    EXPECT_EQ(Time::localOffset(winter2005), winter2005 - 5 * 3600);
    EXPECT_EQ(Time::localOffset(summer2005), summer2005 - 5 * 3600 + daylight);
    EXPECT_EQ(Time::gmToLocalSeconds(winter2005), winter2005 + 5 * 3600);
    EXPECT_EQ(Time::gmToLocalSeconds(summer2005), summer2005 + 5 * 3600 - daylight);
    EXPECT_EQ(Time::now(false).getTimezoneMinutes(), 300);
}

// Windows's runtime converts nothing before 1970: the offset is then 0.
TEST(TimeZone, TimesTheRuntimeCannotConvertKeepTheirSeconds) {
    testhost::PinnedTimeZone zone("UTC-2");
    const int64_t before1970 = -100000;
    // The runtime's composition answers -1 for a failure and for the second
    // before 1970; 7199 s UTC is that second's wall clock two hours east.
    const int64_t wallOfMinusOne = 7199;
#ifdef _WIN32
    EXPECT_EQ(Time::localOffset(before1970), before1970);
    EXPECT_EQ(Time::gmToLocalSeconds(before1970), before1970);
    EXPECT_EQ(Time::gmToLocalSeconds(wallOfMinusOne), wallOfMinusOne);
#else
    EXPECT_EQ(Time::localOffset(before1970), before1970 + 7200);
    EXPECT_EQ(Time::gmToLocalSeconds(before1970), before1970 - 7200);
    EXPECT_EQ(Time::gmToLocalSeconds(wallOfMinusOne), -1);
#endif
    // Beyond what any runtime's calendar holds.
    const int64_t far = int64_t(1) << 62;
    EXPECT_EQ(Time::localOffset(far), far);
    EXPECT_EQ(Time::gmToLocalSeconds(far), far);
}

// The conversions share the runtime's buffer and time-zone state under
// monitor 12, and so does the clock query, which reads that state: they wait
// for a thread that holds it, and may run while this thread holds 12 or a
// lower one.
TEST(TimeZone, ConversionsTakeTheTimeMonitor) {
    testhost::PinnedTimeZone zone("UTC-2");
    struct Conversion {
        const char* name;
        std::function<bool()> run;  // whether it gave the right answer
    } conversions[] = {
        {"localOffset", [] { return Time::localOffset(winter2005) == winter2005 + 7200; }},
        {"gmToLocalSeconds", [] { return Time::gmToLocalSeconds(winter2005) == winter2005 - 7200; }},
        {"now", [] { return Time::now(false).getTimezoneMinutes() == -120; }},
    };
    for (const Conversion& c : conversions) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> holding{false}, released{false};
        std::thread holder([&] {
            Synch::lockOrder(Synch::timeConversionOrder, 1);
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
            Synch::unlockOrder(Synch::timeConversionOrder, 1);
        });
        while (!holding) std::this_thread::yield();
        EXPECT_TRUE(c.run());
        EXPECT_TRUE(released) << "it ran while another thread held the monitor";
        holder.join();
    }

    Synch::lockOrder(Synch::keyValueFileOrder, 1);
    Synch::lockOrder(Synch::timeConversionOrder, 1);
    EXPECT_EQ(Time::gmToLocalSeconds(winter2005), winter2005 - 7200);
    EXPECT_TRUE(Synch::isHeldByCurrentThread(Synch::timeConversionOrder));  // its own entry given back only
    Synch::unlockOrder(Synch::timeConversionOrder, 1);
    EXPECT_FALSE(Synch::isHeldByCurrentThread(Synch::timeConversionOrder));
    Synch::unlockOrder(Synch::keyValueFileOrder, 1);
}

}  // namespace
