/*
 * Counts, refuses and checks allocations through two static hook functions that report to the
 * instance in current, under one lock. allocate applies the planned failures, then stores each
 * block's size in a fixed address table; release takes the size back out and, while poisoning,
 * fills the block and parks it in a ring. A parked block is checked for changed bytes when it is
 * finally freed. Instances nest like a stack, so they must be destroyed in reverse order of
 * creation.
 */
#include "CountingHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testhost {

CountingHooks* CountingHooks::current = nullptr;

namespace {

// One lock over every hook call: the window tests allocate on several
// threads. A spin lock, since the hooks must not allocate.
std::atomic_flag hookLock = ATOMIC_FLAG_INIT;

class HookGuard {
public:
    // The lock is not recursive: a function holding a guard would spin forever if it called
    // another that takes one.
    HookGuard() {
        while (hookLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~HookGuard() { hookLock.clear(std::memory_order_release); }
};

constexpr int64_t notFound = -1;
constexpr int64_t notTracking = -2;

}  // namespace

// Blocks come from malloc exactly as with the default hooks, so a block may be
// made under one and released under the other; counts are meant to be
// compared before and after an operation.
CountingHooks::CountingHooks(bool installHere)
    : installed(installHere), oldAllocate(allocateHook), oldRelease(releaseHook), previous(current) {
    HookGuard guard;
    current = this;
    if (installed) {
        allocateHook = allocate;
        releaseHook = release;
    }
}

CountingHooks::~CountingHooks() {
    {
        HookGuard guard;
        if (installed) {
            allocateHook = oldAllocate;
            releaseHook = oldRelease;
        }
        // A nested instance hands counting back to the one it interrupted.
        current = previous;
    }
    // Runs after the block above has ended because releaseHeld takes the lock itself.
    releaseHeld();
}

void* CountingHooks::allocate(uint64_t size, const char* file, int32_t line) {
    HookGuard guard;
    CountingHooks* self = current;
    // An empty failingFile matches every source. Skips are used up before failures: after
    // failAfter(2, 1) two allocations succeed, the third returns null and the fourth succeeds. A
    // refused allocation is not counted in allocations.
    if (self && !Sparing::active() &&
        (!self->failingFile[0] || std::strcmp(self->failingFile, file ? file : "") == 0)) {
        if (self->succeedFirst > 0) {
            --self->succeedFirst;
        } else if (self->failing > 0) {
            --self->failing;
            return nullptr;
        }
    }
    // A request for zero bytes still gets a block of its own, so null means failure; the recorded
    // size stays 0.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block && self) {
        ++self->allocations;
        self->remember(block, size);
        self->lastAllocation.size = size;
        std::snprintf(self->lastAllocation.file, sizeof self->lastAllocation.file, "%s", file ? file : "");
        self->lastAllocation.line = line;
        // Allocation n lands in slot n % 16, counting from 1, so the 17th overwrites the first.
        self->recentAllocations[self->allocations % keptAllocations] = self->lastAllocation;
    }
    return block;
}

void CountingHooks::failAfterFrom(const char* file, int skip, int count) {
    // failAfter clears failingFile, so the name has to be copied afterwards.
    failAfter(skip, count);
    std::snprintf(failingFile, sizeof failingFile, "%s", file ? file : "");
}

bool CountingHooks::allocatedFromSince(int64_t since, const char* file) const {
    // Walks back from the newest and stops where records are overwritten: with 20 allocations and
    // since 2, it looks at 20 down to 5.
    for (int64_t n = allocations; n > since && allocations - n < keptAllocations; --n)
        if (std::strcmp(recentAllocations[n % keptAllocations].file, file) == 0) return true;
    return false;
}

void CountingHooks::release(void* pointer, const char* file, int32_t line) {
    if (!pointer) return;
    HookGuard guard;
    CountingHooks* self = current;
    // The hook functions can be handed on, so a block may arrive while no instance exists; it is
    // freed uncounted.
    if (!self) {
        std::free(pointer);
        return;
    }
    ++self->releases;
    const int64_t size = self->forget(pointer);
    // Once tracking has stopped, forget returns notTracking instead, and an unknown block is no
    // longer counted as foreign.
    if (size == notFound) ++self->foreignReleases;
    std::snprintf(self->lastRelease.file, sizeof self->lastRelease.file, "%s", file ? file : "");
    self->lastRelease.line = line;
    if (!self->poisoning || size < 0) {
        std::free(pointer);
        return;
    }
    std::memset(pointer, poison, static_cast<size_t>(size));
    int slot;
    // Slots fill in order until 512 blocks are held. After that heldNext points at the oldest,
    // which is checked and freed before its slot is reused: the 513th block replaces the one in
    // slot 0.
    if (self->heldCount < heldBlocks) {
        slot = self->heldCount++;
    } else {
        slot = self->heldNext;
        self->heldNext = (self->heldNext + 1) % heldBlocks;
        self->freeHeld(slot);
    }
    self->held[slot] = pointer;
    self->heldSizes[slot] = static_cast<uint64_t>(size);
}

// The caller must hold the lock. A damaged block counts once however many bytes changed, and an
// emptied slot is skipped.
void CountingHooks::freeHeld(int index) {
    auto* bytes = static_cast<const uint8_t*>(held[index]);
    if (!bytes) return;
    for (uint64_t i = 0; i < heldSizes[index]; ++i) {
        if (bytes[i] != poison) {
            ++poisonViolations;
            break;
        }
    }
    std::free(held[index]);
    held[index] = nullptr;
}

void CountingHooks::setPoisoning(bool on) {
    {
        HookGuard guard;
        // Switched off before the hold is emptied, so that no other thread can park a block after
        // releaseHeld is done.
        poisoning = on;
    }
    if (!on) releaseHeld();
}

void CountingHooks::releaseHeld() {
    HookGuard guard;
    for (int i = 0; i < heldCount; ++i) freeHeld(i);
    heldCount = 0;
    heldNext = 0;
}

namespace {
// Marks a slot whose block was released. Address 1 cannot be a block from malloc, and unlike null
// it does not end a search.
const void* const removed = reinterpret_cast<const void*>(uintptr_t{1});
std::size_t slotOf(const void* pointer, int size) {
    // Alignment leaves the lowest address bits nearly constant, so they are dropped before the
    // multiplication spreads the rest.
    return (reinterpret_cast<uintptr_t>(pointer) >> 4) * 2654435761u % static_cast<unsigned>(size);
}
}  // namespace

int CountingHooks::findSlot(const void* pointer) const {
    std::size_t slot = slotOf(pointer, tableSize);
    for (int probe = 0; probe < tableSize; ++probe, slot = (slot + 1) % tableSize) {
        if (blocks[slot] == pointer) return static_cast<int>(slot);
        if (!blocks[slot]) return -1;
    }
    return -1;
}

void CountingHooks::remember(const void* pointer, uint64_t size) {
    if (!tracked) return;
    std::size_t slot = slotOf(pointer, tableSize);
    for (int probe = 0; probe < tableSize; ++probe, slot = (slot + 1) % tableSize) {
        if (!blocks[slot] || blocks[slot] == removed) {
            blocks[slot] = pointer;
            sizes[slot] = size;
            return;
        }
    }
    // Reached only when all 8192 slots hold unreleased blocks. Nothing sets tracked again, so
    // sizes and isLive are lost for the rest of this instance's life.
    tracked = false;
}

int64_t CountingHooks::forget(const void* pointer) {
    if (!tracked) return notTracking;
    int slot = findSlot(pointer);
    if (slot < 0) return notFound;
    // Setting null here would cut off blocks stored further along the same probe path, and
    // findSlot would miss them.
    blocks[slot] = removed;
    return static_cast<int64_t>(sizes[slot]);
}

// A block held back by poisoning is already forgotten and so not live.
bool CountingHooks::isLive(const void* pointer) const { return tracked && findSlot(pointer) >= 0; }

}  // namespace testhost
