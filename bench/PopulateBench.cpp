// Populate from the choice of the proxies to the last placement, over
// generated scenes of 10^3 to 10^6 proxies with 0, 10 and 100 guides and a
// share sum of 0.5 and 1.0: the library's populate against the algorithm as
// written (the tests' reference), which recomputes every weight for every
// neutral pick, in the same run; the reference only up to 10^5 proxies,
// where one populate takes about a minute. The scene is made once per
// benchmark; its proxies only keep a digest of their placements.
// "fallbacks" counts the picks the library left to the plain walk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <tuple>

#include "GeneratedScene.h"
#include "LiteralPopulate.h"
#include "Populator.h"

namespace {

using populate_test::GeneratedScene;
using populate_test::SceneRecipe;

// One scene at a time: the large ones take much memory.
GeneratedScene& sceneFor(int32_t proxies, int32_t guides, double share) {
    static std::unique_ptr<GeneratedScene> scene;
    static std::tuple<int32_t, int32_t, double> made{-1, -1, -1.0};
    if (!scene || made != std::make_tuple(proxies, guides, share)) {
        scene.reset();
        SceneRecipe recipe;
        recipe.seed = 4711 + proxies + guides;
        recipe.ruleSeed = 20240601;
        recipe.proxies = proxies;
        recipe.attractors = guides / 2;
        recipe.repulsors = guides - guides / 2;
        recipe.foci = 2;
        recipe.extent = 1000;
        recipe.shares = {share * 0.6, share * 0.4};
        recipe.steps = {{1, 90, 0, 0}, {2, 0.8, 1.2, 0}, {3, 0, 360, 0}};
        scene = std::make_unique<GeneratedScene>(recipe);
        scene->log.keepEntries = false;
        made = std::make_tuple(proxies, guides, share);
    }
    return *scene;
}

void Library(benchmark::State& state) {
    GeneratedScene& scene =
        sceneFor(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2) / 10.0);
    int64_t fallbacks = 0;
    for (auto _ : state) {
        fallbacks = scene.populate();
        if (fallbacks < 0) state.SkipWithError("no memory");
        benchmark::DoNotOptimize(scene.log.digest);
    }
    state.counters["fallbacks"] = static_cast<double>(fallbacks);
    state.counters["proxies"] = static_cast<double>(state.range(0));
}

void Plain(benchmark::State& state) {
    GeneratedScene& scene =
        sceneFor(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2) / 10.0);
    for (auto _ : state) {
        populate_test::LibraryRandom random;
        populate_test::literalPopulate(scene.scene(), scene.seed(), random);
        benchmark::DoNotOptimize(scene.log.digest);
    }
    state.counters["proxies"] = static_cast<double>(state.range(0));
}

void arguments(benchmark::internal::Benchmark* b, int64_t largest) {
    for (int64_t n : {1000, 10000, 100000, 1000000})
        if (n <= largest)
            for (int64_t g : {0, 10, 100})
                for (int64_t share : {5, 10}) b->Args({n, g, share});
}

BENCHMARK(Library)
    ->ArgNames({"proxies", "guides", "share10"})
    ->Apply([](benchmark::internal::Benchmark* b) { arguments(b, 1000000); })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(Plain)
    ->ArgNames({"proxies", "guides", "share10"})
    ->Apply([](benchmark::internal::Benchmark* b) { arguments(b, 100000); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
