#include <gtest/gtest.h>

#include <list>

#include "CountingHooks.h"
#include "Deallocator.h"
#include "Hashtable.h"
#include "Memory.h"
#include "RBTree.h"

namespace {

using testhost::CountingHooks;

// The kinds the containers are asked to delete: objects of classes with a
// virtual destructor (held through a base), plain records, integers and
// lists of integers.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {
    ~Derived() override { ++destroyed; }
    static inline int destroyed = 0;
};
struct Record {
    void* pointer;
    double share;
};

int32_t compareRecords(const Record* a, const Record* b, void*) {
    return a->share < b->share ? -1 : a->share > b->share;
}

// The objects come from the positional new-expression, which the compiler
// may not pair away with the delete inside the policy as it may a plain one.
TEST(Deallocator, EveryHeldKindGoesBackThroughTheReleaseHook) {
    CountingHooks hooks;
    Derived::destroyed = 0;
    Deallocator<Base>::free(TOV_NEW Derived);
    EXPECT_EQ(Derived::destroyed, 1);
    EXPECT_STREQ(hooks.lastRelease.file, "NO_FILE");
    EXPECT_EQ(hooks.lastRelease.line, 0);

    // Made with a position, released without one, as every release is.
    Deallocator<Record>::free(TOV_NEW Record{nullptr, 0.5});
    EXPECT_STREQ(hooks.lastRelease.file, "NO_FILE");
    Deallocator<int>::free(TOV_NEW int(3));
    EXPECT_STREQ(hooks.lastRelease.file, "NO_FILE");
    Deallocator<std::list<int>>::free(TOV_NEW std::list<int>{1, 2, 3});
    EXPECT_EQ(hooks.live(), 0);

    int64_t releases = hooks.releases;
    Deallocator<Base>::free(nullptr);
    Deallocator<int>::free(nullptr);
    EXPECT_EQ(hooks.releases, releases);
}

TEST(Deallocator, ContainersOfEachKindFreeWhatTheyHold) {
    CountingHooks hooks;
    Derived::destroyed = 0;
    {
        RBTree<Record> records(compareRecords, nullptr);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(records.add(TOV_NEW Record{nullptr, i / 10.0}, true, true));
        Hashtable<int, std::list<int>> lists(16);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(lists.insert(TOV_NEW int(i), new std::list<int>(size_t(i), i)));
        Hashtable<int, Base> objects(1024);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(objects.insert(TOV_NEW int(i), new Derived));
    }
    EXPECT_EQ(Derived::destroyed, 5);
    EXPECT_EQ(hooks.live(), 0);
}

}  // namespace
