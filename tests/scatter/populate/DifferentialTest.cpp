// The library's populate against the algorithm as written (LiteralPopulate),
// over generated scenes of up to 20,000 proxies with up to 20 guides (some
// on a proxy, some of strength 0 or none), shares from 0 to 1, templates
// that are not usable, foci and transform lists: the same setContent log,
// entry for entry and bit for bit. Under the Windows runtime the reference
// draws from the runtime's own srand and rand. The number of picks the
// library's tree path left to the plain walk is reported.
#include <gtest/gtest.h>

#include <cstdio>

#include "GeneratedScene.h"
#include "LiteralPopulate.h"
#include "NeutralDraw.h"
#include "Populator.h"

namespace populate_test {
namespace {

struct Outcome {
    int64_t difference = -1;
    int64_t fallbacks = 0;
    uint64_t placements = 0;
};

Outcome compare(const SceneRecipe& recipe) {
    GeneratedScene fast(recipe);
    GeneratedScene literal(recipe);
    const int64_t fallbacks = fast.populate();
    EXPECT_GE(fallbacks, 0);
#if defined(_WIN32)
    RuntimeRand reference;
#else
    LibraryRandom reference;
#endif
    literalPopulate(literal.scene(), literal.seed(), reference);
    return Outcome{testhost::firstDifference(fast.log, literal.log), fallbacks, fast.log.count};
}

// A scene drawn from the number: size up to `maxProxies`, the rest at random.
SceneRecipe randomRecipe(uint64_t number, int32_t maxProxies, int32_t maxGuides) {
    SceneRandom r(number * 0x9E3779B97F4A7C15ull + 11);
    SceneRecipe recipe;
    recipe.seed = number;
    recipe.ruleSeed = static_cast<uint32_t>(r.next());
    recipe.proxies = 1 + r.below(maxProxies);
    const int32_t guides = r.below(maxGuides + 1);
    recipe.attractors = r.below(guides + 1);
    recipe.repulsors = guides - recipe.attractors;
    recipe.foci = r.below(4);
    recipe.extent = r.chance(0.5) ? 100.0 : 1000.0;
    recipe.coincidentGuides = r.uniform() * 0.3;
    recipe.stackedProxies = r.uniform() * 0.1;
    recipe.zeroStrengths = r.uniform() * 0.3;
    recipe.nanStrengths = r.chance(0.05) ? 0.3 : 0.0;
    recipe.nanPositions = r.chance(0.05) ? 0.01 : 0.0;
    // Shares from 0 to 1 in all, split over 1 to 3 templates.
    const double total = r.chance(0.1) ? 1.0 : (r.chance(0.05) ? 0.0 : r.uniform());
    const int32_t templates = 1 + r.below(3);
    recipe.shares.clear();
    for (int32_t t = 0; t < templates; ++t) recipe.shares.push_back(total / templates);
    for (int32_t t = 0; t < templates; ++t) recipe.usable.push_back(!r.chance(0.15));
    const RuleSet::TransformEntry kinds[] = {{1, 60, 0, 0},   {2, 0.5, 2, 0.25}, {3, 0, 360, 0}, {4, -3, 3, 0},
                                             {5, -1, 1, 0.5}, {6, 0, 2, 0},      {1, 100, 0, 0}, {7, 1, 2, 0}};
    const int32_t steps = r.below(6);
    for (int32_t s = 0; s < steps; ++s) recipe.steps.push_back(kinds[r.below(8)]);
    return recipe;
}

struct Batch {
    const char* what;
    uint64_t firstNumber;
    int32_t scenes;
    int32_t maxProxies;
    int32_t maxGuides;
    double marginScale;
};

const Batch batches[] = {
    {"small scenes", 1, 300, 400, 20, 1.0},
    {"middle-sized scenes", 1000, 12, 5000, 20, 1.0},
    {"small scenes, bounds widened 10^10 times", 2000, 100, 400, 20, 1e10},
    {"middle-sized scenes, bounds widened a billion times", 3000, 4, 3000, 10, 1e9},
};

TEST(PopulateDifferential, GeneratedScenes) {
    for (const Batch& batch : batches) {
        NeutralDraw::marginScale = batch.marginScale;
        int64_t fallbacks = 0;
        uint64_t placements = 0;
        for (int32_t i = 0; i < batch.scenes; ++i) {
            const SceneRecipe recipe = randomRecipe(batch.firstNumber + i, batch.maxProxies, batch.maxGuides);
            const Outcome o = compare(recipe);
            EXPECT_EQ(o.difference, -1) << batch.what << ", scene " << batch.firstNumber + i;
            fallbacks += o.fallbacks;
            placements += o.placements;
        }
        std::printf("[ figures  ] %s: %d scenes, %llu placements, %lld picks by the plain walk\n", batch.what,
                    batch.scenes, static_cast<unsigned long long>(placements), static_cast<long long>(fallbacks));
    }
    NeutralDraw::marginScale = 1.0;
}

TEST(PopulateDifferential, LargeScenes) {
    struct Large {
        int32_t guides;
        double share;
    };
    const Large larges[] = {{0, 0.5}, {10, 0.5}, {20, 1.0}};
    for (const Large& l : larges) {
        SceneRecipe recipe;
        recipe.seed = 77 + l.guides;
        recipe.ruleSeed = 0xBEEF + l.guides;
        recipe.proxies = 20000;
        recipe.attractors = l.guides / 2;
        recipe.repulsors = l.guides - l.guides / 2;
        recipe.foci = 2;
        recipe.extent = 1000;
        recipe.coincidentGuides = 0.2;
        recipe.zeroStrengths = 0.1;
        recipe.shares = {l.share * 0.6, l.share * 0.4};
        recipe.steps = {{1, 80, 0, 0}, {2, 0.8, 1.2, 0}, {3, 0, 360, 15}};
        const Outcome o = compare(recipe);
        EXPECT_EQ(o.difference, -1) << l.guides << " guides";
        std::printf("[ figures  ] 20000 proxies, %d guides, share %.1f: %lld picks by the plain walk\n", l.guides,
                    l.share, static_cast<long long>(o.fallbacks));
    }
}

}  // namespace
}  // namespace populate_test
