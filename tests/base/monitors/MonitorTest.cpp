#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "CountingHooks.h"
#include "Monitor.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A time-out that a wait which should return at once would plainly have
// honoured: checks bound the time by a part of it, never by a guess at how
// fast the machine is.
constexpr int32_t longWait = 60000;

// Runs f on a thread of its own and waits for it.
template <class F>
void onOtherThread(F f) {
    std::thread t(f);
    t.join();
}

TEST(Monitor, EnterAndExitCountEntries) {
    Monitor m;
    EXPECT_EQ(m.getOwner(), 0u);
    EXPECT_EQ(m.enter(0), 0);
    EXPECT_EQ(m.enter(-2), 0);
    EXPECT_EQ(m.getOwner(), 0u);
    EXPECT_EQ(m.exit(1), 0);  // not held

    EXPECT_EQ(m.enter(2), 2);
    EXPECT_EQ(m.getOwner(), getCurrentThreadId());
    EXPECT_EQ(m.enter(1), 1);
    EXPECT_EQ(m.exit(0), 0);
    EXPECT_EQ(m.exit(1), 1);
    EXPECT_EQ(m.getOwner(), getCurrentThreadId());
    // More than held, or a negative count, gives back every entry.
    EXPECT_EQ(m.exit(5), 2);
    EXPECT_EQ(m.getOwner(), 0u);

    m.enter(3);
    EXPECT_EQ(m.exit(-1), 3);
    EXPECT_EQ(m.getOwner(), 0u);
}

// The entries are a signed 32-bit count: a count that would carry them past
// it is refused, and what is held stays as it was.
TEST(Monitor, EntriesBeyondTheCountingRangeAreRefused) {
    Monitor m;
    EXPECT_EQ(m.enter(INT32_MAX), INT32_MAX);
    EXPECT_EQ(m.enter(1), 0);
    EXPECT_EQ(m.enter(INT32_MAX), 0);
    EXPECT_EQ(m.exit(1), 1);
    EXPECT_EQ(m.enter(1), 1) << "room for one again";
    EXPECT_EQ(m.enter(1), 0);
    EXPECT_EQ(m.exit(-1), INT32_MAX);
    EXPECT_EQ(m.getOwner(), 0u);
}

TEST(Monitor, OnlyTheOwnerReleasesWaitsAndNotifies) {
    Monitor m(1);
    m.enter(1);
    onOtherThread([&] {
        EXPECT_EQ(m.exit(1), 0);
        EXPECT_EQ(m.exit(-1), 0);
        // Returns at once: a wait that honoured its long time-out would
        // take twice the bound, which no load on the machine explains.
        auto start = Clock::now();
        EXPECT_FALSE(m.wait(0, longWait));
        EXPECT_LT(Clock::now() - start, milliseconds(longWait / 2));
        m.notify(0);  // ignored: would leave a pending notification otherwise
        m.notifyAll(-1);
    });
    EXPECT_EQ(m.getOwner(), getCurrentThreadId());
    EXPECT_FALSE(m.wait(0, 0));
    EXPECT_FALSE(m.wait(-1, 0));
    m.exit(1);
}

TEST(Monitor, AnotherThreadWaitsForTheMonitor) {
    Monitor m;
    m.enter(1);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        m.enter(1);
        entered = true;
        m.exit(1);
    });
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(entered);
    m.exit(1);
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(m.getOwner(), 0u);
}

TEST(Monitor, NotificationsWithoutWaiterStayPendingOneEach) {
    Monitor m(1);
    m.enter(2);
    m.notify(0);
    m.notify(0);
    auto start = Clock::now();
    EXPECT_TRUE(m.wait(0, longWait));
    EXPECT_TRUE(m.wait(0, longWait));
    EXPECT_LT(Clock::now() - start, milliseconds(longWait));
    EXPECT_FALSE(m.wait(0, 20));

    // A notify all drops what is pending.
    m.notify(0);
    m.notify(0);
    m.notifyAll(0);
    EXPECT_FALSE(m.wait(0, 20));
    m.notify(0);
    m.notifyAll(-1);
    EXPECT_FALSE(m.wait(0, 20));
    // The wait gave the monitor back with the same entries.
    EXPECT_EQ(m.exit(-1), 2);
}

TEST(Monitor, TimedOutWaitLeavesTheCounterAsItWas) {
    Monitor m(1);
    m.enter(1);
    auto start = Clock::now();
    EXPECT_FALSE(m.wait(0, 40));
    EXPECT_GE(Clock::now() - start, milliseconds(30));
    // One notify now is one pending notification, not absorbed and not doubled.
    m.notify(0);
    EXPECT_TRUE(m.wait(0, 0));
    EXPECT_FALSE(m.wait(0, 0));
    m.exit(1);
}

TEST(Monitor, NotifyWakesAWaiterOnAnotherThread) {
    Monitor m(1);
    std::atomic<int> result{-1};
    m.enter(1);
    std::thread waiter([&] {
        m.enter(1);
        result = m.wait(0, -1) ? 1 : 0;
        EXPECT_EQ(m.getOwner(), getCurrentThreadId());
        m.exit(1);
    });
    m.exit(1);
    // Notify until the waiter has taken one; the surplus stays pending.
    int notifies = 0;
    while (result.load() < 0) {
        std::this_thread::sleep_for(milliseconds(10));
        m.enter(1);
        m.notify(0);
        ++notifies;
        m.exit(1);
    }
    waiter.join();
    EXPECT_EQ(result, 1);
    m.enter(1);
    for (int i = 1; i < notifies; ++i) EXPECT_TRUE(m.wait(0, 0));
    EXPECT_FALSE(m.wait(0, 0));
    m.exit(1);
}

