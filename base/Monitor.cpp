#include "Monitor.h"

#include <climits>

#include "Memory.h"

uint32_t getCurrentThreadId() { return TOVbase::Platform::currentThreadId(); }

Monitor::Monitor(int32_t conditionCount) : mutex(1) { setConditionCount(conditionCount); }

Monitor::Monitor(const Monitor& other) : mutex(1) { setConditionCount(other.conditionCount); }

Monitor::~Monitor() {
    if (!mutex.getHandle()) return;
    enter(1);
    bool idle = true;
    for (int32_t i = 0; i < conditionCount; ++i)
        if (waiters[i] > 0) idle = false;
    // A queue's semaphore is left alone while a thread still waits on it.
    if (idle) setConditionCount(0);
    exit(1);
    mutex.close();
}

int32_t Monitor::enter(int32_t count) {
    if (count < 1) return 0;
    // A count that would carry the entries past the 32-bit range is refused:
    // they could not be counted, nor given back.
    if (isOwnedByCaller() && count > INT32_MAX - recursion) return 0;
    if (!isOwnedByCaller()) {
        mutex.wait(-1);
        owner.store(getCurrentThreadId(), std::memory_order_relaxed);
        recursion = 0;
    }
    recursion += count;
    return count;
}

int32_t Monitor::exit(int32_t count) {
    if (count == 0 || !isOwnedByCaller()) return 0;
    int32_t amount = (count < 0 || count > recursion) ? recursion : count;
    recursion -= amount;
    if (recursion == 0) {
        owner.store(0, std::memory_order_relaxed);
        mutex.release(1);
    }
    return amount;
}

bool Monitor::ensureCondition(int32_t condition) {
    return condition < conditionCount || setConditionCount(condition + 1);
}

bool Monitor::wait(int32_t condition, int32_t milliseconds) {
    if (!isOwnedByCaller() || condition < 0) return false;
    if (!ensureCondition(condition)) return false;
    int32_t entries = recursion;
    if (++waiters[condition] < 1) {
        // A notification was pending: take it without blocking, but still let
        // other threads in, as a wait does.
        exit(entries);
        enter(entries);
        return true;
    }
    Semaphore* queue = conditions[condition];
    exit(entries);
    bool notified = queue->wait(milliseconds);
    enter(entries);
    if (notified) return true;
    if (condition >= conditionCount) return false;  // the queue was removed meanwhile
    // A notify may have come between the time-out and taking the monitor back:
    // it counted this thread as a waiter and released a permit for it. Take
    // that permit now, so that it neither wakes a later wait nor leaves a
    // pending notification behind as well.
    if (queue->wait(0)) return true;
    --waiters[condition];
    return false;
}

void Monitor::notify(int32_t condition) {
    if (!isOwnedByCaller() || condition < 0) return;
    if (!ensureCondition(condition)) return;
    if (--waiters[condition] >= 0) conditions[condition]->release(1);
}

void Monitor::notifyAll(int32_t condition) {
    if (!isOwnedByCaller()) return;
    if (condition >= 0 && !ensureCondition(condition)) return;
    int32_t first = condition < 0 ? 0 : condition;
    int32_t last = condition < 0 ? conditionCount : condition + 1;
    for (int32_t i = first; i < last; ++i) {
        if (waiters[i] > 0) conditions[i]->release(waiters[i]);
        waiters[i] = 0;
    }
}

bool Monitor::setConditionCount(int32_t n) {
    if (n < 0) n = 0;
    Semaphore** newConditions = nullptr;
    int32_t* newWaiters = nullptr;
    if (n > 0) {
        newConditions = TOV_NEW Semaphore* [n];
        newWaiters = TOV_NEW int32_t[n];
        if (!newConditions || !newWaiters) {
            delete[] newConditions;
            delete[] newWaiters;
            return false;
        }
        int32_t kept = n < conditionCount ? n : conditionCount;
        for (int32_t i = 0; i < n; ++i) {
            if (i < kept) {
                newConditions[i] = conditions[i];
                newWaiters[i] = waiters[i];
                continue;
            }
            newConditions[i] = TOV_NEW Semaphore(0);
            newWaiters[i] = 0;
            if (!newConditions[i] || !newConditions[i]->getHandle()) {
                // A queue whose semaphore could not be made would end the
                // process at its first wait; refuse the resize instead.
                for (int32_t j = kept; j <= i; ++j) delete newConditions[j];
                delete[] newConditions;
                delete[] newWaiters;
                return false;
            }
        }
    }
    for (int32_t i = n; i < conditionCount; ++i) delete conditions[i];
    delete[] conditions;
    delete[] waiters;
    conditions = newConditions;
    waiters = newWaiters;
    conditionCount = n;
    return true;
}

TOVbase::Platform::SemaphoreHandle* Monitor::getHandle(int32_t condition) {
    if (condition < 0) return mutex.getHandle();
    if (!ensureCondition(condition)) return nullptr;
    return conditions[condition]->getHandle();
}
