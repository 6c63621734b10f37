// The tree against std::multiset with the same comparison function, and the
// hash table against std::unordered_multimap with the same hash and equality,
// from a thousand to a million items. Each insertion benchmark also reports
// the heap bytes per item that the filled container holds: as requested
// ("bytes/item") and as 64-bit glibc chunks ("chunk/item", the request plus
// its 8-byte header, rounded up to 16 bytes, at least 32).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "Hashtable.h"
#include "Memory.h"
#include "RBTree.h"

namespace {

// Counts the live heap while installed. Each block carries its size in a
// header so that releases can be counted too; the header is not counted.
struct Meter {
    // Running totals of what is live at this moment: allocate adds to both, release takes the same
    // amounts off. They are static because the hooks are plain functions without an object.
    static inline int64_t requested = 0;
    static inline int64_t chunks = 0;
    // The size needs only 8 bytes, but a 16-byte step keeps the address handed out on the 16-byte
    // alignment that malloc gives on 64-bit glibc.
    static constexpr uint64_t header = 16;

    static int64_t chunk(uint64_t size) {
        // A request of 24 gives 47, cut down to 32; a request of 25 gives 48 and stays there. A
        // request of 0 comes out as 16 and is raised to 32 below.
        uint64_t c = (size + 8 + 15) & ~uint64_t(15);
        return int64_t(c < 32 ? 32 : c);
    }
    static void* allocate(uint64_t size, const char*, int32_t) {
        char* block = static_cast<char*>(std::malloc(size + header));
        // A failed request leaves both totals as they were.
        if (!block) return nullptr;
        *reinterpret_cast<uint64_t*>(block) = size;
        requested += int64_t(size);
        chunks += chunk(size);
        return block + header;
    }
    static void release(void* pointer, const char*, int32_t) {
        // The pointer must be one that allocate returned, since the size is read from the 16 bytes
        // in front of it.
        char* block = static_cast<char*>(pointer) - header;
        uint64_t size = *reinterpret_cast<uint64_t*>(block);
        requested -= int64_t(size);
        chunks -= chunk(size);
        std::free(block);
    }
};

// Builds a container under the meter and sets the per-item counters; every
// block made under the meter is released under it.
template <class Build>
void measure(benchmark::State& state, size_t n, Build build) {
    // Kept so that the hooks in force before the measurement can be put back after it.
    AllocateFunction oldAllocate = allocateHook;
    ReleaseFunction oldRelease = releaseHook;
    setAllocationHooks(Meter::allocate, Meter::release);
    Meter::requested = Meter::chunks = 0;
    int64_t requested = 0, chunks = 0;
    // The build function calls this back while its container is still full. The totals are copied
    // out at that point because the container is gone, and its blocks subtracted, by the time
    // build returns.
    build([&] {
        requested = Meter::requested;
        chunks = Meter::chunks;
    });
    // Not before build has returned: a block from the meter starts 16 bytes into the memory that
    // malloc gave, so another release function would be handed an address it cannot free.
    allocateHook = oldAllocate;
    releaseHook = oldRelease;
    // The counters allocate: only once the meter is gone.
    state.counters["bytes/item"] = double(requested) / double(n);
    // Averages over n, so blocks that the container allocates once are spread over the items and
    // the result may be a fraction.
    state.counters["chunk/item"] = double(chunks) / double(n);
}

struct Item {
    int32_t key;
};

// Compares instead of subtracting, which could overflow for keys far apart. The third argument is
// the context pointer, unused here.
int32_t compareItems(const Item* a, const Item* b, void*) { return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0); }

// The tree's own comparison function, called the same way.
struct SameComparison {
    // Held as a pointer, and set by default because the multiset creates its comparison object
    // itself. A three-way result below 0 becomes "less"; equal keys give false both ways round, as
    // a strict ordering requires.
    RBTree<Item>::CompareFunction compare = compareItems;
    bool operator()(const Item* a, const Item* b) const { return compare(a, b, nullptr) < 0; }
};

using Tree = RBTree<Item>;
using Set = std::multiset<Item*, SameComparison>;

