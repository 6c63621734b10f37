#include "Semaphore.h"

#include "TOVbase.h"

// A semaphore that could not be made has a null handle; its first use fails
// and ends the process, like every other failure of the system's calls.
Semaphore::Semaphore(int32_t initialCount)
    : handle(TOVbase::Platform::createSemaphore(initialCount, maximumCount)), initialCount(initialCount) {}

Semaphore::Semaphore(const Semaphore& other) : Semaphore(other.initialCount) {}

Semaphore::~Semaphore() { close(); }

void Semaphore::close() {
    if (!handle) return;
    TOVbase::Platform::closeSemaphore(handle);
    handle = nullptr;
}

void Semaphore::release(int32_t n) {
    if (n < 1) return;
    if (!TOVbase::Platform::releaseSemaphore(handle, n)) TOVbase::fatalEnd();
}

bool Semaphore::wait(int32_t milliseconds) {
    switch (TOVbase::Platform::waitSemaphore(handle, milliseconds)) {
        case TOVbase::Platform::WaitResult::taken:
            return true;
        case TOVbase::Platform::WaitResult::timedOut:
            return false;
        case TOVbase::Platform::WaitResult::failed:
            break;
    }
    TOVbase::fatalEnd();
}
