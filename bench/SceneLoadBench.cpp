// Loading a scene of a thousand to a million proxies held by one rule set:
// every proxy and the rule set read inside a load, then the load's end,
// which resolves the rule set's ids; and the resolution alone, beside the
// straightforward one (a std::unordered_map from id to proxy, each stored id
// looked up and added). Then the resolver's tables alone against
// std::unordered_multimap, and against tables of a fixed 1024 buckets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "Hashtable.h"
#include "Proxy.h"
#include "RuleSet.h"
#include "Swizeler.h"
#include "TOVsctInternal.h"
#include "TypesSCT.h"

namespace {

// The stored scene: n proxy forms, then the rule set's form, in one stream.
struct StoredScene {
    explicit StoredScene(int64_t n) : plugin(static_cast<TOVsctInternal*>(TOVgetSCT(nullptr))) {
        std::vector<std::unique_ptr<Proxy>> proxies;
        RuleSet ruleSet;
        for (int64_t i = 0; i < n; ++i) {
            proxies.push_back(std::make_unique<Proxy>());
            ruleSet.addProxy(proxies.back().get());
            ids.push_back(static_cast<int32_t>(proxies.back()->getId()));
        }
        int32_t at = 0;
        for (auto& proxy : proxies) at += proxy->write(bytes, at);
        ruleSetAt = at;
        ruleSet.write(bytes, at);
    }
    std::unique_ptr<TOVsctInternal> plugin;
    std::stringstream bytes{std::ios::in | std::ios::out | std::ios::binary};
    std::vector<int32_t> ids;  // ascending, as the rule set stores them
    int32_t ruleSetAt = 0;
};

// The objects a load reads.
struct Loaded {
    std::vector<std::unique_ptr<Proxy>> proxies;
    std::unique_ptr<RuleSet> ruleSet;
    void clear() {
        ruleSet.reset();
        proxies.clear();
    }
};

void readScene(StoredScene& scene, Loaded& loaded) {
    int32_t at = 0;
    loaded.proxies.reserve(scene.ids.size());
    for (std::size_t i = 0; i < scene.ids.size(); ++i) {
        loaded.proxies.emplace_back(static_cast<Proxy*>(createByTypeCode(TOVscatterCodes::proxy)));
        at += loaded.proxies.back()->read(scene.bytes, at, TOVscatterCodes::proxy);
    }
    loaded.ruleSet.reset(static_cast<RuleSet*>(createByTypeCode(TOVscatterCodes::ruleSet)));
    loaded.ruleSet->read(scene.bytes, scene.ruleSetAt, TOVscatterCodes::ruleSet);
}

void check(benchmark::State& state, const Loaded& loaded) {
    if (loaded.ruleSet) {
        int32_t count = 0;
        operator delete[](loaded.ruleSet->getProxies(&count));
        if (count != state.range(0)) state.SkipWithError("the rule set did not get every proxy");
    }
    state.counters["proxies"] = static_cast<double>(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reads and resolution, as a host's scene load.
void BM_LoadScene(benchmark::State& state) {
    StoredScene scene(state.range(0));
    Loaded loaded;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.clear();
        state.ResumeTiming();
        scene.plugin->notify(1);
        readScene(scene, loaded);
        scene.plugin->notify(2);
    }
    check(state, loaded);
}

// The load's end alone: every proxy found and added.
void BM_ResolveAtLoadEnd(benchmark::State& state) {
    StoredScene scene(state.range(0));
    Loaded loaded;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.clear();
        scene.plugin->notify(1);
        readScene(scene, loaded);
        state.ResumeTiming();
        scene.plugin->notify(2);
    }
    check(state, loaded);
}

// The same resolution straightforwardly: a map of the proxies read, each
// stored id looked up in it and added.
void BM_ResolveThroughUnorderedMap(benchmark::State& state) {
    StoredScene scene(state.range(0));
    Loaded loaded;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.clear();
        readScene(scene, loaded);
        loaded.ruleSet->clearAll();
        state.ResumeTiming();
        std::unordered_map<int32_t, Proxy*> byId;
        for (auto& proxy : loaded.proxies) byId.emplace(static_cast<int32_t>(proxy->getId()), proxy.get());
        for (int32_t id : scene.ids) {
            auto found = byId.find(id);
            if (found != byId.end()) loaded.ruleSet->addProxy(found->second);
        }
    }
    check(state, loaded);
}

// The tables alone: n registrations, then a look-up of every id.
struct Proxies {
    explicit Proxies(int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            objects.push_back(std::make_unique<Proxy>());
            objects.back()->setId(static_cast<uint32_t>(i + 1));
        }
    }
    std::vector<std::unique_ptr<Proxy>> objects;
};

void tableCounters(benchmark::State& state) {
    state.counters["proxies"] = static_cast<double>(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ResolverRegisterAndFind(benchmark::State& state) {
    Proxies proxies(state.range(0));
    for (auto _ : state) {
        Swizeler resolver;
        for (auto& p : proxies.objects) resolver.addProxy(p.get());
        for (auto& p : proxies.objects) benchmark::DoNotOptimize(resolver.findProxy(p->getId()));
    }
    tableCounters(state);
}

void BM_UnorderedMultimapRegisterAndFind(benchmark::State& state) {
    Proxies proxies(state.range(0));
    for (auto _ : state) {
        std::unordered_multimap<int32_t, Proxy*> table;
        for (auto& p : proxies.objects) table.emplace(static_cast<int32_t>(p->getId()), p.get());
        for (auto& p : proxies.objects) benchmark::DoNotOptimize(table.find(static_cast<int32_t>(p->getId()))->second);
    }
    tableCounters(state);
}

// A table of 1024 buckets that never grows, each key allocated as the
// resolver allocates it: chains of n / 1024 entries.
void BM_FixedBucketsRegisterAndFind(benchmark::State& state) {
    Proxies proxies(state.range(0));
    struct Kept {
        static void free(Proxy*) {}
    };
    for (auto _ : state) {
        Hashtable<int32_t, Proxy, Deallocator<int32_t>, Kept> table(1024);
        for (auto& p : proxies.objects) table.insert(new int32_t(static_cast<int32_t>(p->getId())), p.get());
        for (auto& p : proxies.objects) {
            const int32_t id = static_cast<int32_t>(p->getId());
            benchmark::DoNotOptimize(table.get(&id));
        }
        table.clearKeys();
    }
    tableCounters(state);
}

#define SIZES RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_LoadScene)->SIZES;
BENCHMARK(BM_ResolveAtLoadEnd)->SIZES;
BENCHMARK(BM_ResolveThroughUnorderedMap)->SIZES;
BENCHMARK(BM_ResolverRegisterAndFind)->SIZES;
BENCHMARK(BM_UnorderedMultimapRegisterAndFind)->SIZES;
BENCHMARK(BM_FixedBucketsRegisterAndFind)->SIZES;

}  // namespace

BENCHMARK_MAIN();
