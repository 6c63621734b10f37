// Counting allocation hooks for the tests: they record every allocation and
// release with its source position, can fail the next N allocations, and
// restore the hooks they replaced when they go out of scope. The two hook
// functions can also be handed to the plug-in DLL, whose hooks are its own.
//
// Poisoning: released blocks are filled with a pattern and held back instead
// of being freed, so that a use after free reads the pattern (a pointer taken
// from it faults) and a write after free is found when the block is finally
// freed. Under wine there are no sanitizers; this is what shows such faults.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Memory.h"

namespace testhost {

// Fixed storage: the hooks must not allocate while they record.
struct HookRecord {
    uint64_t size = 0;
    char file[96] = {};
    int32_t line = 0;
    std::string fileName() const { return file; }
};

class CountingHooks {
public:
    // Installs itself as this program's hooks; with installHere false it only
    // counts what comes through allocate and release, for handing them on.
    explicit CountingHooks(bool installHere = true);
    ~CountingHooks();  // puts back the hooks it found; frees what it held back
    CountingHooks(const CountingHooks&) = delete;
    CountingHooks& operator=(const CountingHooks&) = delete;

    // Allocations minus releases seen while installed: compare before and after.
    int64_t live() const { return allocations - releases; }
    int64_t allocations = 0;
    int64_t releases = 0;
    HookRecord lastAllocation;
    HookRecord lastRelease;
    // The last few allocations, for an operation that allocates more than once.
    static constexpr int keptAllocations = 16;
    HookRecord recentAllocations[keptAllocations];
    // Whether one of the allocations after the first `since` (compare with
    // `allocations` before the operation) came from the source file; only the
    // last keptAllocations are kept.
    bool allocatedFromSince(int64_t since, const char* file) const;
    // The next `count` allocations return null.
    void failNext(int count) { failAfter(0, count); }
    // Allocations after `skip` further successful ones fail, `count` times.
    void failAfter(int skip, int count) {
        succeedFirst = skip;
        failing = count;
        failingFile[0] = '\0';
    }
    // The same, counting only the allocations made under this source name
    // (a new-expression's file, "NO_FILE" for plain ones): picks one
    // allocation of an operation that allocates for many purposes.
    void failAfterFrom(const char* file, int skip, int count);

    // Failures asked for that have not happened yet: after an operation, 0
    // means one of its allocations was refused.
    int pendingFailures() const { return failing; }

    // While one lives, allocations of its thread are counted as always but
    // never refused: the test host's own bookkeeping (a recorder's log, a
    // stand-in's lists) stays out of a test that fails the library's
    // allocations in turn.
    class Sparing {
    public:
        Sparing() { ++depth(); }
        ~Sparing() { --depth(); }
        Sparing(const Sparing&) = delete;
        Sparing& operator=(const Sparing&) = delete;
        static bool active() { return depth() > 0; }

    private:
        static int& depth() {
            static thread_local int spared = 0;
            return spared;
        }
    };

    // Releases of blocks that these hooks did not hand out, or handed out
    // and saw released already: a block released twice lands here.
    int64_t foreignReleases = 0;
    // Blocks handed out while installed and not yet released.
    bool isLive(const void* pointer) const;

    // The byte that released blocks are filled with while poisoning.
    static constexpr uint8_t poison = 0xDB;
    // Blocks held back at most; the oldest is checked and freed first.
    static constexpr int heldBlocks = 512;
    void setPoisoning(bool on);
    bool isPoisoning() const { return poisoning; }
    // Held-back blocks whose pattern had changed when they were freed: a
    // write after free. Checked when a block leaves the hold, when poisoning
    // is turned off and when the hooks go.
    int64_t poisonViolations = 0;
    // Checks and frees every held-back block now.
    void releaseHeld();

    // The hook functions, for TOVsetMemoryAllocation; they report to
    // `current` and pass everything to malloc and free. Safe to call from
    // several threads.
    static void* allocate(uint64_t size, const char* file, int32_t line);
    static void release(void* pointer, const char* file, int32_t line);

    static CountingHooks* current;

private:
    // Open addressing over fixed storage; a full table stops tracking
    // (tracked becomes false) rather than allocating.
    static constexpr int tableSize = 8192;
    const void* blocks[tableSize] = {};
    uint64_t sizes[tableSize] = {};
    bool tracked = true;
    int findSlot(const void* pointer) const;
    void remember(const void* pointer, uint64_t size);
    // The block's size when it was tracked, else -1.
    int64_t forget(const void* pointer);

    bool poisoning = false;
    void* held[heldBlocks] = {};
    uint64_t heldSizes[heldBlocks] = {};
    int heldCount = 0;
    int heldNext = 0;  // the oldest once the hold is full
    void freeHeld(int index);

    bool installed;
    AllocateFunction oldAllocate;
    ReleaseFunction oldRelease;
    CountingHooks* previous;
    int failing = 0;
    int succeedFirst = 0;
    char failingFile[96] = {};
};

}  // namespace testhost
