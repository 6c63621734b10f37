/*
 * Checks the counting semaphore: releases add to the count, a successful wait takes one, and a
 * wait ends by time-out or by a release from another thread. One case races a release against the
 * destruction of the semaphore, and the death test runs failing calls in child processes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Semaphore.h"
#include "TOVbase.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Semaphore, CountsReleasesAndTimesOut) {
    Semaphore s(0);
    EXPECT_FALSE(s.wait(0));
    s.release(2);
    s.release(0);  // no-ops
    s.release(-3);
    EXPECT_TRUE(s.wait(0));
    EXPECT_TRUE(s.wait(0));
    auto start = Clock::now();
    EXPECT_FALSE(s.wait(60));
    // The bound lies 10 ms under the time-out, which leaves room for coarse timers.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

TEST(Semaphore, CopyStartsFromTheInitialCountNotTheCurrentOne) {
    Semaphore a(2);
    ASSERT_TRUE(a.wait(0));
    // Here a has 1 of its 2 left, yet b can be waited for twice.
    Semaphore b(a);
    EXPECT_EQ(b.getInitialCount(), 2);
    EXPECT_TRUE(b.wait(0));
    EXPECT_TRUE(b.wait(0));
    EXPECT_FALSE(b.wait(0));
    EXPECT_TRUE(a.wait(0));
    EXPECT_FALSE(a.wait(0));
}

TEST(Semaphore, ReleaseFromAnotherThreadEndsAnUnlimitedWait) {
    Semaphore s(0);
    std::atomic<bool> released{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Set before the release, so the waiting thread must see it as true once its wait returns.
        released = true;
        s.release(1);
    });
    EXPECT_TRUE(s.wait(-1));
    EXPECT_TRUE(released);
    other.join();
}

// As with a mutex, the thread that takes the count may destroy the semaphore
// at once: the release that gave the count must be done with it by then.
TEST(Semaphore, TakerMayDestroyItRightAfterTheRelease) {
    constexpr int rounds = 5000;
    std::atomic<Semaphore*> shared{nullptr};
    std::atomic<int> released{0};
    std::thread giver([&] {
        for (int i = 0; i < rounds; ++i) {
            Semaphore* s = nullptr;
            while (!(s = shared.exchange(nullptr))) std::this_thread::yield();
            s->release(1);
            released = i + 1;
        }
    });
    for (int i = 0; i < rounds; ++i) {
        Semaphore* s = new Semaphore(0);
        shared = s;
        // Polling without a time-out takes the count as soon as it shows, when the giver may still
        // be inside release; the delete then follows at once.
        while (!s->wait(0)) {
        }
        delete s;
        while (released.load() != i + 1) std::this_thread::yield();
    }
    giver.join();
}

TEST(Semaphore, CloseIsIdempotent) {
    Semaphore s(1);
    s.close();
    EXPECT_EQ(s.getHandle(), nullptr);
    s.close();
}

// The failures of the system's semaphore calls end the process.
TEST(SemaphoreDeathTest, FailedCallsEndTheProcess) {
    // This style starts the test program anew for each child instead of only forking, which suits
    // code that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Semaphore full(Semaphore::maximumCount);
            full.release(1);
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
    EXPECT_EXIT(
        {
            Semaphore s(0);
            s.release(Semaphore::maximumCount + 1);
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
    EXPECT_EXIT(
        {
            Semaphore closed(1);
            closed.close();
            closed.wait(0);
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
    EXPECT_EXIT(
        {
            Semaphore invalid(-1);  // cannot be made: its first use fails
            invalid.wait(0);
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
}

}  // namespace
