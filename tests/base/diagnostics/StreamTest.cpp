/*
 * Checks the in-memory streams that TOVbase makes over a caller's bytes, using Time's read and
 * write as the traffic. Input and output streams work on copies, so the caller's buffer changes
 * only when copyOutAndDelete runs. The last test makes allocations fail one after another to show
 * that nothing leaks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>

#include "CountingHooks.h"
#include "TOVbase.h"
#include "Time.h"

namespace {

TEST(MemoryStreams, InputStreamReadsACopyFromPositionZero) {
    // Two little-endian 32-bit values, 1 and 250, which Time reads as its two parts.
    char bytes[] = "\x01\x00\x00\x00\xFA\x00\x00\x00";
    std::iostream* in = TOVbase::makeInputStream(bytes, 8);
    ASSERT_NE(in, nullptr);
    bytes[0] = 9;  // the stream holds its own copy
    TOVbase::Time t;
    EXPECT_EQ(t.read(*in, 0, 0), 8);
    EXPECT_EQ(t, TOVbase::Time(1, 250));
    EXPECT_EQ(t.read(*in, 1, 0), -10);  // 7 bytes left from 1
    TOVbase::deleteStream(in);
    TOVbase::deleteStream(nullptr);
}

TEST(MemoryStreams, OutputReachesTheBufferOnlyThroughCopyOut) {
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    std::iostream* out = TOVbase::makeOutputStream(buffer, sizeof buffer);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(TOVbase::Time(2, 3).write(*out, 4), 8);
    EXPECT_EQ(buffer[4], 'x');
    EXPECT_EQ(TOVbase::copyOutAndDelete(out, buffer, sizeof buffer), 12);
    // The pointer is taken by reference and cleared, so the caller keeps no dangling stream.
    EXPECT_EQ(out, nullptr);
    // The length is given explicitly because the zero bytes would otherwise end the expected
    // string early.
    EXPECT_EQ(std::string(buffer, 12), std::string("xxxx\x02\x00\x00\x00\x03\x00\x00\x00", 12));

    // A stream that holds fewer bytes than asked for copies what it has.
    char small[3] = {'a', 'b', 'c'};
    char target[8];
    std::memset(target, '-', sizeof target);
    std::iostream* s = TOVbase::makeOutputStream(small, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TOVbase::copyOutAndDelete(s, target, sizeof target), 3);
    EXPECT_EQ(std::string(target, 8), "abc-----");
    std::iostream* none = nullptr;
    EXPECT_EQ(TOVbase::copyOutAndDelete(none, target, sizeof target), 0);
}

TEST(MemoryStreams, UncheckedLengthsAndExhaustedMemoryGiveNull) {
    char bytes[4] = {};
    EXPECT_EQ(TOVbase::makeInputStream(bytes, -1), nullptr);
    EXPECT_EQ(TOVbase::makeOutputStream(nullptr, 4), nullptr);
    std::iostream* empty = TOVbase::makeInputStream(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    TOVbase::deleteStream(empty);

    testhost::CountingHooks hooks;
    // Each round lets one more allocation succeed before the failure, until the stream is made and
    // the loop ends. A failed round must have given back whatever it had already allocated.
    for (int skip = 0; skip < 8; ++skip) {
        hooks.failAfter(skip, 1);
        std::iostream* s = TOVbase::makeInputStream(bytes, 4);
        // Failing is switched off before the checks, so that they and the clean-up run with normal
        // allocation.
        hooks.failAfter(0, 0);
        if (s) {
            EXPECT_STREQ(hooks.lastAllocation.file, "TOVbase");
            TOVbase::deleteStream(s);
            break;
        }
        EXPECT_EQ(hooks.live(), 0) << "failing after " << skip;
    }
    EXPECT_EQ(hooks.live(), 0);
}

}  // namespace
