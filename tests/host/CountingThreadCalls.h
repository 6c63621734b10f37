// The thread calls of the thread object, counted: every handle that a start
// opens and every one that is closed, and a number of starts to refuse as if
// the operating system could make no more threads. Installed for the life of
// the object; the previous calls come back when it goes.
#pragma once

#include <atomic>
#include <cstdint>

#include "CThread.h"

namespace testhost {

class CountingThreadCalls {
public:
    CountingThreadCalls();
    ~CountingThreadCalls();
    CountingThreadCalls(const CountingThreadCalls&) = delete;
    CountingThreadCalls& operator=(const CountingThreadCalls&) = delete;

    int64_t opened() const { return openedCount.load(); }
    int64_t closed() const { return closedCount.load(); }
    // Handles opened and not closed yet.
    int64_t open() const { return opened() - closed(); }
    // The next count starts fail without making a thread.
    void failNext(int count) { failing.store(count); }

private:
    static TOVbase::Platform::ThreadHandle* start(TOVbase::Platform::ThreadRoutine routine, void* argument,
                                                  uint32_t* threadId);
    static void close(TOVbase::Platform::ThreadHandle* thread);

    static std::atomic<int64_t> openedCount;
    static std::atomic<int64_t> closedCount;
    static std::atomic<int> failing;
    TOVbase::CThread::ThreadCalls previous;
};

}  // namespace testhost
