/*
 * Checks the hooks behind new and delete: which file and line reach them, what a refused
 * allocation gives, and what is released when a constructor throws. A local CountingHooks records
 * the calls while it is in scope, so a case must free what it allocated before it expects live()
 * to be 0. Later cases call the hooks directly to see released blocks held back, or swap the
 * process-wide hook pointers, which have to be put back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <new>

#include "CountingHooks.h"
#include "Memory.h"

namespace {

using testhost::CountingHooks;

struct Thrower {
    explicit Thrower(bool doThrow) {
        if (doThrow) throw 17;  // nothing allocated: the hooks see only the new-expression
    }
    char payload[24] = {};
};

TEST(AllocationHooks, PositionalNewPassesThisFileAndLine) {
    CountingHooks hooks;
    // The position is that of the TOV_NEW expression, so it must stay on the line right after this
    // one.
    int expectedLine = __LINE__ + 1;
    int* value = TOV_NEW int(5);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(hooks.lastAllocation.file, "MemoryTest");
    EXPECT_EQ(hooks.lastAllocation.line, expectedLine);
    EXPECT_EQ(hooks.lastAllocation.size, sizeof(int));
    delete value;
    EXPECT_STREQ(hooks.lastRelease.file, "NO_FILE");
    EXPECT_EQ(hooks.lastRelease.line, 0);
    EXPECT_EQ(hooks.live(), 0);
}

TEST(AllocationHooks, PlainFormsPassNoFile) {
    CountingHooks hooks;
    // The 3 allocations expected below are one node for each element, which relies on a std::list
    // that keeps its end node inside the object.
    std::list<int> values{1, 2, 3};
    EXPECT_STREQ(hooks.lastAllocation.file, "NO_FILE");
    EXPECT_EQ(hooks.lastAllocation.line, 0);
    EXPECT_EQ(hooks.allocations, 3);
    values.clear();
    EXPECT_EQ(hooks.live(), 0);
}

TEST(AllocationHooks, FailedPositionalNewYieldsNullAndRunsNoConstructor) {
    CountingHooks hooks;
    hooks.failNext(1);
    // The new-expression tests the pointer and skips the constructor on null, so 17 is never
    // thrown.
    Thrower* object = TOV_NEW Thrower(true);  // would throw if it were constructed
    EXPECT_EQ(object, nullptr);
    int* array = (hooks.failNext(1), TOV_NEW int[4]);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(hooks.live(), 0);
}

TEST(AllocationHooks, FailedPlainNewThrowsForTheStandardContainers) {
    CountingHooks hooks;
    hooks.failNext(1);
    EXPECT_THROW((void)new int(1), std::bad_alloc);
    hooks.failNext(1);
    // Made after the failure is armed, so it must not allocate itself; the refused allocation is
    // then the node of push_back.
    std::list<int> values;
    EXPECT_THROW(values.push_back(1), std::bad_alloc);
}

// The second construction throws: of Bomb[3] the first element is built and destroyed again, and
// the third is never begun.
struct Bomb {
    Bomb() {
        if (++built == 2) throw 2;
    }
    ~Bomb() {}
    static inline int built = 0;
};

// When a constructor throws, the language calls the operator delete whose extra parameters match
// those of the new, with the same arguments. That is how file and line reach the release; without
// a match the block would leak and live() would stay at 1.
TEST(AllocationHooks, ThrowingConstructorReleasesWithTheSamePosition) {
    CountingHooks hooks;
    int line = 0;
    try {
        line = __LINE__ + 1;
        Thrower* object = TOV_NEW Thrower(true);
        (void)object;
        FAIL() << "constructor should have thrown";
    } catch (int) {
    }
    EXPECT_STREQ(hooks.lastRelease.file, "MemoryTest");
    EXPECT_EQ(hooks.lastRelease.line, line);
    EXPECT_EQ(hooks.live(), 0);

    // An array whose element constructor throws goes the same way.
    try {
        line = __LINE__ + 1;
        Bomb* bombs = TOV_NEW Bomb[3];
        (void)bombs;
        FAIL() << "constructor should have thrown";
    } catch (int) {
    }
    EXPECT_STREQ(hooks.lastRelease.file, "MemoryTest");
    EXPECT_EQ(hooks.lastRelease.line, line);
    EXPECT_EQ(hooks.live(), 0);
}

// The outer instance counts 1 allocation, not 2: the first went to the inner one, whose end put
// the outer back.
TEST(AllocationHooks, NestedCountingHooksHandCountingBack) {
    CountingHooks outer;
    {
        CountingHooks inner;
        delete TOV_NEW int(1);
        EXPECT_EQ(inner.allocations, 1);
    }
    int* value = TOV_NEW int(2);
    EXPECT_EQ(outer.allocations, 1);
    delete value;
    EXPECT_EQ(outer.live(), 0);
}

void* otherAllocate(uint64_t size, const char*, int32_t) { return std::malloc(size); }
void otherRelease(void* p, const char*, int32_t) { std::free(p); }

// Poisoning: a released block keeps the pattern while it is held back, a
// write into it is found when it is finally freed, and a block the hooks
// never handed out is freed at once.
TEST(AllocationHooks, PoisoningHoldsReleasedBlocksBack) {
    struct Case {
        const char* name;
        bool writeAfterFree;
        int64_t violations;
    };
    const Case cases[] = {{"untouched after release", false, 0}, {"written after release", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        hooks.setPoisoning(true);
        EXPECT_TRUE(hooks.isPoisoning());
        auto* block = static_cast<unsigned char*>(allocateHook(40, "MemoryTest", __LINE__));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x11, 40);
        releaseHook(block, "MemoryTest", __LINE__);
        // A held block already counts as released, although its memory has not been freed yet.
        EXPECT_FALSE(hooks.isLive(block));
        // Still the hooks' memory: a stale pointer reads the pattern.
        for (int i = 0; i < 40; ++i) ASSERT_EQ(block[i], CountingHooks::poison) << i;
        if (c.writeAfterFree) block[17] = 0;
        hooks.releaseHeld();
        EXPECT_EQ(hooks.poisonViolations, c.violations);
    }
    // The hold is bounded: the oldest block is checked and freed first.
    CountingHooks hooks;
    hooks.setPoisoning(true);
    // Ten releases more than the hold has room for, so blocks are checked and freed while the loop
    // still runs.
    for (int i = 0; i < CountingHooks::heldBlocks + 10; ++i)
        releaseHook(allocateHook(8, "MemoryTest", i), "MemoryTest", i);
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.poisonViolations, 0);
    void* foreign = std::malloc(16);
    releaseHook(foreign, "MemoryTest", __LINE__);
    EXPECT_EQ(hooks.foreignReleases, 1) << "freed at once, never held";
    hooks.setPoisoning(false);
    EXPECT_EQ(hooks.poisonViolations, 0);
}

// The hook functions count for an instance that leaves this program's own
// hooks alone, so that they can be handed to the plug-in DLL.
TEST(AllocationHooks, CountingHooksForHandingOn) {
    const AllocateFunction ownAllocate = allocateHook;
    CountingHooks handed(false);
    EXPECT_EQ(allocateHook, ownAllocate);
    // The function is static and is given no instance, so that it fits a plain function pointer;
    // it finds the instance to count for by itself.
    void* block = CountingHooks::allocate(12, "Elsewhere", 3);
    EXPECT_EQ(handed.allocations, 1);
    EXPECT_STREQ(handed.lastAllocation.file, "Elsewhere");
    int* own = TOV_NEW int(1);
    delete own;
    EXPECT_EQ(handed.allocations, 1) << "this program's allocations are not its";
    CountingHooks::release(block, "Elsewhere", 4);
    EXPECT_EQ(handed.live(), 0);
}

TEST(AllocationHooks, NullArgumentSelectsThatHooksDefault) {
    // The hooks are process-wide, so the old ones are kept for the end. The loop uses EXPECT
    // because a failing ASSERT would return before they are put back.
    AllocateFunction savedAllocate = allocateHook;
    ReleaseFunction savedRelease = releaseHook;
    struct Case {
        AllocateFunction allocate;
        ReleaseFunction release;
        AllocateFunction expectAllocate;
        ReleaseFunction expectRelease;
    } cases[] = {
        {nullptr, otherRelease, defaultAllocate, otherRelease},
        {otherAllocate, nullptr, otherAllocate, defaultRelease},
        {nullptr, nullptr, defaultAllocate, defaultRelease},
        {otherAllocate, otherRelease, otherAllocate, otherRelease},
    };
    for (const Case& c : cases) {
        setAllocationHooks(c.allocate, c.release);
        EXPECT_EQ(allocateHook, c.expectAllocate);
        EXPECT_EQ(releaseHook, c.expectRelease);
    }
    allocateHook = savedAllocate;
    releaseHook = savedRelease;
}

TEST(AllocationHooks, SourceNameIsTheStemOfThePath) {
    // The length includes the terminating zero, so the text has room for any stem of the path.
    // Both separators count: the name starts after the backslash, the last one here.
    static constexpr TOVbase::SourceName<sizeof("a/b\\TOVsctInternal.cpp")> unixAndDos("a/b\\TOVsctInternal.cpp");
    EXPECT_STREQ(unixAndDos.text, "TOVsctInternal");
    static constexpr TOVbase::SourceName<sizeof("plain")> plain("plain");
    EXPECT_STREQ(plain.text, "plain");
    // Only the last dot of the name cuts, and the dot in the directory is ignored.
    static constexpr TOVbase::SourceName<sizeof("dir.x/file.tar.gz")> dotted("dir.x/file.tar.gz");
    EXPECT_STREQ(dotted.text, "file.tar");
}

}  // namespace
