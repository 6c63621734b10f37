/*
 * Checks a time value held as whole seconds in 32 bits plus milliseconds from 0 to 999. The first
 * test pins down how the constructor carries and wraps; later tests build their expected values
 * with that constructor and rest on it. The stored form goes through in-memory streams at a given
 * offset, with byte counts or negative codes as answers. The last test clones, stores and prints a
 * time through its parameter base class while allocations are counted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>

#include "CountingHooks.h"
#include "Time.h"

namespace {

using TOVbase::Time;

// Milliseconds are floored, not cut towards zero: 0 s and -1001 ms become -2 s and 999 ms. Seconds
// keep their low 32 bits, so INT32_MAX with 1000 ms turns into INT32_MIN, and INT64_MAX plus a
// carry of one gives 0.
TEST(Time, SetCarriesMillisecondsAndKeeps32BitSeconds) {
    struct Case {
        int64_t s, ms;
        int64_t expectS;
        int32_t expectMs;
    } cases[] = {
        {5, -1, 4, 999},
        {5, 2500, 7, 500},
        {5, -1000, 4, 0},
        {0, -1001, -2, 999},
        {-3, 999, -3, 999},
        {0, 4294967295LL, 4294967, 295},
        {(int64_t(1) << 32) + 5, 0, 5, 0},
        {INT32_MAX, 1000, INT32_MIN, 0},
        {INT32_MIN, -1, INT32_MAX, 999},
        // The carry wraps like the 32-bit seconds, also at the ends of 64 bits.
        {INT64_MAX, 1000, 0, 0},
        {INT64_MIN, -1, -1, 999},
    };
    for (const Case& c : cases) {
        Time t(c.s, c.ms);
        int64_t s = 0;
        int32_t ms = 0;
        t.split(s, ms);
        EXPECT_EQ(s, c.expectS) << c.s << " " << c.ms;
        EXPECT_EQ(ms, c.expectMs) << c.s << " " << c.ms;
    }
    int64_t s = 7, ms = -2500;
    Time::normalize(s, ms);
    EXPECT_EQ(s, 4);
    EXPECT_EQ(ms, 500);
}

TEST(Time, AddingAndSubtracting) {
    Time t(10, 900);
    t += 200;
    EXPECT_EQ(t, Time(11, 100));
    t -= 1200;
    EXPECT_EQ(t, Time(9, 900));
    t += Time(1, 150);
    EXPECT_EQ(t, Time(11, 50));
    t -= Time(2, 100);
    EXPECT_EQ(t, Time(8, 950));
    // 8 - 10 gives -2 s, and 950 + 50 ms carries one second, up to -1.
    t.add(-10, 50);
    EXPECT_EQ(t, Time(-1, 0));
    t.clear();
    EXPECT_EQ(t, Time());
    Time copy(t);
    copy.assign(Time(3, 3));
    EXPECT_EQ(copy, Time(3, 3));

    // Amounts at the ends of 64 bits wrap like the 32-bit seconds.
    t = Time(5, 0);
    // 5 + INT64_MAX is 2^63 + 4 before wrapping, and its low 32 bits are 4.
    t.add(INT64_MAX, 0);
    EXPECT_EQ(t, Time(4, 0));
    t = Time(0, 500);
    t.add(0, INT64_MAX);
    // INT64_MAX ms is 9223372036854775 s and 807 ms, and those seconds cut to 32 bits are
    // -1511828489. The 500 ms already there make 1307, written as 307 + 1000 so that the
    // constructor does the carry.
    EXPECT_EQ(t, Time(-1511828489, 307 + 1000));
    t = Time(0, 0);
    // Subtracting INT64_MIN adds 2^63 ms, one more than int64_t can hold, so negating the amount
    // first would overflow. The result therefore ends in 808 ms, not 807.
    t -= INT64_MIN;
    EXPECT_EQ(t, Time(-1511828489, 808));
}

TEST(Time, WholeSecondsRoundUp) {
    EXPECT_EQ(Time(10, 0).wholeSeconds(), 10);
    EXPECT_EQ(Time(10, 1).wholeSeconds(), 11);
    // -1 s and 999 ms is one millisecond before zero, so rounding up gives 0.
    EXPECT_EQ(Time(-1, 999).wholeSeconds(), 0);
}

TEST(Time, ComparesBySecondsThenMilliseconds) {
    struct Case {
        Time a, b;
        int32_t expect;
    } cases[] = {
        {Time(1, 0), Time(2, 0), -1}, {Time(2, 0), Time(1, 999), 1}, {Time(1, 5), Time(1, 6), -1},
        {Time(1, 6), Time(1, 5), 1},  {Time(-1, 0), Time(0, 0), -1}, {Time(7, 7), Time(7, 7), 0},
    };
    // compare must answer exactly -1, 0 or 1, and the six operators must agree with its sign.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.expect);
        EXPECT_EQ(c.a == c.b, c.expect == 0);
        EXPECT_EQ(c.a != c.b, c.expect != 0);
        EXPECT_EQ(c.a < c.b, c.expect < 0);
        EXPECT_EQ(c.a <= c.b, c.expect <= 0);
        EXPECT_EQ(c.a > c.b, c.expect > 0);
        EXPECT_EQ(c.a >= c.b, c.expect >= 0);
    }
}

// The limit goes by the difference in seconds: beyond 2000000 the answer is 2000000000 with its
// sign. At exactly 2000000 s the milliseconds still count, so 2000000999 comes back, larger than
// the limit value. The last pair is 4294967295 s apart, which a 32-bit signed difference could not
// hold.
TEST(Time, DiffMsSaturatesBeyondTwoMillionSeconds) {
    struct Case {
        Time a, b;
        int32_t expect;
    } cases[] = {
        {Time(2000001, 0), Time(0, 0), 2000000000},           {Time(0, 0), Time(2000001, 0), -2000000000},
        {Time(2000000, 999), Time(0, 0), 2000000999},         {Time(0, 0), Time(2000000, 999), -2000000999},
        {Time(2000000, 0), Time(0, 999), 1999999001},         {Time(5, 100), Time(3, 900), 1200},
        {Time(INT32_MAX, 0), Time(INT32_MIN, 0), 2000000000},
    };
    for (const Case& c : cases) EXPECT_EQ(Time::diffMs(c.a, c.b), c.expect);
}

TEST(Time, NowFollowsTheClock) {
    // std::time may read a coarser clock than Time::now, one that lags up to a
    // second near a second boundary: each clock is trusted to a second only.
    std::time_t before = std::time(nullptr);
    Time now = Time::now(false);
    std::time_t after = std::time(nullptr);
    EXPECT_GE(now.getSeconds(), before - 1);
    EXPECT_LE(now.getSeconds(), after + 1);
    EXPECT_LT(now.getMilliseconds(), 1000);
    // Bounded by readings of the same clock taken around the call, so that a
    // pause of any length between them keeps the check true.
    Time later(now.getSeconds() + 100, 0);
    // These readings are rounded up. If they give 51 before the call and 52 after it, and later is
    // 150, the answer must be 98 or 99.
    int64_t earliest = Time::now(false).wholeSeconds();
    int64_t until = later.secondsUntil();
    int64_t latest = Time::now(false).wholeSeconds();
    EXPECT_LE(until, later.wholeSeconds() - earliest);
    EXPECT_GE(until, later.wholeSeconds() - latest);
    EXPECT_LE(until, 100);
}

std::string bytesOf(const std::string& s) {
    std::string hex;
    char two[4];
    // unsigned char keeps a byte such as FE from being sign-extended to FFFFFFFE. The buffer's
    // four bytes hold two digits, the space and the terminator.
    for (unsigned char c : s) {
        std::snprintf(two, sizeof two, "%02X ", c);
        hex += two;
    }
    return hex;
}

TEST(TimeStoredForm, WritesAndReadsSecondsAndMillisecondsLittleEndian) {
    Time t(1, 250);
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    EXPECT_EQ(t.size(), 8);
    EXPECT_EQ(t.write(stream, 0), 8);
    EXPECT_EQ(bytesOf(stream.str()), "01 00 00 00 FA 00 00 00 ");
    Time back(99, 9);
    EXPECT_EQ(back.read(stream, 0, Time::storedTypeCode), 8);
    EXPECT_EQ(back, t);
    EXPECT_EQ(t.typeCode(), 75);

    Time negative(-2, 5);
    std::stringstream n(std::ios::in | std::ios::out | std::ios::binary);
    negative.write(n, 0);
    EXPECT_EQ(bytesOf(n.str()), "FE FF FF FF 05 00 00 00 ");
    EXPECT_EQ(back.read(n, 0, 0), 8);
    EXPECT_EQ(back, negative);
}

TEST(TimeStoredForm, WorksAtAnOffsetInsideOtherData) {
    // The eight bytes take positions 100 to 107, so the last 12 of the 120 must stay as they were.
    std::stringstream stream(std::string(120, 'x'), std::ios::in | std::ios::out | std::ios::binary);
    Time t(1106300078, 999);
    EXPECT_EQ(t.write(stream, 100), 8);
    EXPECT_EQ(stream.str().size(), 120u);
    EXPECT_EQ(stream.str().substr(0, 100), std::string(100, 'x'));
    EXPECT_EQ(stream.str().substr(108), std::string(12, 'x'));
    Time back;
    EXPECT_EQ(back.read(stream, 100, 0), 8);
    EXPECT_EQ(back, t);
}

// Stored milliseconds are read as unsigned: FF FF FF FF is 4294967295 ms, a carry of 4294967 s
// with 295 ms left. Read as signed they would be -1 and give 9 s and 999 ms.
TEST(TimeStoredForm, MillisecondsAboveASecondCarryIntoTheSeconds) {
    const std::string form("\x0A\x00\x00\x00\xFF\xFF\xFF\xFF", 8);
    std::istringstream in(form, std::ios::binary);
    Time t;
    EXPECT_EQ(t.read(in, 0, 0), 8);
    EXPECT_EQ(t, Time(10 + 4294967, 295));
}

// -10 stands for too few bytes, -12 for a stream that had already failed and -13 for a failed
// write. A read must have all eight bytes before it changes the time.
TEST(TimeStoredForm, TruncatedAndFailedStreamsGiveCodesAndLeaveTheTimeUnchanged) {
    const Time original(77, 7);
    const std::string form("\x01\x00\x00\x00\xFA\x00\x00\x00", 8);
    for (size_t n = 0; n < form.size(); ++n) {
        std::istringstream in(form.substr(0, n), std::ios::binary);
        Time t(original);
        EXPECT_EQ(t.read(in, 0, 0), -10) << n << " bytes";
        EXPECT_EQ(t, original) << n << " bytes";
    }
    for (int32_t offset : {1, 8, 50}) {  // 7 bytes, none, beyond the end
        std::istringstream in(form, std::ios::binary);
        Time t(original);
        EXPECT_EQ(t.read(in, offset, 0), -10) << offset;
        EXPECT_EQ(t, original) << offset;
    }
    {
        std::istringstream in(form, std::ios::binary);
        in.setstate(std::ios::failbit);  // failed before, not at its end
        Time t(original);
        EXPECT_EQ(t.read(in, 0, 0), -12);
        EXPECT_EQ(t, original);
    }
    {
        std::ostringstream out(std::ios::binary);
        out.setstate(std::ios::badbit);
        EXPECT_EQ(original.write(out, 0), -13);
    }
}

TEST(TimePrint, QuotedAscTextOfTheSeconds) {
    std::ostringstream out;
    // The text is in UTC and drops the 999 ms without rounding up. The day is padded with a zero,
    // where the C standard's asctime pads with a blank.
    Time(0, 999).print(out, 3, 7);
    EXPECT_EQ(out.str(), "\"Thu Jan 01 00:00:00 1970\"");
    std::ostringstream streamed;
    streamed << Time(1106300078, 0);
    EXPECT_EQ(streamed.str(), "\"Fri Jan 21 09:34:38 2005\"");
}

// A time is a parameter: every operation answers through the interface.
TEST(TimeParam, AnswersThroughTheParameterInterface) {
    testhost::CountingHooks hooks;
    const Time original(1106300078, 250);
    const TOVapi::Param& param = original;
    EXPECT_EQ(param.typeCode(), 75);
    EXPECT_EQ(param.size(), 8);

    // One process-wide name for every time.
    const TOVapi::TString& name = param.typeName();
    // A different, temporary time gives the same address, so the name cannot belong to the object
    // that answers.
    EXPECT_EQ(&name, &Time().typeName());
    EXPECT_EQ(name.length(), 4);
    EXPECT_EQ(name.compareWith("Time", false, -1, 0, 0), 0);

    const int64_t since = hooks.allocations;
    TOVapi::Param* copy = param.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(hooks.allocatedFromSince(since, "Time"));
    const Time* time = dynamic_cast<const Time*>(copy);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(*time, original);

    {
        std::stringstream stream(std::string(4, 'x'), std::ios::in | std::ios::out | std::ios::binary);
        EXPECT_EQ(copy->write(stream, 4), 8);
        Time back;
        TOVapi::Param& target = back;
        EXPECT_EQ(target.read(stream, 4, 75), 8);
        EXPECT_EQ(back, original);
        std::ostringstream printed;
        copy->print(printed, 0, 0);
        EXPECT_EQ(printed.str(), "\"Fri Jan 21 09:34:38 2005\"");
        // No text form is accepted until the token stream reads one.
        EXPECT_FALSE(copy->readText(nullptr));
        EXPECT_EQ(*time, original);
    }
    delete copy;

    // With the next allocation made to fail, clone answers null instead of throwing. The live
    // count then shows that the deleted copy's block was given back.
    hooks.failNext(1);
    EXPECT_EQ(param.clone(), nullptr);
    EXPECT_EQ(hooks.live(), 0);
}

}  // namespace
