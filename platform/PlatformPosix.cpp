#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Memory.h"
#include "Platform.h"

namespace TOVbase::Platform {

uint32_t currentThreadId() {
    // Kernel thread ids are positive and unique among live threads, like the
    // ids that Windows hands out.
    static thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

struct ThreadHandle {
    pthread_t thread;
};

namespace {

// Lives on the starting thread's stack until the new thread has reported its
// id; the new thread touches it no more once it has said so.
struct ThreadStart {
    ThreadRoutine routine;
    void* argument;
    std::mutex lock;
    std::condition_variable reported;
    uint32_t id = 0;
};

void* threadMain(void* record) {
    ThreadStart* start = static_cast<ThreadStart*>(record);
    ThreadRoutine routine = start->routine;
    void* argument = start->argument;
    {
        // Notified under the lock: the starter's record goes as soon as it
        // sees the id.
        std::lock_guard<std::mutex> hold(start->lock);
        start->id = currentThreadId();
        start->reported.notify_one();
    }
    routine(argument);
    return nullptr;
}

}  // namespace

ThreadHandle* startThread(ThreadRoutine routine, void* argument, uint32_t* threadId) {
    ThreadHandle* handle = TOV_NEW ThreadHandle;
    if (!handle) return nullptr;
    ThreadStart start{routine, argument, {}, {}};
    if (pthread_create(&handle->thread, nullptr, threadMain, &start) != 0) {
        delete handle;
        return nullptr;
    }
    // A kernel thread id exists only once the thread runs; the caller needs
    // it before the thread can do anything of its own, as Windows gives it.
    std::unique_lock<std::mutex> hold(start.lock);
    start.reported.wait(hold, [&start] { return start.id != 0; });
    *threadId = start.id;
    return handle;
}

void closeThread(ThreadHandle* thread) {
    if (!thread) return;
    pthread_detach(thread->thread);
    delete thread;
}

bool isMajorVersion6OrLater() { return true; }

// The count, its maximum and a closed flag under one lock. Waiters hold a
// place in `users`, so the last one out of a closed semaphore frees it.
struct SemaphoreHandle {
    std::mutex lock;
    std::condition_variable changed;
    int32_t count;
    int32_t maximum;
    int32_t users = 0;
    bool closed = false;

    SemaphoreHandle(int32_t initial, int32_t max) : count(initial), maximum(max) {}
};

SemaphoreHandle* createSemaphore(int32_t initialCount, int32_t maximumCount) {
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    return TOV_NEW SemaphoreHandle(initialCount, maximumCount);
}

void closeSemaphore(SemaphoreHandle* semaphore) {
    if (!semaphore) return;
    bool unused;
    {
        // Notified under the lock: once it is given up, the last waiter out
        // may already have deleted the semaphore.
        std::lock_guard<std::mutex> hold(semaphore->lock);
        semaphore->closed = true;
        unused = semaphore->users == 0;
        semaphore->changed.notify_all();
    }
    if (unused) delete semaphore;
}

bool releaseSemaphore(SemaphoreHandle* semaphore, int32_t n) {
    if (!semaphore || n < 1) return false;
    // Notified under the lock: a thread that takes the count as soon as the
    // lock is given up may destroy the semaphore at once, as it may a mutex.
    std::lock_guard<std::mutex> hold(semaphore->lock);
    if (semaphore->closed || n > semaphore->maximum - semaphore->count) return false;
    semaphore->count += n;
    if (n == 1)
        semaphore->changed.notify_one();
    else
        semaphore->changed.notify_all();
    return true;
}

WaitResult waitSemaphore(SemaphoreHandle* semaphore, int32_t milliseconds) {
    if (!semaphore) return WaitResult::failed;
    std::unique_lock<std::mutex> hold(semaphore->lock);
    if (semaphore->closed) return WaitResult::failed;
    ++semaphore->users;
    auto ready = [semaphore] { return semaphore->count > 0 || semaphore->closed; };
    if (milliseconds < 0)
        semaphore->changed.wait(hold, ready);
    else
        semaphore->changed.wait_until(hold, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                                      ready);
    WaitResult result = WaitResult::timedOut;
    if (semaphore->closed)
        result = WaitResult::failed;
    else if (semaphore->count > 0) {
        --semaphore->count;
        result = WaitResult::taken;
    }
    bool lastOut = --semaphore->users == 0 && semaphore->closed;
    hold.unlock();
    if (lastOut) delete semaphore;
    return result;
}

int32_t startNetwork() { return 0; }
void stopNetwork() {}

WallClock readWallClock() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    WallClock clock;
    clock.seconds = now.tv_sec;
    clock.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    tzset();
    clock.timezoneMinutes = static_cast<int16_t>(::timezone / 60);
    std::tm local = {};
    time_t t = now.tv_sec;
    if (localtime_r(&t, &local)) clock.daylight = local.tm_isdst > 0 ? 1 : 0;
    return clock;
}

}  // namespace TOVbase::Platform