// The wait of one thread times out while another holds the monitor; the
// holder then notifies, still counting the timed-out thread as a waiter. That
// notification belongs to the timed-out wait: it answers true, and nothing is
// left over for later waits.
TEST(Monitor, NotifyBetweenTimeOutAndReentryIsNeitherLostNorCountedTwice) {
    Monitor m(1);
    std::atomic<bool> waiting{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        m.enter(1);
        waiting = true;
        result = m.wait(0, 30) ? 1 : 0;
        m.exit(1);
    });
    while (!waiting) std::this_thread::yield();
    m.enter(1);                                      // taken while the waiter is inside its wait
    std::this_thread::sleep_for(milliseconds(200));  // its time-out passes meanwhile
    m.notify(0);
    m.exit(1);
    waiter.join();
    EXPECT_EQ(result, 1);
    m.enter(1);
    EXPECT_FALSE(m.wait(0, 20));
    EXPECT_FALSE(m.wait(0, 20));
    m.exit(1);
}

TEST(Monitor, NotifyAllWakesEveryWaiterOfTheQueue) {
    Monitor m(2);
    std::atomic<int> waiting{0}, woken{0};
    std::thread waiters[3];
    for (std::thread& t : waiters)
        t = std::thread([&] {
            m.enter(1);
            ++waiting;
            if (m.wait(1, -1)) ++woken;
            m.exit(1);
        });
    // Every waiter is counted once it is inside its wait, which it entered
    // holding the monitor: taking the monitor after the count reached 3 means
    // all three wait.
    while (waiting < 3) std::this_thread::yield();
    m.enter(1);
    m.notifyAll(0);  // another queue: nobody wakes
    m.exit(1);
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(woken, 0);
    m.enter(1);
    m.notifyAll(1);
    m.exit(1);
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(woken, 3);
    m.enter(1);
    EXPECT_FALSE(m.wait(1, 0));
    m.exit(1);
}

TEST(Monitor, QueuesAreAddedWhenAConditionIsBeyondTheCount) {
    Monitor m;
    EXPECT_EQ(m.getConditionCount(), 0);
    m.enter(1);
    m.notify(2);
    EXPECT_EQ(m.getConditionCount(), 3);
    EXPECT_TRUE(m.wait(2, 0));  // the notification stayed pending on the new queue
    EXPECT_FALSE(m.wait(4, 0));
    EXPECT_EQ(m.getConditionCount(), 5);
    m.notifyAll(6);
    EXPECT_EQ(m.getConditionCount(), 7);
    m.exit(1);
    EXPECT_NE(m.getHandle(-1), nullptr);
    EXPECT_NE(m.getHandle(8), nullptr);
    EXPECT_EQ(m.getConditionCount(), 9);
    EXPECT_NE(m.getHandle(8), m.getHandle(7));
}

TEST(Monitor, ResizingKeepsTheFirstQueuesAndBalancesItsAllocations) {
    testhost::CountingHooks hooks;
    {
        Monitor m(2);
        m.enter(1);
        m.notify(1);  // pending on queue 1
        auto* kept = m.getHandle(1);
        EXPECT_TRUE(m.setConditionCount(4));
        EXPECT_EQ(m.getHandle(1), kept);
        EXPECT_TRUE(m.wait(1, 0));
        EXPECT_TRUE(m.setConditionCount(1));
        EXPECT_EQ(m.getConditionCount(), 1);
        EXPECT_TRUE(m.setConditionCount(0));
        EXPECT_EQ(m.getConditionCount(), 0);
        EXPECT_TRUE(m.setConditionCount(-3));
        EXPECT_EQ(m.getConditionCount(), 0);
        m.exit(1);

        Monitor copy(m);
        EXPECT_EQ(copy.getConditionCount(), 0);
        Monitor three(3);
        Monitor copyOfThree(three);
        EXPECT_EQ(copyOfThree.getConditionCount(), 3);
        EXPECT_NE(copyOfThree.getHandle(0), three.getHandle(0));
    }
    EXPECT_EQ(hooks.live(), 0);
}

TEST(Monitor, ResizeThatRunsOutOfMemoryChangesNothing) {
    testhost::CountingHooks hooks;
    {
        Monitor m(2);
        for (int skip = 0; skip < 12; ++skip) {
            int64_t before = hooks.live();
            hooks.failAfter(skip, 1);
            bool resized = m.setConditionCount(5);
            hooks.failAfter(0, 0);
            if (resized) break;
            EXPECT_EQ(m.getConditionCount(), 2) << "failing after " << skip;
            EXPECT_EQ(hooks.live(), before) << "failing after " << skip;
        }
        EXPECT_EQ(m.getConditionCount(), 5);
        // A queue that cannot be added makes the wait fail and the notify do nothing.
        m.enter(1);
        hooks.failNext(1);
        EXPECT_FALSE(m.wait(9, 0));
        hooks.failNext(1);
        m.notify(9);
        EXPECT_EQ(m.getConditionCount(), 5);
        m.exit(1);
    }
    EXPECT_EQ(hooks.live(), 0);
}

}  // namespace
