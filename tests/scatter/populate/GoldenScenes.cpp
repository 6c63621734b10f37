/*
 * Supplies the fixed recipes and reads the logs committed for them. The two meet by position, then
 * by name, so the recipes must stand in the order of the file's "scene " lines. A change to a
 * recipe, or to the way GeneratedScene draws, changes the logs and calls for a new file.
 */
#include "GoldenScenes.h"

#include <fstream>

namespace populate_test {

namespace {

// The values set here and not passed in are shared by the golden scenes, so changing one can alter
// several logs at once.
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

}  // namespace

std::vector<std::pair<std::string, SceneRecipe>> goldenRecipes() {
    // Entries of type 1 are gates for the entries after them, up to the next gate; the other types
    // scale, turn or move.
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

std::string goldenFile() { return std::string(TOV_TEST_SOURCE_DIR) + "/tests/scatter/populate/populate-golden.txt"; }

std::vector<std::pair<std::string, std::vector<std::string>>> committedGolden() {
    std::vector<std::pair<std::string, std::vector<std::string>>> committed;
    std::ifstream in(goldenFile());
    // Blank lines, # lines and lines before the first scene are dropped. A scene line with nothing
    // after it still gives an entry, with an empty log.
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("scene ", 0) == 0)
            committed.push_back({line.substr(6), {}});
        else if (!committed.empty())
            committed.back().second.push_back(line);
    }
    return committed;
}

}  // namespace populate_test
