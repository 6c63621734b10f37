// A thread object whose run does one of a few things, counting what its
// threads did, and a wait for something that another thread brings about.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "CThread.h"
#include "Monitor.h"

namespace threadtest {

// Holds a monitor for as long as it lives, unwinding included.
class MonitorHold {
public:
    explicit MonitorHold(Monitor& held) : monitor(held) { monitor.enter(1); }
    ~MonitorHold() { monitor.exit(1); }
    MonitorHold(const MonitorHold&) = delete;
    MonitorHold& operator=(const MonitorHold&) = delete;

private:
    Monitor& monitor;
};

enum class Body {
    waitForStop,         // the default run
    returnAtOnce,        // returns as soon as it begins
    stopItself,          // stop from inside run
    startItself,         // start from inside run, then the default run
    joinItself,          // join from inside run, then the default run
    holdMonitorAndStop,  // stop from inside run while it holds `held`
    waitForStoppers,     // the default run's end, once `stoppersWanted` stoppers are inside stop
};

class Probe : public TOVbase::CThread {
public:
    explicit Probe(Body body) : body(body) {}
    ~Probe() override {
        if (destroyed) destroyed->fetch_add(1);
    }
    // Counted once the block is given back: from then on the allocation
    // counts hold their final values.
    static void operator delete(void* pointer) {
        ::operator delete(pointer);
        freed.fetch_add(1);
    }

    void run(void* argument) override {
        if (live.fetch_add(1) != 0) overlapped = true;
        runs.fetch_add(1);
        // Counted on the way out, also when the run unwinds.
        struct Out {
            Probe& probe;
            ~Out() {
                probe.live.fetch_sub(1);
                probe.ends.fetch_add(1);
            }
        } out{*this};
        switch (body) {
            case Body::waitForStop:
                CThread::run(argument);
                break;
            case Body::returnAtOnce:
                break;
            case Body::stopItself:
                stop();
                pastStop = true;
                break;
            case Body::startItself:
                start(argument);
                CThread::run(argument);
                break;
            case Body::joinItself:
                join();
                joinedItself = true;
                CThread::run(argument);
                break;
            case Body::holdMonitorAndStop: {
                MonitorHold hold(*held);
                stop();
                pastStop = true;
                break;
            }
            case Body::waitForStoppers:
                while (!isStopRequested() || stoppersInside.load() < stoppersWanted) std::this_thread::yield();
                break;
        }
    }

    // Called by every stop from another thread while it is inside, before it
    // waits.
    void requestStop() override {
        CThread::requestStop();
        stoppersInside.fetch_add(1);
    }

    const Body body;
    std::atomic<int> runs{0}, ends{0}, live{0};
    std::atomic<bool> overlapped{false}, pastStop{false}, joinedItself{false};
    std::atomic<int>* destroyed = nullptr;
    Monitor* held = nullptr;
    int stoppersWanted = 0;
    std::atomic<int> stoppersInside{0};
    static inline std::atomic<int> freed{0};
};

// Waits until the condition holds; false when it still does not after a
// minute, a bound that only a fault reaches, however loaded the machine.
inline bool eventually(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace threadtest
