// A counting semaphore with a maximum count of 65535, the primitive under
// every monitor.
#pragma once

#include <cstdint>

#include "Platform.h"

class Semaphore {
public:
    static constexpr int32_t maximumCount = 65535;

    explicit Semaphore(int32_t initialCount);
    // A new semaphore with the other's initial count, not its current count.
    Semaphore(const Semaphore& other);
    Semaphore& operator=(const Semaphore&) = delete;
    virtual ~Semaphore();

    // Gives the handle up; later waits and releases end the process.
    void close();
    // Raises the count by n; nothing for n below 1. A release past the maximum,
    // or on a semaphore that could not be made or is closed, ends the process.
    void release(int32_t n);
    // Takes one count, waiting at most the given milliseconds (below 0: no
    // limit); true when taken, false on time-out. A failed wait ends the process.
    bool wait(int32_t milliseconds);

    TOVbase::Platform::SemaphoreHandle* getHandle() const { return handle; }
    int32_t getInitialCount() const { return initialCount; }

private:
    TOVbase::Platform::SemaphoreHandle* handle;
    int32_t initialCount;
};
