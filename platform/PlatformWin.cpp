// Winsock's headers go before windows.h.
#include <winsock2.h>

#include <process.h>
#include <sys/timeb.h>
#include <windows.h>

#include <cstring>

#include "Memory.h"
#include "Platform.h"

namespace TOVbase::Platform {

// The id is the one startThread hands out for a thread, in the same width, so the two can be
// compared.
uint32_t currentThreadId() { return static_cast<uint32_t>(GetCurrentThreadId()); }

namespace {

// The routine and its argument, handed to the new thread and released by it.
struct ThreadStart {
    ThreadRoutine routine;
    void* argument;
};

// The fields are copied out and the record is released before the routine is called, so the record
// is gone however long the routine runs or however it ends the thread.
unsigned __stdcall threadMain(void* record) {
    ThreadStart* start = static_cast<ThreadStart*>(record);
    ThreadRoutine routine = start->routine;
    void* argument = start->argument;
    delete start;
    routine(argument);
    // Returning from the start routine is what ends a _beginthreadex thread
    // with its runtime state freed.
    return 0;
}

}  // namespace

// A ThreadHandle* is the Win32 thread handle itself.
ThreadHandle* startThread(ThreadRoutine routine, void* argument, uint32_t* threadId) {
    // The record lives on the heap because the new thread may read it after startThread has
    // returned.
    ThreadStart* start = TOV_NEW ThreadStart{routine, argument};
    if (!start) return nullptr;
    unsigned id = 0;
    uintptr_t handle = _beginthreadex(nullptr, 0, threadMain, start, 0, &id);
    // _beginthreadex reports failure with 0. No thread ran then, so the record still belongs to
    // this function.
    if (handle == 0) {
        delete start;
        return nullptr;
    }
    *threadId = static_cast<uint32_t>(id);
    return reinterpret_cast<ThreadHandle*>(handle);
}

// Closing the handle neither stops the thread nor waits for it.
void closeThread(ThreadHandle* thread) {
    if (thread) CloseHandle(reinterpret_cast<HANDLE>(thread));
}

bool isMajorVersion6OrLater() {
    OSVERSIONINFOW info = {};
    // GetVersionExW fails unless the size is filled in first.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return false;
    return info.dwMajorVersion >= 6;
}

// A SemaphoreHandle* is the Win32 handle itself.
SemaphoreHandle* createSemaphore(int32_t initialCount, int32_t maximumCount) {
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    HANDLE h = CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr);
    return static_cast<SemaphoreHandle*>(h);
}

void closeSemaphore(SemaphoreHandle* semaphore) {
    if (semaphore) CloseHandle(static_cast<HANDLE>(semaphore));
}

// The system refuses a release that would pass the maximum and leaves the count alone: at 2 of 3,
// n = 2 fails and the count stays 2.
bool releaseSemaphore(SemaphoreHandle* semaphore, int32_t n) {
    if (!semaphore || n < 1) return false;
    return ReleaseSemaphore(static_cast<HANDLE>(semaphore), n, nullptr) != 0;
}

WaitResult waitSemaphore(SemaphoreHandle* semaphore, int32_t milliseconds) {
    if (!semaphore) return WaitResult::failed;
    // A negative time waits without limit; 0 only tests the semaphore and returns at once.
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

// Returns 0 or a Winsock error code. Each successful start needs its own stopNetwork, since
// Winsock counts them.
int32_t startNetwork() { return WSAStartup(MAKEWORD(2, 2), &startUpRecord); }
void stopNetwork() { WSACleanup(); }

WallClock readWallClock() {
    __timeb64 now = {};
    _ftime64(&now);
    WallClock clock;
    clock.seconds = now.time;
    clock.milliseconds = now.millitm;
    // Minutes west of UTC, so a zone one hour ahead of UTC gives -60.
    clock.timezoneMinutes = now.timezone;
    clock.daylight = now.dstflag ? 1 : 0;
    return clock;
}

}  // namespace TOVbase::Platform
