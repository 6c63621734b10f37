// The operating-system services that the base library needs and that Windows
// and POSIX provide differently: thread ids, threads, counting semaphores, the
// sockets library and the wall clock. PlatformWin.cpp implements them with Win32 and
// Winsock calls, PlatformPosix.cpp natively; nothing else includes a system
// header of either kind.
#pragma once

#include <cstdint>

namespace TOVbase::Platform {

// The operating system's id of the calling thread; never 0, unique among the
// threads that run at the same time.
uint32_t currentThreadId();

// A thread of the operating system. Opaque: the handle that _beginthreadex
// gives on Windows, an object of the POSIX half natively.
struct ThreadHandle;
using ThreadRoutine = void (*)(void* argument);
// Starts routine(argument) on a new thread with the default stack size and
// stores the new thread's id (as currentThreadId gives it on that thread) in
// threadId before returning; the routine may already be running by then. Null, with nothing started and threadId
// untouched, when the thread cannot be made.
ThreadHandle* startThread(ThreadRoutine routine, void* argument, uint32_t* threadId);
// Gives the handle up; the thread, running or ended, is not affected. Null is
// ignored.
void closeThread(ThreadHandle* thread);
// Whether the operating system's major version is 6 or higher; always true
// natively.
bool isMajorVersion6OrLater();

// A counting semaphore with a maximum count. Opaque: a Win32 semaphore handle
// on Windows, an object of the POSIX half natively.
struct SemaphoreHandle;

// Null when the semaphore cannot be made (also for an initial count below 0
// or above the maximum, or a maximum below 1).
SemaphoreHandle* createSemaphore(int32_t initialCount, int32_t maximumCount);
// Gives the handle up. A thread still waiting on it wakes with `failed`
// natively and keeps waiting on Windows; callers close only idle semaphores.
void closeSemaphore(SemaphoreHandle* semaphore);
// Raises the count by n (n of 1 or more). False, with the count unchanged,
// when it would pass the maximum or the handle is null or closed.
bool releaseSemaphore(SemaphoreHandle* semaphore, int32_t n);

enum class WaitResult { taken, timedOut, failed };
// Takes one count, waiting at most the given milliseconds (below 0: no limit).
WaitResult waitSemaphore(SemaphoreHandle* semaphore, int32_t milliseconds);

// The sockets library: 0 when it started, else the start-up's error code. A
// native build has nothing to start.
int32_t startNetwork();
void stopNetwork();

// The size of the record that lookUpHostAddress fills.
constexpr int32_t hostAddressSize = 128;
// Fills record (zeroed first) with the socket address of this host: the first
// address of its name that is not a loopback address (127.0.0.1 or ::1), or
// the first one when all are; 16 bytes for IPv4, 28 for IPv6. False when the
// name or the addresses cannot be looked up. Needs a started network.
bool lookUpHostAddress(uint8_t (&record)[hostAddressSize]);

// The wall clock with milliseconds, and the time zone as the runtime knows it.
struct WallClock {
    int64_t seconds = 0;          // since 1970-01-01 00:00:00 UTC
    uint16_t milliseconds = 0;    // 0 .. 999
    int16_t timezoneMinutes = 0;  // minutes west of UTC, daylight saving not included
    int16_t daylight = 0;         // 1 when daylight saving time is in effect now
};
WallClock readWallClock();

}  // namespace TOVbase::Platform