// Distinct keys in random order, and a second random order to probe in.
struct Data {
    // Owns the items; the other two vectors point into it. It must not be resized after the
    // constructor, and a copy of the whole struct would still point into the original's items.
    std::vector<Item> items;
    std::vector<Item*> inserts;
    std::vector<Item*> probes;
    explicit Data(size_t n) : items(n) {
        // The fixed seed gives every run, and both containers, the same keys in the same order.
        std::mt19937 random(12345);
        std::vector<int32_t> keys(n);
        std::iota(keys.begin(), keys.end(), 0);
        std::shuffle(keys.begin(), keys.end(), random);
        // Spaced by 7 and still distinct. For a million items the largest key is 999,999 * 7 =
        // 6,999,993, well within 32 bits.
        for (size_t i = 0; i < n; ++i) items[i].key = keys[i] * 7;
        for (Item& item : items) inserts.push_back(&item);
        probes = inserts;
        std::shuffle(probes.begin(), probes.end(), random);
    }
};

// The items stay in data's vector, so data has to outlive the tree.
void fill(Tree& tree, const Data& data) {
    for (Item* item : data.inserts) tree.insert(item, nullptr, false, nullptr, nullptr, nullptr);
}
void fill(Set& set, const Data& data) {
    for (Item* item : data.inserts) set.insert(item);
}

