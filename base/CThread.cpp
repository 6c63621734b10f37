#include "CThread.h"

#include "Memory.h"
#include "TOVbase.h"

namespace TOVbase {

bool isOperatingSystemVersion6OrLater() { return Platform::isMajorVersion6OrLater(); }

namespace {

constexpr int32_t endQueue = 0;
constexpr int32_t startQueue = 1;
constexpr int32_t stopQueue = 2;

// What the new thread needs; made by the starter, released by the new thread.
struct StartRecord {
    CThread* thread;
    void* argument;
};

// Thrown on the object's own thread to end it from inside run; caught only
// in the thread's entry, so that run's frames unwind on the way out.
struct ThreadExit {};

CThread::ThreadCalls threadCalls{Platform::startThread, Platform::closeThread};

// Wakes every waiter of the queue. A queue that does not exist yet has none,
// and making it could only fail for want of memory.
void wake(Monitor& monitor, int32_t queue) {
    if (queue < monitor.getConditionCount()) monitor.notifyAll(queue);
}

}  // namespace

CThread::ThreadCalls CThread::setThreadCalls(ThreadCalls calls) {
    ThreadCalls previous = threadCalls;
    threadCalls.start = calls.start ? calls.start : Platform::startThread;
    threadCalls.close = calls.close ? calls.close : Platform::closeThread;
    return previous;
}

CThread::CThread() : lock(0) {}

CThread::~CThread() {
    lock.enter(1);
    // Its thread would go on running on freed memory, and a caller inside
    // would wake in it.
    if (threadId != 0 || callers > 0) exitWithText("TOVbase Thread Error  object deleted while in use");
    // The handle of a thread that ended by itself.
    if (handle) threadCalls.close(handle);
    handle = nullptr;
    lock.exit(1);
}

bool CThread::isOwnThread() const { return threadId != 0 && threadId == getCurrentThreadId(); }

void CThread::run(void*) {
    // Waits on a queue rather than testing the flag without pause: the same
    // end without holding a processor.
    lock.enter(1);
    while (!stopRequested) lock.wait(stopQueue, -1);
    lock.exit(1);
}

void CThread::onIdle() {}

void CThread::requestStop() {
    lock.enter(1);
    stopRequested = running;
    if (stopRequested) wake(lock, stopQueue);
    lock.exit(1);
}

void CThread::start(void* argument) {
    lock.enter(1);
    // On its own thread a start would end the very thread that runs it,
    // halfway through.
    if (isOwnThread()) {
        lock.exit(1);
        return;
    }
    arrive();
    while (starting) lock.wait(startQueue, -1);
    starting = true;
    lock.exit(1);

    stop();
    launch(argument);

    lock.enter(1);
    starting = false;
    // Every waiter looks again; only one of them finds no start in progress.
    wake(lock, startQueue);
    leave();
}

void CThread::launch(void* argument) {
    StartRecord* record = TOV_NEW StartRecord{this, argument};
    if (!record) exitWithText("TOVbase Thread Error  no memory to start a thread");
    lock.enter(1);
    // A thread that ended by itself left its handle open.
    if (handle) threadCalls.close(handle);
    handle = nullptr;
    uint32_t id = 0;
    handle = threadCalls.start(threadEntry, record, &id);
    if (!handle) {
        lock.exit(1);
        delete record;
        exitWithText("TOVbase Thread Error  thread creation failed");
    }
    // Marked as running before anyone else can look: a stop that comes
    // before the new thread has begun must still find it.
    threadId = id;
    running = true;
    stopRequested = false;
    lock.exit(1);
}

void CThread::threadEntry(void* record) {
    StartRecord* start = static_cast<StartRecord*>(record);
    CThread* self = start->thread;
    void* argument = start->argument;
    delete start;
    try {
        self->run(argument);
    } catch (const ThreadExit&) {
        // Ended from inside run; its frames have unwound.
    }
    self->finish();
}

void CThread::finish() {
    lock.enter(1);
    running = false;
    stopRequested = false;
    threadId = 0;
    ++ended;
    wake(lock, endQueue);
    bool deleteNow = false;
    if (deleteOnExit) {
        if (callers > 0)
            deletePending = true;
        else
            deleteNow = true;
    }
    lock.exit(1);
    if (deleteNow) delete this;
}

void CThread::exitThread() {
    lock.enter(1);
    bool own = isOwnThread();
    lock.exit(1);
    if (!own) exitWithText("TOVbase Thread Error  exitThread called off the object's own thread");
    throw ThreadExit{};
}

void CThread::leave() {
    bool deleteNow = false;
    if (--callers == 0 && deletePending) {
        deletePending = false;
        // A start has launched a new thread meanwhile: that one deletes the
        // object when it ends.
        deleteNow = threadId == 0;
    }
    lock.exit(1);
    if (deleteNow) delete this;
}

void CThread::stop() {
    lock.enter(1);
    if (!running) {
        lock.exit(1);
        return;
    }
    if (isOwnThread()) {
        lock.exit(1);
        exitThread();
    }
    arrive();
    requestStop();
    join();
    // Only when no later start has launched a thread meanwhile: its launch
    // closed this handle already, and the one there now is the new thread's.
    if (threadId == 0 && handle) {
        threadCalls.close(handle);
        handle = nullptr;
    }
    leave();
}

void CThread::join() {
    lock.enter(1);
    if (threadId == 0 || isOwnThread()) {
        lock.exit(1);
        return;
    }
    arrive();
    const uint64_t found = ended;
    while (ended == found) lock.wait(endQueue, -1);
    leave();
}

void CThread::setDeleteOnExit(bool on) {
    lock.enter(1);
    deleteOnExit = on;
    lock.exit(1);
}

template <typename T>
T CThread::guarded(const T& field) {
    lock.enter(1);
    T result = field;
    lock.exit(1);
    return result;
}

bool CThread::isStopRequested() { return guarded(stopRequested); }

bool CThread::isRunning() { return guarded(running); }

bool CThread::isCurrentThread() { return guarded(threadId) == getCurrentThreadId(); }

uint32_t CThread::getThreadId() { return guarded(threadId); }

Platform::ThreadHandle* CThread::getHandle() { return guarded(handle); }

}  // namespace TOVbase
