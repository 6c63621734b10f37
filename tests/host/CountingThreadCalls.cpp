/*
 * Puts counting functions in front of the platform's thread start and close for as long as one
 * object lives. The counters are static because the installed functions have no object to reach,
 * so the constructor zeroes them before it installs the pair.
 */
#include "CountingThreadCalls.h"

namespace testhost {

std::atomic<int64_t> CountingThreadCalls::openedCount{0};
std::atomic<int64_t> CountingThreadCalls::closedCount{0};
std::atomic<int> CountingThreadCalls::failing{0};

CountingThreadCalls::CountingThreadCalls() {
    openedCount = 0;
    closedCount = 0;
    failing = 0;
    previous = TOVbase::CThread::setThreadCalls({start, close});
}

CountingThreadCalls::~CountingThreadCalls() { TOVbase::CThread::setThreadCalls(previous); }

TOVbase::Platform::ThreadHandle* CountingThreadCalls::start(TOVbase::Platform::ThreadRoutine routine, void* argument,
                                                            uint32_t* threadId) {
    int left = failing.load();
    // A failed exchange reloads left, so starts racing on several threads each use up one refusal.
    // After failNext(2) two calls leave with left at 2 and 1, and a third finds 0.
    while (left > 0 && !failing.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) return nullptr;
    TOVbase::Platform::ThreadHandle* thread = TOVbase::Platform::startThread(routine, argument, threadId);
    if (thread) ++openedCount;
    return thread;
}

void CountingThreadCalls::close(TOVbase::Platform::ThreadHandle* thread) {
    if (thread) ++closedCount;
    TOVbase::Platform::closeThread(thread);
}

}  // namespace testhost
