#include "CountingHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testhost {

CountingHooks* CountingHooks::current = nullptr;

// Blocks come from malloc exactly as with the default hooks, so a block may be
// made under one and released under the other; counts are meant to be
// compared before and after an operation.
CountingHooks::CountingHooks() : oldAllocate(allocateHook), oldRelease(releaseHook), previous(current) {
    current = this;
    allocateHook = allocate;
    releaseHook = release;
}

CountingHooks::~CountingHooks() {
    allocateHook = oldAllocate;
    releaseHook = oldRelease;
    // A nested instance hands counting back to the one it interrupted.
    current = previous;
}

void* CountingHooks::allocate(uint64_t size, const char* file, int32_t line) {
    CountingHooks* self = current;
    if (self && (!self->failingFile[0] || std::strcmp(self->failingFile, file ? file : "") == 0)) {
        if (self->succeedFirst > 0) {
            --self->succeedFirst;
        } else if (self->failing > 0) {
            --self->failing;
            return nullptr;
        }
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block && self) {
        ++self->allocations;
        self->remember(block);
        self->lastAllocation.size = size;
        std::snprintf(self->lastAllocation.file, sizeof self->lastAllocation.file, "%s", file ? file : "");
        self->lastAllocation.line = line;
        self->recentAllocations[self->allocations % keptAllocations] = self->lastAllocation;
    }
    return block;
}

void CountingHooks::failAfterFrom(const char* file, int skip, int count) {
    failAfter(skip, count);
    std::snprintf(failingFile, sizeof failingFile, "%s", file ? file : "");
}

bool CountingHooks::allocatedFromSince(int64_t since, const char* file) const {
    for (int64_t n = allocations; n > since && allocations - n < keptAllocations; --n)
        if (std::strcmp(recentAllocations[n % keptAllocations].file, file) == 0) return true;
    return false;
}

void CountingHooks::release(void* pointer, const char* file, int32_t line) {
    if (!pointer) return;
    CountingHooks* self = current;
    if (self) {
        ++self->releases;
        if (!self->forget(pointer)) ++self->foreignReleases;
        std::snprintf(self->lastRelease.file, sizeof self->lastRelease.file, "%s", file ? file : "");
        self->lastRelease.line = line;
    }
    std::free(pointer);
}

namespace {
const void* const removed = reinterpret_cast<const void*>(uintptr_t{1});
std::size_t slotOf(const void* pointer, int size) {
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

void CountingHooks::remember(const void* pointer) {
    if (!tracked) return;
    std::size_t slot = slotOf(pointer, tableSize);
    for (int probe = 0; probe < tableSize; ++probe, slot = (slot + 1) % tableSize) {
        if (!blocks[slot] || blocks[slot] == removed) {
            blocks[slot] = pointer;
            return;
        }
    }
    tracked = false;
}

bool CountingHooks::forget(const void* pointer) {
    if (!tracked) return true;
    int slot = findSlot(pointer);
    if (slot < 0) return false;
    blocks[slot] = removed;
    return true;
}

bool CountingHooks::isLive(const void* pointer) const { return tracked && findSlot(pointer) >= 0; }

}  // namespace testhost
