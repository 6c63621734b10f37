/*
 * Exercises the hash table: how capacities round up, which of equal keys is found, the order of
 * listings, who frees keys and values, and what remains after a refused allocation. Many tests
 * store addresses of local variables, and the table's destructor frees keys and values, so these
 * tests call clear(false, false) before the table goes out of scope. listedKeys and listedValues
 * turn the allocated arrays into vectors that can be compared. CountingHooks counts allocations
 * and makes chosen ones fail. The last test drives the table with random steps beside standard
 * containers that predict its contents and its listing order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include "CountingHooks.h"
#include "Hashtable.h"

namespace {

// A key type of the tests' own, hashed and compared by its text through the
// key traits, as label keys are.
struct Word {
    std::string text;
};

}  // namespace

// The specialisation must stand in the template's own namespace and before the first table keyed
// by Word, so the unnamed namespace is closed around it.
template <>
struct HashtableKeyTraits<Word> {
    static uint32_t hash(const Word* word) {
        // FNV-1a over the bytes, with the product wrapping at 32 bits. Reading each char as
        // unsigned keeps bytes above 127 from being sign-extended into the upper bits.
        uint32_t h = 2166136261u;
        for (unsigned char c : word->text) h = (h ^ c) * 16777619u;
        return h;
    }
    static bool equals(const Word* a, const Word* b) { return a->text == b->text; }
};

namespace {

using testhost::CountingHooks;
using IntTable = Hashtable<int, int>;

// Identity hashes: the listing order of the buckets can be read off the keys.
std::vector<int> listedKeys(IntTable& table) {
    int32_t count = -1;
    // The caller owns the array but not the entries it points to. An empty table gives null and a
    // count of 0, so the loop does not run and delete[] gets a null pointer, which does nothing.
    IntTable::Entry** entries = table.entries(&count);
    std::vector<int> keys;
    for (int32_t i = 0; i < count; ++i) keys.push_back(*entries[i]->key);
    delete[] entries;
    return keys;
}

std::vector<int> listedValues(IntTable& table) {
    int32_t count = -1;
    int** values = table.values(&count);
    std::vector<int> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(*values[i]);
    delete[] values;
    return out;
}

TEST(Hashtable, CapacityIsTheNextPowerOfTwo) {
    const struct {
        uint64_t asked, capacity, mask;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {3, 4, 3}, {1024, 1024, 1023}, {1025, 2048, 2047}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        IntTable table(c.asked);
        EXPECT_EQ(table.capacity(), c.capacity);
        EXPECT_EQ(table.mask(), c.mask);
        EXPECT_EQ(table.count(), 0u);
        int key = 77, value = 1;
        // Without buckets (capacity 0) the table refuses insertions.
        EXPECT_EQ(table.insert(&key, &value), c.capacity > 0);
        EXPECT_EQ(table.get(&key), c.capacity ? &value : nullptr);
        // 77 is 1001101 in binary: masks 1 and 3 keep 1, masks 1023 and 2047 keep 77. Mask 0 gives
        // index 0, even for the table without buckets.
        EXPECT_EQ(table.bucketIndex(&key), uint64_t(77) & c.mask);
        table.clear(false, false);
    }
}

TEST(Hashtable, ACapacityThatCannotBeHadLeavesTheTableAsItWas) {
    CountingHooks hooks;
    int keys[] = {1, 2, 3, 9};  // 9 shares the bucket of 1
    int values[] = {10, 20, 30, 90};
    IntTable table(8);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(table.insert(&keys[i], &values[i]));
    // 2^63 is the largest power of two in 64 bits, so big + 1 has no next one to round up to. At
    // 2^61, slots of 8 bytes would take 2^64 bytes, one more than a 64-bit size can hold.
    const uint64_t big = uint64_t(1) << 63;
    // Beyond the largest power of two, or an array whose size overflows:
    // refused before anything is allocated.
    for (uint64_t asked : {big + 1, UINT64_MAX, big, big >> 1, big >> 2}) {
        SCOPED_TRACE(asked);
        int64_t allocations = hooks.allocations;
        EXPECT_FALSE(table.setCapacity(asked));
        EXPECT_EQ(hooks.allocations, allocations);
        EXPECT_EQ(table.capacity(), 8u);
        EXPECT_EQ(table.count(), 4u);
        // Bucket 1 was used first and holds both 1 and 9, so 9 is listed ahead of 2 although it
        // went in last.
        EXPECT_EQ(listedKeys(table), (std::vector<int>{1, 9, 2, 3}));
    }
    // Representable, but the allocation fails.
    hooks.failNext(1);
    EXPECT_FALSE(table.setCapacity(uint64_t(1) << 40));
    EXPECT_EQ(table.capacity(), 8u);
    EXPECT_EQ(table.get(&keys[3]), &values[3]);
    EXPECT_EQ(listedKeys(table), (std::vector<int>{1, 9, 2, 3}));

    // A capacity that can be had drops the entries without freeing them.
    EXPECT_TRUE(table.setCapacity(64));
    EXPECT_EQ(table.capacity(), 64u);
    EXPECT_EQ(table.mask(), 63u);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.get(&keys[0]), nullptr);
    EXPECT_TRUE(table.insert(&keys[3], &values[3]));
    EXPECT_EQ(listedKeys(table), (std::vector<int>{9}));
    table.clear(false, false);

    // A constructor has no result to report the refusal with; it leaves a table of capacity 0, on
    // which insert, get and find just fail.
    IntTable none(UINT64_MAX);
    EXPECT_EQ(none.capacity(), 0u);
    EXPECT_FALSE(none.insert(&keys[0], &values[0]));
    EXPECT_EQ(none.get(&keys[0]), nullptr);
    EXPECT_FALSE(none.find(&keys[0], nullptr, nullptr));
}

TEST(Hashtable, EqualKeysTheFirstInsertedWinsAndBothAreListed) {
    // a and b are equal but lie at different addresses, so the pointer checks below tell which of
    // the two entries was found.
    int a = 4, b = 4, c = 12;  // 4 and 12 share a bucket of 8
    int first = 1, second = 2, third = 3;
    IntTable table(8);
    ASSERT_TRUE(table.insert(&c, &third));
    ASSERT_TRUE(table.insert(&a, &first));
    // put does not replace the equal entry: it adds another one behind it.
    ASSERT_TRUE(table.put(&b, &second));
    EXPECT_EQ(table.count(), 3u);
    EXPECT_EQ(table.get(&b), &first);
    IntTable::Entry* position = nullptr;
    uint64_t bucket = 99;
    ASSERT_TRUE(table.find(&b, &position, &bucket));
    EXPECT_EQ(position->key, &a);
    EXPECT_EQ(position->value, &first);
    EXPECT_EQ(bucket, 4u);
    EXPECT_TRUE(table.find(&c, nullptr, nullptr));
    int absent = 20;  // bucket 4 too, but no equal key
    EXPECT_FALSE(table.find(&absent, &position, &bucket));
    EXPECT_EQ(table.get(&absent), nullptr);
    EXPECT_EQ(listedValues(table), (std::vector<int>{3, 1, 2}));
    table.clear(false, false);
}

TEST(Hashtable, ListingFollowsTheBucketsFirstUse) {
    int keys[] = {5, 1, 5, 7, 0};
    int values[] = {50, 10, 51, 70, 0};
    IntTable table(8);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.insert(&keys[i], &values[i]));
    EXPECT_EQ(listedKeys(table), (std::vector<int>{5, 5, 1}));
    EXPECT_EQ(listedValues(table), (std::vector<int>{50, 51, 10}));
    // A clear starts a new first-use order.
    table.clear(false, false);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.capacity(), 8u);
    // Keys 7, 1, 0 and 5 go in. If the order from before the clear had survived, 5 and 1 would be
    // listed first.
    for (int i : {3, 1, 4, 0}) ASSERT_TRUE(table.insert(&keys[i], &values[i]));
    EXPECT_EQ(listedKeys(table), (std::vector<int>{7, 1, 0, 5}));
    table.clear(false, false);
}

TEST(Hashtable, EmptyListingsAreNullWithACountOfZero) {
    CountingHooks hooks;
    IntTable table(16);
    int64_t allocations = hooks.allocations;
    int32_t count = -1;
    EXPECT_EQ(table.entries(&count), nullptr);
    EXPECT_EQ(count, 0);
    count = -1;
    EXPECT_EQ(table.values(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(hooks.allocations, allocations);

    int key = 1, value = 2;
    ASSERT_TRUE(table.insert(&key, &value));
    // One refusal for each of the two listings below. A listing that cannot get its array gives
    // null and 0, just as an empty table does, so only count() tells the two apart.
    hooks.failNext(2);
    EXPECT_EQ(table.entries(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(table.values(&count), nullptr);
    EXPECT_EQ(count, 0);
    table.clear(false, false);
}

struct Tracked {
    explicit Tracked(int v) : value(v) {}
    virtual ~Tracked() { ++destroyed; }
    int value;
    static inline int destroyed = 0;
};

TEST(Hashtable, ClearKeysFreesKeysOnlyAndTheDestructorFreesBoth) {
    CountingHooks hooks;
    std::vector<std::unique_ptr<Tracked>> values;
    // Reserved before the live count is first read, so the vector's own storage does not change
    // between the readings.
    values.reserve(10);
    int64_t before = hooks.live();
    {
        Hashtable<int, Tracked> table(4);
        for (int i = 0; i < 10; ++i) {
            values.push_back(std::make_unique<Tracked>(i));
            ASSERT_TRUE(table.insert(new int(i), values.back().get()));
        }
        int64_t live = hooks.live();
        Tracked::destroyed = 0;
        table.clearKeys();
        EXPECT_EQ(Tracked::destroyed, 0);
        EXPECT_EQ(table.count(), 0u);
        EXPECT_LE(hooks.live(), live - 10);  // the ten keys, and the table's nodes
        EXPECT_EQ(table.capacity(), 4u);

        for (auto& value : values) {
            int* key = new int(value->value);
            // release hands the value to the table, so the pointers left in the vector are empty
            // and every destruction counted below is the table's.
            ASSERT_TRUE(table.insert(key, value.release()));
        }
        Tracked::destroyed = 0;
    }
    EXPECT_EQ(Tracked::destroyed, 10);
    EXPECT_EQ(hooks.live(), before);
}

// A freeing policy that notes each number before deleting it. The list is static because the table
// takes the policy as a type, and it has to be emptied between checks.
struct CountingFree {
    static inline std::vector<int> freed;
    static void free(int* pointer) {
        freed.push_back(*pointer);
        delete pointer;
    }
};

TEST(Hashtable, ClearFreesThroughTheGivenPoliciesKeyBeforeValue) {
    CountingHooks hooks;
    std::vector<int>& freed = CountingFree::freed;
    freed.clear();
    // The room is taken before the live count is read, and clear keeps it; no more than six
    // numbers gather at a time, so recording a release allocates nothing.
    freed.reserve(10);
    int64_t before = hooks.live();
    {
        // Two buckets: keys 1 and 3 share bucket 1, used before bucket 0.
        Hashtable<int, int, CountingFree, CountingFree> table(2);
        for (int i : {1, 2, 3}) ASSERT_TRUE(table.insert(new int(i), new int(100 + i)));
        table.clear(true, true);
        EXPECT_EQ(freed, (std::vector<int>{1, 101, 3, 103, 2, 102}));
        freed.clear();

        // With clear(false, true) the keys stay the caller's, so their addresses are kept here to
        // delete them afterwards.
        std::vector<int*> keys;
        for (int i : {1, 2, 3}) {
            keys.push_back(new int(i));
            ASSERT_TRUE(table.insert(keys.back(), new int(100 + i)));
        }
        table.clear(false, true);
        EXPECT_EQ(freed, (std::vector<int>{101, 103, 102}));
        for (int* key : keys) delete key;
        freed.clear();

        ASSERT_TRUE(table.insert(new int(5), new int(105)));
    }
    EXPECT_EQ(freed, (std::vector<int>{5, 105}));
    EXPECT_EQ(hooks.live(), before);
    freed.clear();
}

TEST(Hashtable, FailedInsertionsLeaveTheTableAsItWas) {
    CountingHooks hooks;
    int keys[] = {1, 9, 17, 2, 3, 4, 5, 6, 7, 8, 10};
    int value = 0;
    IntTable table(16);
    ASSERT_TRUE(table.insert(&keys[0], &value));
    // A new bucket takes the entry, the bucket and maybe more room in the
    // first-use list; an existing bucket only the entry.
    for (int skip = 0; skip < 3; ++skip) {
        for (int i = 1; i < 11; ++i) {
            std::vector<int> before = listedKeys(table);
            uint64_t count = table.count();
            // Lets skip allocations through and refuses the next. With skip 1, key 9 needs a new
            // bucket and is refused, while 17 joins bucket 1 with its entry alone and goes in.
            hooks.failAfter(skip, 1);
            bool inserted = table.insert(&keys[i], &value);
            // Withdraws a refusal that the insertion did not use up; otherwise it would hit the
            // allocations of the checks below.
            hooks.failNext(0);
            if (!inserted) {
                EXPECT_EQ(table.count(), count);
                EXPECT_EQ(listedKeys(table), before);
                EXPECT_EQ(table.get(&keys[i]), nullptr);
            } else {
                EXPECT_EQ(table.count(), count + 1);
            }
        }
        table.clear(false, false);
        ASSERT_TRUE(table.insert(&keys[0], &value));
    }
    EXPECT_EQ(listedKeys(table), (std::vector<int>{1}));
    table.clear(false, false);
}

TEST(Hashtable, RemoveTakesOutTheFirstEqualEntryOrThatVeryValue) {
    // Identity hashes in 8 buckets: 3, 11 and 3 share bucket 3, used first.
    int keys[] = {3, 11, 3, 5};
    int values[] = {30, 110, 31, 50};
    struct Case {
        const char* what;
        int key;
        int value;  // -1: any value
        bool removed;
        int removedValue;
        std::vector<int> listedAfter;
    };
    const Case cases[] = {
        {"the first of equal keys", 3, -1, true, 30, {110, 31, 50}},
        {"the one whose value it is", 3, 31, true, 31, {30, 110, 50}},
        {"the only one in its bucket", 5, -1, true, 50, {30, 110, 31}},
        {"a value held under another key", 3, 110, false, 0, {30, 110, 31, 50}},
        {"an absent key in a used bucket", 19, -1, false, 0, {30, 110, 31, 50}},
        {"a bucket never used", 6, -1, false, 0, {30, 110, 31, 50}},
    };
    CountingHooks hooks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntTable table(8);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(table.insert(&keys[i], &values[i]));
        int64_t live = hooks.live();
        IntTable::Entry removed{nullptr, nullptr};
        // A copy of the key, so that a match has to come from its contents and not from its
        // address.
        int key = c.key;
        // remove takes the stored value by address, so the number in the case is turned into a
        // pointer into values. For -1 it stays null and the form without a value is called.
        int* value = nullptr;
        for (int& v : values)
            if (v == c.value) value = &v;
        bool done = c.value < 0 ? table.remove(&key, &removed) : table.remove(&key, value, &removed);
        EXPECT_EQ(done, c.removed);
        EXPECT_EQ(table.count(), c.removed ? 3u : 4u);
        if (c.removed) {
            ASSERT_NE(removed.value, nullptr);
            EXPECT_EQ(*removed.value, c.removedValue);
            EXPECT_EQ(*removed.key, c.key);
        }
        EXPECT_EQ(listedValues(table), c.listedAfter);
        EXPECT_LE(hooks.live(), live) << "removing frees the entry only";
        table.clear(false, false);
    }
    // An emptied bucket keeps its place in the listing order.
    IntTable table(8);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(table.insert(&keys[i], &values[i]));
    for (int i : {0, 1, 2}) ASSERT_TRUE(table.remove(&keys[i], &values[i], nullptr));
    EXPECT_EQ(listedValues(table), (std::vector<int>{50}));
    // 11 returns to bucket 3, which was used before bucket 5, so 110 is listed ahead of 50
    // although it was inserted later.
    ASSERT_TRUE(table.insert(&keys[1], &values[1]));
    EXPECT_EQ(listedValues(table), (std::vector<int>{110, 50}));
    int visited = 0;
    table.forEach([&](const IntTable::Entry& entry) { visited += *entry.value; });
    EXPECT_EQ(visited, 160);
    table.clear(false, false);
}

TEST(Hashtable, RehashKeepsEveryEntryOrTheTableAsItWas) {
    struct Case {
        uint64_t from, asked, capacity;
    };
    // Sizes go up, go down and stay. Asking rehash for 0 gives one bucket, unlike the constructor,
    // where 0 gives none.
    const Case cases[] = {{8, 64, 64}, {8, 2, 2}, {1, 1000, 1024}, {16, 0, 1}, {4, 4, 4}};
    // Equal keys 2 and 2, and keys that part from them as the buckets grow.
    int keys[] = {2, 10, 2, 34, 7, 15, 0, 66};
    int values[] = {20, 100, 21, 340, 70, 150, 0, 660};
    CountingHooks hooks;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.asked);
        IntTable table(c.from);
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(table.insert(&keys[i], &values[i]));
        // What the listing becomes: the old listing spread over the new
        // buckets, each new bucket first used in that order.
        std::vector<int> old = listedKeys(table), expected;
        std::vector<uint64_t> order;
        for (int k : old) {
            uint64_t b = uint64_t(k) & (c.capacity - 1);
            if (std::find(order.begin(), order.end(), b) == order.end()) order.push_back(b);
        }
        // From 8 to 64 buckets the old listing is 2, 10, 2, 34, 66, 7, 15, 0. Bucket 2 now holds
        // 2, 2 and 66 (66 & 63 = 2), so the new listing is 2, 2, 66, 10, 34, 7, 15, 0.
        for (uint64_t b : order)
            for (int k : old)
                if ((uint64_t(k) & (c.capacity - 1)) == b) expected.push_back(k);

        // Every allocation it needs, refused in turn, leaves it as it was.
        for (int refused = 0;; ++refused) {
            hooks.failAfter(refused, 1);
            bool grown = table.rehash(c.asked);
            // Read before failNext(0) clears it: no failure pending means that the refusal was
            // spent inside rehash, and a rehash that succeeded must not have met one.
            bool hadFailure = hooks.pendingFailures() == 0;
            hooks.failNext(0);
            if (grown) {
                ASSERT_FALSE(hadFailure);
                break;
            }
            EXPECT_EQ(table.capacity(), std::max<uint64_t>(c.from, 1));
            EXPECT_EQ(listedKeys(table), old);
            ASSERT_LT(refused, 20);
        }
        EXPECT_EQ(table.capacity(), c.capacity);
        EXPECT_EQ(table.mask(), c.capacity - 1);
        EXPECT_EQ(table.count(), 8u);
        EXPECT_EQ(listedKeys(table), expected);
        EXPECT_EQ(table.get(&keys[2]), &values[0]) << "the first inserted of equal keys still wins";
        for (int i = 0; i < 8; ++i) EXPECT_NE(table.get(&keys[i]), nullptr);
        int absent = 99;
        EXPECT_EQ(table.get(&absent), nullptr);
        table.clear(false, false);
    }
    EXPECT_EQ(hooks.live(), 0);
    IntTable table(8);
    EXPECT_FALSE(table.rehash(UINT64_MAX));
    EXPECT_EQ(table.capacity(), 8u);
}

// The table beside std::unordered_multimap, with owned keys and values, and
// a reference listing built from the first-use rule.
struct ModelCase {
    unsigned seed;
    uint64_t capacity;
    bool weakHash;  // the first letter only: many keys share a bucket
    int vocabulary;
};

// randomWord starts its words with one of 26 letters, so this hash gives at most 26 values. The
// cast keeps a char above 127 from turning into a huge number.
uint32_t firstLetter(const Word* word) { return word->text.empty() ? 0 : uint8_t(word->text[0]); }

TEST(HashtableModel, MatchesUnorderedMultimap) {
    const ModelCase cases[] = {{1, 16, false, 40}, {2, 4, true, 60}, {3, 1, false, 10}, {4, 1024, false, 3000}};
    CountingHooks hooks;
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", capacity " << c.capacity);
        using Table = Hashtable<Word, int>;
        Table table(c.capacity, c.weakHash ? firstLetter : Table::defaultHash);
        // model knows which pairs are stored, firstValue the value get must return for each word,
        // and bucketOrder with buckets the listing: buckets by first use, entries within each by
        // insertion.
        std::unordered_multimap<std::string, int> model;
        std::map<std::string, int> firstValue;
        std::vector<uint64_t> bucketOrder;
        std::map<uint64_t, std::vector<std::pair<std::string, int>>> buckets;
        // The standard fixes the sequence mt19937 gives for a seed, and the steps take it modulo a
        // number instead of using a distribution, whose results may differ between libraries.
        std::mt19937 random(c.seed);
        int nextValue = 0;
        auto randomWord = [&] {
            int n = int(random() % unsigned(c.vocabulary));
            return std::string(1, char('a' + n % 26)) + std::to_string(n);
        };
        for (int step = 0; step < 3000; ++step) {
            unsigned p = random() % 1000;
            if (p < 650) {
                Word* key = new Word{randomWord()};
                int* value = new int(nextValue++);
                uint64_t b = table.bucketIndex(key);
                ASSERT_LT(b, table.capacity());
                ASSERT_TRUE(table.insert(key, value));
                // Tested before the next line, where buckets[b] creates the bucket.
                if (!buckets.count(b)) bucketOrder.push_back(b);
                buckets[b].emplace_back(key->text, *value);
                model.emplace(key->text, *value);
                // emplace leaves an existing word alone, so the value of the first insertion
                // stays.
                firstValue.emplace(key->text, *value);
            } else if (p < 900) {
                Word key{randomWord()};
                int* got = table.get(&key);
                Table::Entry* position = nullptr;
                uint64_t bucket = 0;
                bool found = table.find(&key, &position, &bucket);
                ASSERT_EQ(found, model.count(key.text) > 0);
                ASSERT_EQ(got != nullptr, found);
                if (found) {
                    EXPECT_EQ(*got, firstValue[key.text]);
                    EXPECT_EQ(position->value, got);
                    EXPECT_EQ(position->key->text, key.text);
                    EXPECT_EQ(bucket, table.bucketIndex(&key));
                }
            } else if (p < 970) {
                // Out goes the first of equal keys, which is the first one
                // listed, and the first value of the key becomes the next.
                Word key{randomWord()};
                Table::Entry removed{nullptr, nullptr};
                bool done = table.remove(&key, &removed);
                ASSERT_EQ(done, model.count(key.text) > 0);
                if (!done) continue;
                ASSERT_EQ(removed.key->text, key.text);
                ASSERT_EQ(*removed.value, firstValue[key.text]);
                auto& held = buckets[table.bucketIndex(&key)];
                // An emptied bucket stays in buckets and in bucketOrder, so a later insertion
                // finds it at its old place, as in the table.
                held.erase(std::find(held.begin(), held.end(), std::make_pair(key.text, *removed.value)));
                for (auto at = model.begin(); at != model.end(); ++at)
                    if (at->first == key.text && at->second == *removed.value) {
                        model.erase(at);
                        break;
                    }
                firstValue.erase(key.text);
                for (const auto& entry : held)
                    if (entry.first == key.text) {
                        firstValue.emplace(key.text, entry.second);
                        break;
                    }
                // remove hands the key and the value to the caller, who has to free them.
                delete removed.key;
                delete removed.value;
            } else if (p < 995) {
                // The listing spread over the new buckets; emptied ones vanish.
                uint64_t asked = uint64_t(1) << (random() % 12);
                std::vector<std::pair<std::string, int>> listing;
                for (uint64_t b : bucketOrder) listing.insert(listing.end(), buckets[b].begin(), buckets[b].end());
                ASSERT_TRUE(table.rehash(asked));
                ASSERT_EQ(table.capacity(), asked);
                bucketOrder.clear();
                buckets.clear();
                for (const auto& entry : listing) {
                    // bucketIndex now answers for the new capacity, so refiling the old listing in
                    // order gives both the new buckets and the order of their first use.
                    Word key{entry.first};
                    uint64_t b = table.bucketIndex(&key);
                    if (!buckets.count(b)) bucketOrder.push_back(b);
                    buckets[b].push_back(entry);
                }
            } else {
                table.clearAll();
                model.clear();
                firstValue.clear();
                bucketOrder.clear();
                buckets.clear();
            }
            ASSERT_EQ(table.count(), model.size());
            // Whole listings are compared at every 97th step and at the last one; the count is
            // compared at each step that gets this far.
            if (step % 97 == 0 || step == 2999) {
                std::vector<std::pair<std::string, int>> want, got;
                for (uint64_t b : bucketOrder) want.insert(want.end(), buckets[b].begin(), buckets[b].end());
                int32_t count = -1;
                Table::Entry** entries = table.entries(&count);
                for (int32_t i = 0; i < count; ++i) got.emplace_back(entries[i]->key->text, *entries[i]->value);
                delete[] entries;
                ASSERT_EQ(got, want);
                int** values = table.values(&count);
                ASSERT_EQ(size_t(count), want.size());
                for (int32_t i = 0; i < count; ++i) ASSERT_EQ(*values[i], want[size_t(i)].second);
                delete[] values;
                std::vector<std::pair<std::string, int>> fromModel(model.begin(), model.end());
                // The order of the multimap is unspecified, so both sides are sorted before they
                // are compared; the listing order was checked above.
                std::sort(fromModel.begin(), fromModel.end());
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, fromModel);
            }
        }
    }
    EXPECT_EQ(hooks.live(), 0);  // the destructors freed every key and value
}

}  // namespace
