// The library's populate against the algorithm as written (LiteralPopulate),
// over generated scenes: the same setContent log, entry for entry and bit
// for bit.
#include <gtest/gtest.h>

#include <cstdio>

#include "GeneratedScene.h"
#include "LiteralPopulate.h"
#include "NeutralDraw.h"
#include "Populator.h"

namespace populate_test {
namespace {

struct Outcome {
    int64_t difference;
    int64_t fallbacks;
};

Outcome compare(const SceneRecipe& recipe) {
    GeneratedScene fast(recipe);
    GeneratedScene literal(recipe);
    Populator populator;
    EXPECT_TRUE(populator.reserve(fast.scene()));
    TOVbase::RuntimeRandom random(fast.seed() ^ 0xCCFFEEu);
    populator.run(fast.scene(), random, fast.seed() ^ 0xCCFFEEu);
    LibraryRandom reference;
    literalPopulate(literal.scene(), literal.seed(), reference);
    return Outcome{testhost::firstDifference(fast.log, literal.log), populator.fallbacks()};
}

TEST(PopulateDifferential, Quick) {
    int64_t fallbacks = 0;
    for (uint64_t s = 1; s <= 60; ++s) {
        SceneRandom r(s * 7919);
        SceneRecipe recipe;
        recipe.seed = s;
        recipe.ruleSeed = static_cast<uint32_t>(r.next());
        recipe.proxies = 1 + r.below(2000);
        recipe.attractors = r.below(6);
        recipe.repulsors = r.below(6);
        recipe.foci = r.below(3);
        recipe.coincidentGuides = 0.2;
        recipe.stackedProxies = 0.05;
        recipe.zeroStrengths = 0.2;
        recipe.shares = {r.uniform() * 0.6, r.uniform() * 0.4};
        recipe.steps = {{1, 70, 0, 0}, {2, 0.5, 2.0, 0.25}, {3, 0, 360, 0}, {4, -1, 1, 0}};
        const Outcome o = compare(recipe);
        EXPECT_EQ(o.difference, -1) << "scene " << s;
        fallbacks += o.fallbacks;
    }
    std::printf("fallbacks %lld\n", static_cast<long long>(fallbacks));
}

}  // namespace
}  // namespace populate_test
namespace populate_test {
namespace {
TEST(PopulateDifferential, Wide) {
    NeutralDraw::marginScale = 1e9;
    int64_t fallbacks = 0;
    for (uint64_t s = 1; s <= 30; ++s) {
        SceneRandom r(s * 7919);
        SceneRecipe recipe;
        recipe.seed = s;
        recipe.ruleSeed = static_cast<uint32_t>(r.next());
        recipe.proxies = 1 + r.below(2000);
        recipe.attractors = r.below(6);
        recipe.repulsors = r.below(6);
        recipe.foci = r.below(3);
        recipe.coincidentGuides = 0.2;
        recipe.stackedProxies = 0.05;
        recipe.zeroStrengths = 0.2;
        recipe.shares = {r.uniform() * 0.6, r.uniform() * 0.4};
        const Outcome o = compare(recipe);
        EXPECT_EQ(o.difference, -1) << "scene " << s;
        fallbacks += o.fallbacks;
    }
    NeutralDraw::marginScale = 1;
    std::printf("fallbacks %lld\n", static_cast<long long>(fallbacks));
}
}  // namespace
}  // namespace populate_test
