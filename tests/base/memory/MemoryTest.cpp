#include <gtest/gtest.h>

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
    std::list<int> values;
    EXPECT_THROW(values.push_back(1), std::bad_alloc);
}

struct Bomb {
    Bomb() {
        if (++built == 2) throw 2;
    }
    ~Bomb() {}
    static inline int built = 0;
};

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

TEST(AllocationHooks, NullArgumentSelectsThatHooksDefault) {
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
    static constexpr TOVbase::SourceName<sizeof("a/b\\TOVsctInternal.cpp")> unixAndDos("a/b\\TOVsctInternal.cpp");
    EXPECT_STREQ(unixAndDos.text, "TOVsctInternal");
    static constexpr TOVbase::SourceName<sizeof("plain")> plain("plain");
    EXPECT_STREQ(plain.text, "plain");
    static constexpr TOVbase::SourceName<sizeof("dir.x/file.tar.gz")> dotted("dir.x/file.tar.gz");
    EXPECT_STREQ(dotted.text, "file.tar");
}

}  // namespace