void TreeInsert(benchmark::State& state) {
    // Prepared before the loop, so that generating and shuffling the keys is not timed.
    Data data(size_t(state.range(0)));
    for (auto _ : state) {
        Tree tree(compareItems, nullptr);
        fill(tree, data);
        benchmark::DoNotOptimize(tree.root());
        // Emptied with the clock stopped. The destructor at the end of the round runs with the
        // clock on again, but by then there is little left to do.
        state.PauseTiming();
        tree.clear(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // A separate, untimed fill. The order inside matters: report reads the totals while the tree
    // is full, and clear then gives the nodes back before the old hooks return.
    measure(state, data.items.size(), [&](auto report) {
        Tree tree(compareItems, nullptr);
        fill(tree, data);
        report();
        tree.clear(false);
    });
}

void SetInsert(benchmark::State& state) {
    Data data(size_t(state.range(0)));
    for (auto _ : state) {
        Set set;
        fill(set, data);
        benchmark::DoNotOptimize(set.size());
        state.PauseTiming();
        set.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // No clear is needed here: the set's destructor frees the nodes at the end of the lambda,
    // still under the meter.
    measure(state, data.items.size(), [&](auto report) {
        Set set;
        fill(set, data);
        report();
    });
}

void TreeFind(benchmark::State& state) {
    Data data(size_t(state.range(0)));
    Tree tree(compareItems, nullptr);
    fill(tree, data);
    for (auto _ : state)
        for (Item* probe : data.probes) benchmark::DoNotOptimize(tree.find(probe));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    tree.clear(false);
}

void SetFind(benchmark::State& state) {
    Data data(size_t(state.range(0)));
    Set set;
    fill(set, data);
    // The result of find can be dereferenced without a test against end(), because the probes are
    // the inserted items in another order.
    for (auto _ : state)
        for (Item* probe : data.probes) benchmark::DoNotOptimize(*set.find(probe));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void TreeRemove(benchmark::State& state) {
    Data data(size_t(state.range(0)));
    for (auto _ : state) {
        // Removal uses the container up, so each round refills it with the clock stopped.
        state.PauseTiming();
        Tree tree(compareItems, nullptr);
        fill(tree, data);
        state.ResumeTiming();
        for (Item* probe : data.probes) tree.remove(probe, false);
        benchmark::DoNotOptimize(tree.root());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void SetRemove(benchmark::State& state) {
    Data data(size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Set set;
        fill(set, data);
        state.ResumeTiming();
        // Erases through the iterator, which takes out one element. The iterator is valid because
        // each probe is in the set and comes up once.
        for (Item* probe : data.probes) set.erase(set.find(probe));
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void TreeIterate(benchmark::State& state) {
    Data data(size_t(state.range(0)));
    Tree tree(compareItems, nullptr);
    fill(tree, data);
    for (auto _ : state) {
        // 64 bits are needed: the keys of a million items add up to 3,499,996,500,000.
        int64_t sum = 0;
        RBTreeIterator<Item> it(&tree, 2);
        for (it.reset(); it.node(); it.next(false)) sum += it.item()->key;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    tree.clear(false);
}

void SetIterate(benchmark::State& state) {
    Data data(size_t(state.range(0)));
    Set set;
    fill(set, data);
    for (auto _ : state) {
        int64_t sum = 0;
        // Visits the items in ascending key order, while they lie in the vector in shuffled order,
        // so reading each key jumps about in memory.
        for (Item* item : set) sum += item->key;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Hash tables: 32-bit keys behind pointers, the table's own hash and
// equality on both sides, both sized for n entries before the insertions.
using Table = Hashtable<int32_t, int32_t>;

// The map's keys are pointers, so the standard hash would work on addresses. With libstdc++,
// noexcept also lets the map leave the hash code out of its nodes, which shows in the bytes per
// item.
struct SameHash {
    Table::HashFunction hash = Table::defaultHash;
    size_t operator()(const int32_t* key) const noexcept { return hash(key); }
};
struct SameEquality {
    Table::EqualsFunction equals = Table::defaultEquals;
    bool operator()(const int32_t* a, const int32_t* b) const noexcept { return equals(a, b); }
};
using Multimap = std::unordered_multimap<const int32_t*, int32_t*, SameHash, SameEquality>;

struct KeyData {
    std::vector<int32_t> keys;
    std::vector<int32_t*> probes;
    explicit KeyData(size_t n) : keys(n) {
        std::mt19937 random(54321);
        // Random draws may repeat, unlike the tree's keys; hence a multimap on the other side.
        // About half of the keys are negative after the conversion.
        for (int32_t& key : keys) key = int32_t(random());
        for (int32_t& key : keys) probes.push_back(&key);
        std::shuffle(probes.begin(), probes.end(), random);
    }
};

void fill(Table& table, KeyData& data) {
    // The key's own address serves as the value too, so no further objects are needed.
    for (int32_t& key : data.keys) table.insert(&key, &key);
}
void fill(Multimap& map, KeyData& data) {
    for (int32_t& key : data.keys) map.emplace(&key, &key);
}

void HashtableInsert(benchmark::State& state) {
    KeyData data(size_t(state.range(0)));
    for (auto _ : state) {
        Table table(uint64_t(state.range(0)));
        fill(table, data);
        benchmark::DoNotOptimize(table.count());
        state.PauseTiming();
        table.clear(false, false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    measure(state, data.keys.size(), [&](auto report) {
        Table table(uint64_t(state.range(0)));
        fill(table, data);
        report();
        table.clear(false, false);
    });
}

void MultimapInsert(benchmark::State& state) {
    KeyData data(size_t(state.range(0)));
    for (auto _ : state) {
        Multimap map;
        // With room reserved for n entries, the insertions cause no rehash. The reservation itself
        // is timed, and its bucket array counts in the bytes per item below.
        map.reserve(size_t(state.range(0)));
        fill(map, data);
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    measure(state, data.keys.size(), [&](auto report) {
        Multimap map;
        map.reserve(size_t(state.range(0)));
        fill(map, data);
        report();
    });
}

void HashtableGet(benchmark::State& state) {
    KeyData data(size_t(state.range(0)));
    Table table(uint64_t(state.range(0)));
    fill(table, data);
    for (auto _ : state)
        for (int32_t* probe : data.probes) benchmark::DoNotOptimize(table.get(probe));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    table.clear(false, false);
}

void MultimapFind(benchmark::State& state) {
    KeyData data(size_t(state.range(0)));
    Multimap map;
    map.reserve(size_t(state.range(0)));
    fill(map, data);
    // Each probe points to an inserted key, so find does not return end() and second can be read
    // directly.
    for (auto _ : state)
        for (int32_t* probe : data.probes) benchmark::DoNotOptimize(map.find(probe)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Gives 1,000, 10,000, 100,000 and 1,000,000. The multiplier must be set before Range, which uses
// it at once to work out the sizes.
#define SIZES RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)
BENCHMARK(TreeInsert)->SIZES;
BENCHMARK(SetInsert)->SIZES;
BENCHMARK(TreeFind)->SIZES;
BENCHMARK(SetFind)->SIZES;
BENCHMARK(TreeRemove)->SIZES;
BENCHMARK(SetRemove)->SIZES;
BENCHMARK(TreeIterate)->SIZES;
BENCHMARK(SetIterate)->SIZES;
BENCHMARK(HashtableInsert)->SIZES;
BENCHMARK(MultimapInsert)->SIZES;
BENCHMARK(HashtableGet)->SIZES;
BENCHMARK(MultimapFind)->SIZES;

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
