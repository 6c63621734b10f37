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
#include "GoldenScenes.h"
#include "LiteralPopulate.h"
#include "Populator.h"

namespace populate_test {
namespace {

std::vector<std::string> populateLog(const SceneRecipe& r) {
    GeneratedScene scene(r);
    EXPECT_GE(scene.populate(), 0);
    std::vector<std::string> lines;
    for (const testhost::Placement& p : scene.log.entries) lines.push_back(testhost::placementText(p));
    return lines;
}

// With TOV_WRITE_GOLDEN set (natively) the file is written anew.
TEST(PopulateGolden, LogsAsCommitted) {
    const auto scenes = goldenRecipes();
    if (const char* write = std::getenv("TOV_WRITE_GOLDEN"); write && *write) {
        std::ofstream out(goldenFile(), std::ios::trunc);
        out << "# proxy, template (-1 none), the 16 matrix elements row by row and the scale, as IEEE bit patterns\n";
        for (const auto& g : scenes) {
            out << "scene " << g.first << "\n";
            for (const std::string& line : populateLog(g.second)) out << line << "\n";
        }
    }
    const auto committed = committedGolden();
    ASSERT_EQ(committed.size(), scenes.size()) << goldenFile() << "; run natively with TOV_WRITE_GOLDEN=1";
    for (size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(committed[i].first, scenes[i].first);
        EXPECT_EQ(populateLog(scenes[i].second), committed[i].second) << scenes[i].first;
    }
}

#if defined(_WIN32)
// The plain algorithm with the runtime's srand and rand: the library's own
// generator must leave no difference, scene by scene.
TEST(PopulateGolden, TheRuntimesOwnGeneratorGivesTheSameLogs) {
    for (const auto& g : goldenRecipes()) {
        GeneratedScene scene(g.second);
        RuntimeRand runtime;
        literalPopulate(scene.scene(), scene.seed(), runtime);
        std::vector<std::string> lines;
        for (const testhost::Placement& p : scene.log.entries) lines.push_back(testhost::placementText(p));
        EXPECT_EQ(lines, populateLog(g.second)) << g.first;
    }
}
#endif

}  // namespace
}  // namespace populate_test
