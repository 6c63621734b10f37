// Golden populates: for a handful of small fixed scenes the whole setContent
// log (proxy, template, the sixteen doubles, the scale, as bit patterns) is
// committed and must come back bit for bit on every target. Under the
// Windows runtime the plain algorithm, drawing from the runtime's own srand
// and rand, must give the same logs as the library's populate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GeneratedScene.h"
#include "LiteralPopulate.h"
#include "Populator.h"

namespace populate_test {
namespace {

struct GoldenScene {
    const char* name;
    SceneRecipe recipe;
};

SceneRecipe recipe(uint64_t seed, uint32_t ruleSeed, int32_t proxies, int32_t attractors, int32_t repulsors,
                   int32_t foci, std::vector<double> shares, std::vector<RuleSet::TransformEntry> steps,
                   std::vector<bool> usable = {}) {
    SceneRecipe r;
    r.seed = seed;
    r.ruleSeed = ruleSeed;
    r.proxies = proxies;
    r.attractors = attractors;
    r.repulsors = repulsors;
    r.foci = foci;
    r.extent = 50;
    r.coincidentGuides = 0.3;
    r.stackedProxies = 0.1;
    r.zeroStrengths = 0.15;
    r.shares = std::move(shares);
    r.steps = std::move(steps);
    r.usable = std::move(usable);
    return r;
}

std::vector<GoldenScene> goldenScenes() {
    const std::vector<RuleSet::TransformEntry> rich = {{1, 70, 0, 0},  {2, 0.5, 1.5, 0.25}, {3, -45, 45, 0},
                                                       {1, 100, 0, 0}, {4, -2, 2, 0.5},     {6, 0, 1, 0}};
    return {
        {"without guides", recipe(1, 0, 8, 0, 0, 0, {0.5}, {{3, 0, 360, 0}, {2, 1, 2, 0}})},
        {"seed 0xCCFFEE starts the streams at 0", recipe(2, 0xCCFFEE, 8, 0, 0, 0, {0.3, 0.3}, rich)},
        {"attractors and repulsors", recipe(3, 17, 16, 2, 2, 0, {0.3, 0.3, 0.2}, rich)},
        {"foci turn the instances", recipe(4, 4242, 10, 0, 0, 2, {1.0}, {{2, 1, 1.2, 0}})},
        {"guides and foci together", recipe(5, 99, 20, 3, 1, 3, {0.4, 0.35}, rich)},
        {"a template that is not usable", recipe(6, 7, 12, 1, 1, 1, {0.4, 0.4}, rich, {false, true})},
        {"every proxy filled", recipe(7, 123456789, 9, 2, 0, 1, {0.6, 0.4}, rich)},
    };
}

std::vector<std::string> populateLog(const SceneRecipe& r) {
    GeneratedScene scene(r);
    Populator populator;
    EXPECT_TRUE(populator.reserve(scene.scene()));
    const uint32_t s0 = scene.seed() ^ 0xCCFFEEu;
    TOVbase::RuntimeRandom random(s0);
    populator.run(scene.scene(), random, s0);
    std::vector<std::string> lines;
    for (const testhost::Placement& p : scene.log.entries) lines.push_back(testhost::placementText(p));
    return lines;
}

const std::string goldenFile = std::string(TOV_TEST_SOURCE_DIR) + "/tests/scatter/populate/populate-golden.txt";

// With TOV_WRITE_GOLDEN set (natively) the file is written anew.
TEST(PopulateGolden, LogsAsCommitted) {
    const std::vector<GoldenScene> scenes = goldenScenes();
    if (const char* write = std::getenv("TOV_WRITE_GOLDEN"); write && *write) {
        std::ofstream out(goldenFile, std::ios::trunc);
        out << "# proxy, template (-1 none), the 16 matrix elements row by row and the scale, as IEEE bit patterns\n";
        for (const GoldenScene& g : scenes) {
            out << "scene " << g.name << "\n";
            for (const std::string& line : populateLog(g.recipe)) out << line << "\n";
        }
    }
    std::ifstream in(goldenFile);
    ASSERT_TRUE(in.is_open()) << goldenFile << "; run natively with TOV_WRITE_GOLDEN=1";
    std::vector<std::pair<std::string, std::vector<std::string>>> committed;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("scene ", 0) == 0)
            committed.push_back({line.substr(6), {}});
        else if (!committed.empty())
            committed.back().second.push_back(line);
    }
    ASSERT_EQ(committed.size(), scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(committed[i].first, scenes[i].name);
        EXPECT_EQ(populateLog(scenes[i].recipe), committed[i].second) << scenes[i].name;
    }
}

#if defined(_WIN32)
// The plain algorithm with the runtime's srand and rand: the library's own
// generator must leave no difference, scene by scene.
TEST(PopulateGolden, TheRuntimesOwnGeneratorGivesTheSameLogs) {
    for (const GoldenScene& g : goldenScenes()) {
        GeneratedScene scene(g.recipe);
        RuntimeRand runtime;
        literalPopulate(scene.scene(), scene.seed(), runtime);
        std::vector<std::string> lines;
        for (const testhost::Placement& p : scene.log.entries) lines.push_back(testhost::placementText(p));
        EXPECT_EQ(lines, populateLog(g.recipe)) << g.name;
    }
}
#endif

}  // namespace
}  // namespace populate_test
