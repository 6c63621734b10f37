/*
 * Resolves and prepares directories for test output and reads the files back; an empty
 * TOV_TEST_TMP counts as unset.
 */
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testhost {

std::string scratchDir(const std::string& name, bool fresh) {
    namespace fs = std::filesystem;
    const char* root = std::getenv("TOV_TEST_TMP");
    fs::path dir = (root && *root) ? fs::path(root) : fs::temp_directory_path();
    dir /= name;
    std::error_code ignored;
    // Failure to empty the directory is ignored, so old files may remain, whereas
    // create_directories throws when it fails.
    if (fresh) fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir.string();
}

std::string freshScratchDir(const std::string& name) { return scratchDir(name, true); }

bool inDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace testhost
