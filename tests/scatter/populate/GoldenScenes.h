// The fixed scenes of the golden populates and their committed logs
// (populate-golden.txt), shared by the tests that reproduce them through the
// engine and through the rule set.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "GeneratedScene.h"

namespace populate_test {

// Each scene's name and recipe.
std::vector<std::pair<std::string, SceneRecipe>> goldenRecipes();

// The committed file's path.
std::string goldenFile();

// The committed logs by scene name, in the file's order; empty when the
// file cannot be read.
std::vector<std::pair<std::string, std::vector<std::string>>> committedGolden();

}  // namespace populate_test
