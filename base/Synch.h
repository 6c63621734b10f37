// The process-wide table of ordered monitors. An object that guards a
// process-wide resource derives from Synch and names the monitor of that
// resource by its order. A thread may take a monitor only while it holds no
// monitor of a higher order, unless it holds that monitor already; breaking
// the rule ends the process.
#pragma once

#include <cstdint>

#include "Monitor.h"

namespace TOVbase {

class Synch {
public:
    // The size of the default table.
    static constexpr int32_t defaultTableSize = 13;
    // The monitors in use: the key/value files and the runtime's time conversions.
    static constexpr int32_t keyValueFileOrder = 6;
    static constexpr int32_t timeConversionOrder = 12;

    // order -1 takes no lock.
    explicit Synch(int32_t order);
    virtual ~Synch() {}

    int32_t lock(int32_t count = 1) { return lockOrder(order, count); }
    int32_t unlock(int32_t count = 1) { return unlockOrder(order, count); }
    void notify(int32_t condition);
    void notifyAll(int32_t condition);
    int32_t getOrder() const { return order; }

    // 0 and nothing else for order -1, a count below 1 or an order outside the
    // current table. Otherwise applies the lock-order rule and returns
    // Monitor::enter(count) of that monitor.
    static int32_t lockOrder(int32_t order, int32_t count);
    // 0 and nothing else for order -1, count 0 or an order outside the table;
    // otherwise Monitor::exit(count) of that monitor.
    static int32_t unlockOrder(int32_t order, int32_t count);
    static bool isHeldByCurrentThread(int32_t order);

    // A non-null table becomes current with the given size; null makes the
    // default table current (made when missing).
    static void setMonitorTable(Monitor* table, int32_t size);
    // The current table, the default one when none is current.
    static void getMonitorTable(Monitor*& table, int32_t& size);
    // true: makes the default table when missing and makes it current. false:
    // deletes the default table; when it was current, no table is current
    // until the next use makes a new default one.
    static void createMonitorTable(bool create);

protected:
    int32_t order;
};

}  // namespace TOVbase
