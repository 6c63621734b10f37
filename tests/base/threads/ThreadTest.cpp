// The thread object's cases one at a time: with no thread, stopped from
// inside and from outside, started twice, started and joined from its own
// thread, deleting itself while others wait in it, and ending while run holds
// a monitor. Each case must leave every handle closed and every block given
// back.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "CountingHooks.h"
#include "CountingThreadCalls.h"
#include "ThreadProbe.h"

namespace {

using threadtest::Body;
using threadtest::eventually;
using threadtest::Probe;

// Lets a check ask about thread handles: opened() is a running total, open() counts those not yet
// closed. It holds just a reference, so the counter must outlive the check.
struct Counts {
    testhost::CountingThreadCalls& calls;
};

struct Case {
    const char* name;
    std::function<void(Counts&)> check;
};

const Case cases[] = {
    {"StopWithNoThreadChangesNothing",
     [](Counts& counts) {
         Probe probe(Body::waitForStop);
         probe.stop();
         EXPECT_FALSE(probe.isRunning());
         EXPECT_FALSE(probe.isStopRequested());
         EXPECT_EQ(probe.getThreadId(), 0u);
         EXPECT_EQ(probe.getHandle(), nullptr);
         EXPECT_EQ(counts.calls.opened(), 0);
     }},
    {"RequestStopWithNoThreadLeavesTheFlagClear",
     [](Counts&) {
         Probe probe(Body::returnAtOnce);
         probe.requestStop();
         EXPECT_FALSE(probe.isStopRequested());
         // Nor once a thread has come and gone.
         probe.start(nullptr);
         ASSERT_TRUE(eventually([&] { return !probe.isRunning(); }));
         probe.requestStop();
         EXPECT_FALSE(probe.isStopRequested());
     }},
    {"JoinWithNoThreadReturnsAtOnce",
     [](Counts&) {
         Probe probe(Body::returnAtOnce);
         probe.join();
         probe.start(nullptr);
         probe.join();
         EXPECT_FALSE(probe.isRunning());
         EXPECT_EQ(probe.ends.load(), 1);
         probe.join();
     }},
    {"StopFromInsideRunEndsTheThreadAtOnce",
     [](Counts& counts) {
         Probe probe(Body::stopItself);
         probe.start(nullptr);
         probe.join();
         EXPECT_FALSE(probe.isRunning());
         EXPECT_EQ(probe.getThreadId(), 0u);
         // stop does not return here. What shows that run was left is the Out object in
         // Probe::run, whose destructor counts the end as the stack unwinds; a stop that returned
         // would set pastStop.
         EXPECT_EQ(probe.ends.load(), 1);
         EXPECT_FALSE(probe.pastStop);
         // A thread that ended by itself leaves its handle to the next start
         // or to the destructor.
         EXPECT_EQ(counts.calls.open(), 1);
     }},
    {"StopFromInsideRunDeletesTheObjectWhenAsked",
     [](Counts&) {
         std::atomic<int> destroyed{0};
         // The freed count is shared by every Probe in the process, so only its growth from here
         // means anything.
         const int freedBefore = Probe::freed.load();
         Probe* probe = new Probe(Body::stopItself);
         probe->destroyed = &destroyed;
         probe->setDeleteOnExit(true);
         probe->start(nullptr);
         // The thread may already have deleted the object, so the pointer is not used after start.
         // Waiting for freed covers destroyed too, as the destructor counts before operator delete
         // does, and it keeps the local counter alive until the thread is done with it.
         EXPECT_TRUE(eventually([&] { return Probe::freed.load() == freedBefore + 1; }));
         EXPECT_EQ(destroyed.load(), 1);
     }},
    {"StopFromAnotherThreadReturnsOnceTheThreadEnded",
     [](Counts& counts) {
         Probe probe(Body::waitForStop);
         probe.start(nullptr);
         EXPECT_TRUE(probe.isRunning());
         EXPECT_NE(probe.getThreadId(), 0u);
         EXPECT_NE(probe.getHandle(), nullptr);
         probe.stop();
         // No polling is needed: stop returns after run has ended. It also closes the handle,
         // unlike a thread that ends by itself and leaves one open.
         EXPECT_EQ(probe.ends.load(), 1);
         EXPECT_FALSE(probe.isRunning());
         EXPECT_FALSE(probe.isStopRequested());
         EXPECT_EQ(probe.getThreadId(), 0u);
         EXPECT_EQ(probe.getHandle(), nullptr);
         EXPECT_EQ(counts.calls.open(), 0);
     }},
    {"SecondStartEndsTheFirstThreadFirst",
     [](Counts& counts) {
         Probe probe(Body::waitForStop);
         probe.start(nullptr);
         probe.start(nullptr);
         // start can return before the new thread enters run, hence the wait. By then the first
         // run must have ended and its handle must be closed, which leaves one end counted and one
         // handle open.
         EXPECT_TRUE(eventually([&] { return probe.runs.load() == 2; }));
         EXPECT_EQ(probe.ends.load(), 1);
         EXPECT_TRUE(probe.isRunning());
         EXPECT_EQ(counts.calls.open(), 1);
         probe.stop();
         EXPECT_EQ(probe.ends.load(), 2);
         EXPECT_FALSE(probe.overlapped);
     }},
    {"StartFromItsOwnThreadDoesNothing",
     [](Counts&) {
         Probe probe(Body::startItself);
         probe.start(nullptr);
         // This stop may arrive before the thread has reached run; one run begun and one ended is
         // expected all the same.
         probe.stop();
         EXPECT_EQ(probe.runs.load(), 1);
         EXPECT_EQ(probe.ends.load(), 1);
         // Nothing was left half started: the next start goes through.
         probe.start(nullptr);
         probe.stop();
         EXPECT_EQ(probe.runs.load(), 2);
         EXPECT_FALSE(probe.overlapped);
     }},
    {"JoinFromItsOwnThreadReturnsAtOnce",
     [](Counts&) {
         Probe probe(Body::joinItself);
         probe.start(nullptr);
         // The flag is set after join returns. A join that waited for its own thread would never
         // come back, and the flag would stay false.
         EXPECT_TRUE(eventually([&] { return probe.joinedItself.load(); }));
         EXPECT_TRUE(probe.isRunning());
         probe.stop();
         EXPECT_EQ(probe.ends.load(), 1);
     }},
    {"StoppersRacingASelfDeletingThreadAllReturn",
     [](Counts&) {
         // The thread ends only once every stopper is inside stop; it deletes
         // the object as they wake, and the last of them to leave must be the
         // one that does.
         for (int stoppers = 1; stoppers <= 3; ++stoppers) {
             std::atomic<int> destroyed{0};
             const int freedBefore = Probe::freed.load();
             Probe* probe = new Probe(Body::waitForStoppers);
             probe->destroyed = &destroyed;
             // A plain int that the new thread reads, so it must be set before start. With 2
             // wanted, run spins until both stoppers have been counted in requestStop.
             probe->stoppersWanted = stoppers;
             probe->setDeleteOnExit(true);
             probe->start(nullptr);
             std::vector<std::thread> threads;
             for (int i = 0; i < stoppers; ++i) threads.emplace_back([probe] { probe->stop(); });
             for (std::thread& t : threads) t.join();
             // Both counts are read without waiting, because the object is deleted before the last
             // stopper's stop returns and the joins above come after that.
             EXPECT_EQ(destroyed.load(), 1) << stoppers;
             EXPECT_EQ(Probe::freed.load(), freedBefore + 1) << stoppers;
         }
     }},
    {"RestartingASelfDeletingObjectKeepsIt",
     [](Counts&) {
         // The thread that a start ends is not the object's last: the new one
         // deletes it when it ends.
         std::atomic<int> destroyed{0};
         Probe* probe = new Probe(Body::waitForStop);
         probe->destroyed = &destroyed;
         probe->setDeleteOnExit(true);
         probe->start(nullptr);
         probe->start(nullptr);
         EXPECT_TRUE(eventually([&] { return probe->runs.load() == 2; }));
         EXPECT_EQ(destroyed.load(), 0);
         EXPECT_TRUE(probe->isRunning());
         // The object is gone when this returns, so the pointer must not be used again and the
         // count can be read directly.
         probe->stop();
         EXPECT_EQ(destroyed.load(), 1);
     }},
    {"StartOutlivesAThreadThatDeletesTheObjectAtOnce",
     [](Counts&) {
         for (int round = 0; round < 20; ++round) {
             std::atomic<int> destroyed{0};
             const int freedBefore = Probe::freed.load();
             // Odd rounds return from run and even rounds stop from inside it, so both ways of
             // ending race against a start that may still be at work on the object.
             Probe* probe = new Probe(round % 2 ? Body::returnAtOnce : Body::stopItself);
             probe->destroyed = &destroyed;
             probe->setDeleteOnExit(true);
             probe->start(nullptr);
             ASSERT_TRUE(eventually([&] { return Probe::freed.load() == freedBefore + 1; }));
             EXPECT_EQ(destroyed.load(), 1);
         }
     }},
    {"MonitorHeldByRunIsFreeOnceItStoppedItself",
     [](Counts&) {
         Monitor held;
         Probe probe(Body::holdMonitorAndStop);
         probe.held = &held;
         probe.start(nullptr);
         probe.join();
         EXPECT_EQ(probe.ends.load(), 1);
         EXPECT_FALSE(probe.pastStop);
         // stop unwinds run, which destroys the MonitorHold, and its destructor leaves the
         // monitor. Without the unwinding the owner would still be a thread that is gone.
         EXPECT_EQ(held.getOwner(), 0u);
         // And another thread can take it.
         EXPECT_EQ(held.enter(1), 1);
         EXPECT_EQ(held.getOwner(), getCurrentThreadId());
         EXPECT_EQ(held.exit(1), 1);
     }},
    {"AThreadThatEndedByItselfHasItsHandleClosedByTheNextStart",
     [](Counts& counts) {
         {
             // The block makes the destructor run before the final count, closing the handle the
             // third thread left. In round 3 three handles have been opened and one is open, so
             // the starts closed the other two.
             Probe probe(Body::returnAtOnce);
             for (int round = 1; round <= 3; ++round) {
                 probe.start(nullptr);
                 probe.join();
                 EXPECT_NE(probe.getHandle(), nullptr);
                 EXPECT_EQ(counts.calls.opened(), round);
                 EXPECT_EQ(counts.calls.open(), 1);
             }
         }
         EXPECT_EQ(counts.calls.open(), 0);
     }},
};

class ThreadCase : public testing::TestWithParam<Case> {};

// Runs one table entry. Handles are counted while their counter lives, memory after it is gone, so
// that blocks it may hold itself do not count as left behind. The hooks come first to see
// everything allocated inside the block.
TEST_P(ThreadCase, BehavesAndLeavesNothingBehind) {
    testhost::CountingHooks hooks;
    const int64_t before = hooks.live();
    {
        testhost::CountingThreadCalls calls;
        Counts counts{calls};
        GetParam().check(counts);
        EXPECT_EQ(calls.open(), 0);
    }
    EXPECT_EQ(hooks.live(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(OperatingSystemVersion, IsAtLeastSix) { EXPECT_TRUE(TOVbase::isOperatingSystemVersion6OrLater()); }

}  // namespace
