// A rule set's proxy selection, listing and clearing from a thousand to a
// million live proxies, each beside the straightforward equivalent in the
// same run: a std::set ordered by id filled from the plug-in object's list,
// copied into a std::vector, and cleared.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <vector>

#include "HostObjects.h"
#include "Proxy.h"
#include "RuleSet.h"
#include "TOVsctInternal.h"
#include "TypesSCT.h"

namespace {

// Host objects that answer and record nothing.
class ValidProxyHost : public ProxyHostObject {
public:
    StringRef populatedContentName() override { return StringRef(""); }
    StringRef getName() override { return StringRef(""); }
    void setContent(TOVscatter::Template*, TransformRows, double) override {}
    void clearContent(bool) override {}
    bool isPopulated() override { return false; }
    void attach(TOVscatter::Proxy*) override {}
    void getPosition(double* x, double* y, double* z) override { *x = *y = *z = 0; }
    double getRotation() override { return 0; }
    bool isSelected() override { return true; }
    // fillStd takes only proxies whose host says it is valid, so this answer puts every proxy of
    // the scene in the set.
    bool isValid() override { return true; }
};

class QuietRuleSetHost : public RuleSetHostObject {
public:
    // Counts the calls for added and removed objects, so these callbacks do a little work while
    // the others do none.
    int64_t calls = 0;
    void attractorAdded(TOVscatter::Attractor*) override { ++calls; }
    void attractorRemoved(TOVscatter::Attractor*) override { ++calls; }
    void focusAdded(TOVscatter::Focus*) override { ++calls; }
    void focusRemoved(TOVscatter::Focus*) override { ++calls; }
    StringRef getName() override { return StringRef(""); }
    void setName(TOVapi::TString*) override {}
    void populateBegin() override {}
    void populateEnd() override {}
    void depopulateBegin() override {}
    void depopulateEnd() override {}
    void proxyAdded(TOVscatter::Proxy*) override { ++calls; }
    void proxyRemoved(TOVscatter::Proxy*) override { ++calls; }
    void repulsorAdded(TOVscatter::Repulsor*) override { ++calls; }
    void repulsorRemoved(TOVscatter::Repulsor*) override { ++calls; }
    void attach(TOVscatter::RuleSet*) override {}
    void seedChanged(uint32_t, uint32_t) override {}
    void templateAdded(TOVscatter::Template*, double) override {}
    void templateRemoved(TOVscatter::Template*, double) override {}
    void templatePercentChanged(TOVscatter::Template*, double, double) override {}
    TOVscatter::Template** templatesOfType(TOVapi::TString*, int32_t* count) override {
        *count = 0;
        return nullptr;
    }
    const StringRef* templateTypes(int32_t* count) override {
        *count = 0;
        return nullptr;
    }
    void transformInserted(int32_t, int32_t, double, double, double) override {}
    void transformsSwapped(int32_t, int32_t) override {}
    void transformRemoved(int32_t, int32_t, double, double, double) override {}
    void transformChanged(int32_t, int32_t, double, double, double, int32_t, double, double, double) override {}
    bool isValid() override { return true; }
};

// A plug-in object with n live proxies, all valid, and one rule set.
struct Scene {
    // The plug-in object is made before any proxy, since fillStd finds the proxies through its
    // list. All proxies share one host object, so a large scene does not also need a million
    // hosts.
    explicit Scene(int64_t n) : plugin(static_cast<TOVsctInternal*>(TOVgetSCT(nullptr))) {
        proxies.reserve(static_cast<std::size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            proxies.emplace_back(static_cast<Proxy*>(createByTypeCode(TOVscatterCodes::proxy)));
            proxies.back()->setHostObject(&proxyHost);
        }
        ruleSet.reset(static_cast<RuleSet*>(createByTypeCode(TOVscatterCodes::ruleSet)));
        ruleSet->setHostObject(&host);
    }
    // The rule set goes first, while the proxies it may have selected still exist, then the
    // proxies, then the plug-in object. Both hosts are members and outlive this body, so they are
    // still there for calls made during the teardown. Left to the members' own order, the hosts
    // would go before the plug-in object.
    ~Scene() {
        ruleSet.reset();
        proxies.clear();
        plugin.reset();
    }
    std::unique_ptr<TOVsctInternal> plugin;
    ValidProxyHost proxyHost;
    QuietRuleSetHost host;
    std::vector<std::unique_ptr<Proxy>> proxies;
    std::unique_ptr<RuleSet> ruleSet;
};

struct ByIdOrder {
    bool operator()(Proxy* a, Proxy* b) const {
        // The ids are compared as signed 32-bit numbers, so one with all 32 bits set counts as -1
        // and comes before 0. Two proxies with equal ids would be one entry in the set.
        return static_cast<int32_t>(a->getId()) < static_cast<int32_t>(b->getId());
    }
};
using StdSet = std::set<Proxy*, ByIdOrder>;

// The straightforward selection: every valid proxy of the list into a set by id.
void fillStd(const Scene& scene, StdSet& set) {
    for (Proxy* p : scene.plugin->proxies()) {
        ProxyHostObject* h = p->getHostObject();
        // A proxy without a host object is passed over, as is one whose host is not valid.
        if (h && h->isValid()) set.insert(p);
    }
}

void setCounters(benchmark::State& state) {
    state.counters["proxies"] = static_cast<double>(state.range(0));
    // Items are proxies, so the rate is per proxy and should stay level over the sizes if the cost
    // grows linearly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SelectAllProxies(benchmark::State& state) {
    Scene scene(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Each timed selection has to start from an empty set; otherwise all iterations after the
        // first would select proxies that are already in. The clearing is kept out of the time, as
        // it is measured by itself below.
        scene.ruleSet->clearProxies();
        state.ResumeTiming();
        scene.ruleSet->selectAllProxies();
    }
    int32_t count = 0;
    // The last iteration ends with a selection, so the rule set is full here and the count must
    // equal the number of proxies. The array belongs to the caller and is released as raw storage,
    // which leaves the proxies it points to alone.
    operator delete[](scene.ruleSet->getProxies(&count));
    if (count != state.range(0)) state.SkipWithError("not every proxy was selected");
    setCounters(state);
}

void BM_StdSetSelect(benchmark::State& state) {
    Scene scene(state.range(0));
    StdSet set;
    for (auto _ : state) {
        state.PauseTiming();
        set.clear();
        state.ResumeTiming();
        fillStd(scene, set);
    }
    setCounters(state);
}

void BM_GetProxies(benchmark::State& state) {
    Scene scene(state.range(0));
    // Selected once before the loop, since listing leaves the selection to be listed again.
    scene.ruleSet->selectAllProxies();
    for (auto _ : state) {
        int32_t count = 0;
        TOVscatter::Proxy** array = scene.ruleSet->getProxies(&count);
        benchmark::DoNotOptimize(array);
        // The release is timed too, matching the vector below, whose destructor also runs inside
        // its loop.
        operator delete[](array);
    }
    setCounters(state);
}

void BM_StdVectorCopy(benchmark::State& state) {
    Scene scene(state.range(0));
    StdSet set;
    fillStd(scene, set);
    for (auto _ : state) {
        // The vector counts the set's elements first and then copies them, so it allocates once
        // but walks the tree twice.
        std::vector<Proxy*> copy(set.begin(), set.end());
        benchmark::DoNotOptimize(copy.data());
    }
    setCounters(state);
}

void BM_ClearProxies(benchmark::State& state) {
    Scene scene(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The mirror of the selection benchmark: filling is untimed, and each timed clear finds
        // all the proxies selected.
        scene.ruleSet->selectAllProxies();
        state.ResumeTiming();
        scene.ruleSet->clearProxies();
    }
    setCounters(state);
}

void BM_StdSetClear(benchmark::State& state) {
    Scene scene(state.range(0));
    StdSet set;
    for (auto _ : state) {
        state.PauseTiming();
        fillStd(scene, set);
        state.ResumeTiming();
        set.clear();
    }
    setCounters(state);
}

// Gives the sizes 1000, 10000, 100000 and 1000000. The macro starts without an arrow because each
// use supplies it.
#define SIZES RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SelectAllProxies)->SIZES;
BENCHMARK(BM_StdSetSelect)->SIZES;
BENCHMARK(BM_GetProxies)->SIZES;
BENCHMARK(BM_StdVectorCopy)->SIZES;
BENCHMARK(BM_ClearProxies)->SIZES;
BENCHMARK(BM_StdSetClear)->SIZES;

}  // namespace

BENCHMARK_MAIN();
