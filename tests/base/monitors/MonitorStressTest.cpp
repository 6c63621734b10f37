// Several threads at once on the process-wide monitors and on one monitor's
// queue: mutual exclusion, re-entry in lock order, and notifications that
// are each taken exactly once, also when waits time out all the time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Synch.h"

namespace {

using TOVbase::Synch;

TEST(MonitorStress, ProcessWideMonitorsExcludeAndReenter) {
    constexpr int threads = 6, rounds = 3000;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    long long counter = 0;  // guarded by monitor 6 alone
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                Synch::lockOrder(Synch::keyValueFileOrder, 1);
                Synch::lockOrder(Synch::keyValueFileOrder, 1);  // re-entry
                if (inside.fetch_add(1) != 0) overlapped = true;
                ++counter;
                if (i % 7 == 0) {
                    // In order: 12 while holding 6, and 12 again.
                    Synch::lockOrder(Synch::timeConversionOrder, 1);
                    Synch::lockOrder(Synch::timeConversionOrder, 1);
                    if (!Synch::isHeldByCurrentThread(Synch::timeConversionOrder)) overlapped = true;
                    Synch::unlockOrder(Synch::timeConversionOrder, 2);
                }
                if (i % 50 == 0) std::this_thread::yield();
                inside.fetch_sub(1);
                Synch::unlockOrder(Synch::keyValueFileOrder, 1);
                if (!Synch::isHeldByCurrentThread(Synch::keyValueFileOrder)) overlapped = true;
                Synch::unlockOrder(Synch::keyValueFileOrder, 1);
            }
        });
    for (std::thread& w : workers) w.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, static_cast<long long>(threads) * rounds);
    EXPECT_FALSE(Synch::isHeldByCurrentThread(Synch::keyValueFileOrder));
}

// Producers notify, consumers wait with time-outs of 0 and 1 ms, so that
// time-outs race with notifications all the time. Every notification must be
// taken by exactly one wait: none lost and none taken twice (more waits would
// succeed than there were notifications).
//
// A consumer gives up only after the producers are done and its waits have
// failed many times in a row: by then every notification not yet taken is
// pending, or held by a wait that will answer true, so a run that stops short
// has lost one, however slowly the machine runs.
TEST(MonitorStress, CountedNotificationsAreTakenExactlyOnce) {
    constexpr int producers = 3, consumers = 4, notifiesEach = 1500;
    constexpr int total = producers * notifiesEach;
    constexpr int failuresWhenDone = 1000;
    Monitor m(1);
    std::atomic<int> taken{0};
    std::atomic<int> producing{producers};
    std::atomic<bool> overlapped{false};
    std::atomic<int> inside{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < notifiesEach; ++i) {
                m.enter(1);
                if (inside.fetch_add(1) != 0) overlapped = true;
                m.notify(0);
                inside.fetch_sub(1);
                m.exit(1);
                if ((i + p) % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            --producing;
        });
    for (int c = 0; c < consumers; ++c)
        threads.emplace_back([&] {
            int round = 0, failedInARow = 0;
            while (taken.load() < total && failedInARow < failuresWhenDone) {
                const bool done = producing.load() == 0;
                m.enter(2);
                bool notified = m.wait(0, round++ % 2);
                // The wait gave back and took again both entries.
                if (inside.fetch_add(1) != 0) overlapped = true;
                if (m.exit(1) != 1 || m.getOwner() != getCurrentThreadId()) overlapped = true;
                if (notified) ++taken;
                inside.fetch_sub(1);
                m.exit(1);
                failedInARow = notified || !done ? 0 : failedInARow + 1;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(taken.load(), total);
    // Nothing left over: no pending notification, no stray permit.
    m.enter(1);
    EXPECT_FALSE(m.wait(0, 20));
    m.exit(1);
}

}  // namespace
