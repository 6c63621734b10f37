#include "Synch.h"

#include <mutex>

#include "Memory.h"
#include "TOVbase.h"

namespace TOVbase {

namespace {

// The current table and its size are read without a lock on every lock
// operation; changes and the first making of the default table happen under
// `changing`, so two threads reaching the first use at once make one table.
// A table is replaced only before monitors are shared, so a reader never sees
// the size of one table with the other.
std::atomic<Monitor*> currentTable{nullptr};
std::atomic<int32_t> currentSize{0};
Monitor* defaultTable = nullptr;
std::mutex changing;

void makeDefaultCurrentLocked() {
    if (!defaultTable) {
        defaultTable = TOV_NEW Monitor[Synch::defaultTableSize];
        // Without monitors nothing can be guarded; like a failed semaphore call,
        // this ends the process at once (the exit log's time would need them).
        if (!defaultTable) fatalEnd();
    }
    currentSize.store(Synch::defaultTableSize, std::memory_order_relaxed);
    currentTable.store(defaultTable, std::memory_order_release);
}

// The monitor of order, or null when order is outside the current table.
Monitor* monitorOf(int32_t order) {
    Monitor* table = currentTable.load(std::memory_order_acquire);
    if (!table) {
        std::lock_guard<std::mutex> hold(changing);
        if (!currentTable.load(std::memory_order_relaxed)) makeDefaultCurrentLocked();
        table = currentTable.load(std::memory_order_relaxed);
    }
    if (order < 0 || order >= currentSize.load(std::memory_order_relaxed)) return nullptr;
    return &table[order];
}

[[noreturn]] void lockOrderBroken(int32_t order, int32_t held) {
    if (messageHandler) {
        StringRef module("TOVapi Error"), text("TOVbase Synchronization Error");
        messageHandler->message(4, false, &module, &text);
    }
    TOVbase::exit(0, "TOVbase Synchronization Error  order==%d m==%d", order, held);
}

}  // namespace

Synch::Synch(int32_t order) : order(order) { monitorOf(0); }

void Synch::notify(int32_t condition) {
    if (order == -1) return;
    if (Monitor* m = monitorOf(order)) m->notify(condition);
}

void Synch::notifyAll(int32_t condition) {
    if (order == -1) return;
    if (Monitor* m = monitorOf(order)) m->notifyAll(condition);
}

int32_t Synch::lockOrder(int32_t order, int32_t count) {
    if (order == -1 || count < 1) return 0;
    Monitor* wanted = monitorOf(order);
    if (!wanted) return 0;
    uint32_t self = getCurrentThreadId();
    // Taking a monitor again is allowed whatever else the thread holds.
    if (wanted->getOwner() != self) {
        int32_t size = currentSize.load(std::memory_order_relaxed);
        Monitor* table = currentTable.load(std::memory_order_acquire);
        for (int32_t m = order + 1; m < size; ++m)
            if (table[m].getOwner() == self) lockOrderBroken(order, m);
    }
    return wanted->enter(count);
}

int32_t Synch::unlockOrder(int32_t order, int32_t count) {
    if (order == -1 || count == 0) return 0;
    Monitor* m = monitorOf(order);
    return m ? m->exit(count) : 0;
}

bool Synch::isHeldByCurrentThread(int32_t order) {
    Monitor* m = monitorOf(order);
    return m && m->getOwner() == getCurrentThreadId();
}

void Synch::setMonitorTable(Monitor* table, int32_t size) {
    std::lock_guard<std::mutex> hold(changing);
    if (!table) {
        makeDefaultCurrentLocked();
        return;
    }
    currentSize.store(size < 0 ? 0 : size, std::memory_order_relaxed);
    currentTable.store(table, std::memory_order_release);
}

void Synch::getMonitorTable(Monitor*& table, int32_t& size) {
    monitorOf(0);
    table = currentTable.load(std::memory_order_acquire);
    size = currentSize.load(std::memory_order_relaxed);
}

void Synch::createMonitorTable(bool create) {
    std::lock_guard<std::mutex> hold(changing);
    if (create) {
        makeDefaultCurrentLocked();
        return;
    }
    if (!defaultTable) return;
    if (currentTable.load(std::memory_order_relaxed) == defaultTable) {
        currentTable.store(nullptr, std::memory_order_release);
        currentSize.store(0, std::memory_order_relaxed);
    }
    delete[] defaultTable;
    defaultTable = nullptr;
}

}  // namespace TOVbase
