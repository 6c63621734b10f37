// Pairs of allocation hooks that can be told apart: each pair passes every
// request on to malloc and free (so blocks may move between pairs and the
// defaults) and counts its own calls. For handing to TOVsetMemoryAllocation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "CountingHooks.h"

namespace testhost {

template <int Tag>
struct TaggedHooks {
    static inline int64_t allocations = 0;
    static inline int64_t releases = 0;
    // Fixed storage: a hook must not allocate while it records.
    static inline HookRecord lastAllocation;

    static void* allocate(uint64_t size, const char* file, int32_t line) {
        ++allocations;
        lastAllocation.size = size;
        std::snprintf(lastAllocation.file, sizeof lastAllocation.file, "%s", file ? file : "");
        lastAllocation.line = line;
        return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
    }
    static void release(void* pointer, const char*, int32_t) {
        if (!pointer) return;
        ++releases;
        std::free(pointer);
    }
    static void reset() {
        allocations = releases = 0;
        lastAllocation = HookRecord();
    }
};

}  // namespace testhost
