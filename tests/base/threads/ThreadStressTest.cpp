// Several thread objects, and threads that start, stop, request a stop of and
// join them at random for a bounded time, while another thread keeps making
// objects that delete themselves and races stoppers against their ends.
// Whatever the interleaving: never two live threads for one object, every
// thread started ends, every handle opened is closed, every block is given
// back, and nothing deadlocks (a watchdog ends the program if it does).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "CountingHooks.h"
#include "CountingThreadCalls.h"
#include "ThreadProbe.h"

namespace {

using threadtest::Body;
using threadtest::Probe;

// Ends the program when the test has not finished in time: a deadlock would
// otherwise hold it until ctest's time-out, without saying where.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread([this, limit] {
              std::unique_lock<std::mutex> hold(lock);
              if (!finished.wait_for(hold, limit, [this] { return done; })) {
                  std::fprintf(stderr, "thread stress: no end after %d s, a deadlock\n",
                               static_cast<int>(limit.count()));
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

TEST(ThreadStress, RandomCallsKeepEveryInvariant) {
    // Time-bounded rather than counted: a slow machine does fewer rounds, not
    // a longer test.
    constexpr auto duration = std::chrono::milliseconds(1500);
    constexpr int workers = 4;
    const Body sharedBodies[] = {Body::waitForStop, Body::returnAtOnce, Body::stopItself, Body::holdMonitorAndStop};

    Watchdog watchdog(std::chrono::seconds(240));
    Monitor held;  // shared by every run that holds a monitor
    testhost::CountingHooks hooks;
    const int64_t before = hooks.live();
    testhost::CountingThreadCalls calls;
    std::atomic<int> destroyed{0};
    std::atomic<int> created{0};
    const int freedBefore = Probe::freed.load();
    {
        std::vector<std::unique_ptr<Probe>> probes;
        for (int copy = 0; copy < 2; ++copy)
            for (Body body : sharedBodies) {
                probes.push_back(std::make_unique<Probe>(body));
                probes.back()->held = &held;
            }

        const auto end = std::chrono::steady_clock::now() + duration;
        std::atomic<bool> working{true};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                std::minstd_rand random(1234 + w);
                while (std::chrono::steady_clock::now() < end) {
                    Probe& probe = *probes[random() % probes.size()];
                    switch (random() % 4) {
                        case 0:
                            probe.start(nullptr);
                            break;
                        case 1:
                            probe.stop();
                            break;
                        case 2:
                            probe.requestStop();
                            break;
                        case 3:
                            probe.join();
                            break;
                    }
                }
            });
        // Keeps asking every object to stop, so that a join of a thread that
        // waits for a stop returns however the workers' calls fall.
        std::thread requester([&] {
            while (working.load()) {
                for (auto& probe : probes) probe->requestStop();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // Objects that delete themselves: each is touched only by its start
        // and by stoppers that are inside stop before its thread can end.
        std::thread maker([&] {
            std::minstd_rand random(99);
            while (std::chrono::steady_clock::now() < end) {
                const int kind = random() % 3;
                Probe* probe = new Probe(kind == 0   ? Body::returnAtOnce
                                         : kind == 1 ? Body::stopItself
                                                     : Body::waitForStoppers);
                probe->destroyed = &destroyed;
                probe->setDeleteOnExit(true);
                ++created;
                if (kind < 2) {
                    probe->start(nullptr);
                    continue;
                }
                // Kept here: once the last stopper is in, the object may go.
                const int wanted = 1 + static_cast<int>(random() % 3);
                probe->stoppersWanted = wanted;
                probe->start(nullptr);
                std::vector<std::thread> stoppers;
                for (int i = 0; i < wanted; ++i) stoppers.emplace_back([probe] { probe->stop(); });
                for (std::thread& t : stoppers) t.join();
            }
        });
        for (std::thread& t : threads) t.join();
        maker.join();
        working = false;
        requester.join();

        for (auto& probe : probes) {
            probe->stop();
            EXPECT_FALSE(probe->isRunning());
            EXPECT_FALSE(probe->overlapped) << static_cast<int>(probe->body);
            EXPECT_EQ(probe->runs.load(), probe->ends.load()) << static_cast<int>(probe->body);
            EXPECT_EQ(probe->live.load(), 0);
            EXPECT_FALSE(probe->pastStop);
        }
        EXPECT_GT(probes[0]->runs.load(), 0);
    }
    // The self-deleting objects whose threads end by themselves may still be
    // on their way out.
    EXPECT_TRUE(threadtest::eventually([&] { return Probe::freed.load() - freedBefore == created.load() + 8; }));
    EXPECT_EQ(destroyed.load(), created.load());
    EXPECT_GT(created.load(), 0);
    EXPECT_EQ(held.getOwner(), 0u);
    EXPECT_EQ(calls.open(), 0);
    EXPECT_EQ(hooks.live(), before);
}

}  // namespace
