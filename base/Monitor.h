// A recursive monitor with any number of condition queues, built on
// semaphores: one for the monitor itself and one per queue.
#pragma once

#include <atomic>
#include <cstdint>

#include "Semaphore.h"

// The operating system's id of the calling thread (never 0).
uint32_t getCurrentThreadId();

class Monitor {
public:
    explicit Monitor(int32_t conditionCount = 0);
    // New semaphores and as many queues as the other has; none of its state.
    Monitor(const Monitor& other);
    Monitor& operator=(const Monitor&) = delete;
    virtual ~Monitor();

    // Takes count entries (nothing and 0 for a count below 1, and for a count
    // that would take the holder's entries past INT32_MAX), waiting for the
    // monitor when another thread holds it. Returns count.
    int32_t enter(int32_t count);
    // Gives back count entries, or all of them for a count below 0 or above the
    // entries held; 0 for count 0 or a caller that does not hold the monitor.
    // Returns the number given back.
    int32_t exit(int32_t count);
    // The holder's thread id, 0 when free.
    uint32_t getOwner() const { return owner.load(std::memory_order_relaxed); }

    // By the holder: gives the monitor up completely, waits for a notification
    // on queue condition (at most milliseconds; below 0: no limit), takes the
    // monitor back with the same entries. True when notified, false on
    // time-out, for a caller that does not hold the monitor and for a negative
    // condition. A notification given while nobody waited is taken at once.
    bool wait(int32_t condition, int32_t milliseconds);
    // By the holder: wakes one waiter of the queue, or leaves the notification
    // pending for the next wait when nobody waits.
    void notify(int32_t condition);
    // By the holder: wakes every waiter of the queue (of every queue for a
    // condition below 0) and drops its pending notifications.
    void notifyAll(int32_t condition);

    // Resizes the queues to n (none for n of 0 or less). False, with the queues
    // unchanged, when memory runs out.
    bool setConditionCount(int32_t n);
    int32_t getConditionCount() const { return conditionCount; }
    // The handle of the monitor's own semaphore (condition below 0) or of that
    // queue's, adding queues up to it when needed; null when it cannot be added.
    TOVbase::Platform::SemaphoreHandle* getHandle(int32_t condition);

private:
    bool isOwnedByCaller() const { return getOwner() == getCurrentThreadId(); }
    // Queues up to condition; false when memory runs out.
    bool ensureCondition(int32_t condition);

    // Read by every thread without the lock: a thread finds its own id here
    // only when it stored it itself, so the comparison needs no ordering; the
    // semaphore orders everything else.
    std::atomic<uint32_t> owner{0};
    int32_t recursion = 0;
    Semaphore mutex;
    Semaphore** conditions = nullptr;
    // Per queue: threads waiting minus notifications not yet taken (below 0:
    // notifications pending).
    int32_t* waiters = nullptr;
    int32_t conditionCount = 0;
};
