// Winsock's headers go before windows.h.
#include <winsock2.h>

#include <sys/timeb.h>
#include <windows.h>

#include <cstring>

#include "Platform.h"

namespace TOVbase::Platform {

uint32_t currentThreadId() { return static_cast<uint32_t>(GetCurrentThreadId()); }

// A SemaphoreHandle* is the Win32 handle itself.
SemaphoreHandle* createSemaphore(int32_t initialCount, int32_t maximumCount) {
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    HANDLE h = CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr);
    return static_cast<SemaphoreHandle*>(h);
}

void closeSemaphore(SemaphoreHandle* semaphore) {
    if (semaphore) CloseHandle(static_cast<HANDLE>(semaphore));
}

bool releaseSemaphore(SemaphoreHandle* semaphore, int32_t n) {
    if (!semaphore || n < 1) return false;
    return ReleaseSemaphore(static_cast<HANDLE>(semaphore), n, nullptr) != 0;
}

WaitResult waitSemaphore(SemaphoreHandle* semaphore, int32_t milliseconds) {
    if (!semaphore) return WaitResult::failed;
    DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    switch (WaitForSingleObject(static_cast<HANDLE>(semaphore), limit)) {
        case WAIT_OBJECT_0:
            return WaitResult::taken;
        case WAIT_TIMEOUT:
            return WaitResult::timedOut;
        default:
            return WaitResult::failed;
    }
}

namespace {
WSADATA startUpRecord;
}

int32_t startNetwork() { return WSAStartup(MAKEWORD(2, 2), &startUpRecord); }
void stopNetwork() { WSACleanup(); }

WallClock readWallClock() {
    __timeb64 now = {};
    _ftime64(&now);
    WallClock clock;
    clock.seconds = now.time;
    clock.milliseconds = now.millitm;
    clock.timezoneMinutes = now.timezone;
    clock.daylight = now.dstflag ? 1 : 0;
    return clock;
}

}  // namespace TOVbase::Platform
