#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
        std::lock_guard<std::mutex> hold(semaphore->lock);
        semaphore->closed = true;
        unused = semaphore->users == 0;
    }
    semaphore->changed.notify_all();
    if (unused) delete semaphore;
}

bool releaseSemaphore(SemaphoreHandle* semaphore, int32_t n) {
    if (!semaphore || n < 1) return false;
    {
        std::lock_guard<std::mutex> hold(semaphore->lock);
        if (semaphore->closed || n > semaphore->maximum - semaphore->count) return false;
        semaphore->count += n;
    }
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

bool lookUpHostAddress(uint8_t (&record)[hostAddressSize]) {
    std::memset(record, 0, sizeof record);
    char name[1026] = {};
    if (gethostname(name, 1025) != 0) return false;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    const addrinfo* chosen = nullptr;
    for (const addrinfo* a = found; a && !chosen; a = a->ai_next) {
        if (!a->ai_addr) continue;
        bool loopback = false;
        if (a->ai_family == AF_INET) {
            loopback = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        } else if (a->ai_family == AF_INET6) {
            loopback = IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        } else {
            continue;
        }
        if (!loopback) chosen = a;
    }
    if (!chosen) {
        for (const addrinfo* a = found; a && !chosen; a = a->ai_next)
            if (a->ai_addr && (a->ai_family == AF_INET || a->ai_family == AF_INET6)) chosen = a;
    }
    bool ok = chosen != nullptr;
    if (ok) {
        std::size_t n = chosen->ai_addrlen < sizeof record ? chosen->ai_addrlen : sizeof record;
        std::memcpy(record, chosen->ai_addr, n);
    }
    freeaddrinfo(found);
    return ok;
}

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
