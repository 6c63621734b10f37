// Natively a single-byte path is UTF-8, as the system takes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "PlatformFiles.h"
#include "ScratchDir.h"
#include "TLabel.h"

namespace {

namespace fs = std::filesystem;

TEST(FileNative, ASingleByteNameIsUtf8) {
    const std::string dir = testhost::freshScratchDir("files-native");
    TLabel file(dir.c_str());
    file.appendPath("caf\xc3\xa9.txt", "\\");
    std::ofstream out;
    ASSERT_TRUE(TLabel::openStream(out, file, std::ios::binary));
    out.close();
    std::vector<std::u16string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().u16string());
    EXPECT_EQ(names, std::vector<std::u16string>{u"caf\u00e9.txt"});
    // Its UTF-16 form names the same file.
    TLabel wide(dir.c_str());
    wide.convert(TLabel::wideEncoding);
    wide.appendPath(u"caf\u00e9.txt", "\\");
    EXPECT_TRUE(TLabel::exists(wide));
}

// The descriptors this process holds open.
int openDescriptors() {
    int n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// The directory the walk is about to descend into goes away first.
fs::path vanishing;
void removeTheEntry(StringRef name) { fs::remove_all(vanishing / name.narrowText()); }

// However the walk ends, it leaves no directory open behind it: when memory
// runs out on the way, and when an entry disappears under it.
TEST(FileNative, RemoveTreeLeavesNoDescriptorOpen) {
    struct Case {
        std::string name;
        bool removed;
        std::function<void(testhost::CountingHooks&)> arrange;
    };
    std::vector<Case> cases;
    // Memory that runs out after any number of allocations: only the path
    // itself needs memory, the walk none.
    for (int skip = 0; skip < 4; ++skip)
        cases.push_back({"memory runs out after " + std::to_string(skip) + " allocations", skip > 0,
                         [skip](testhost::CountingHooks& hooks) { hooks.failAfter(skip, 1000); }});
    cases.push_back({"an entry disappears", false,
                     [](testhost::CountingHooks&) { TOVbase::Platform::removeTreeProbe = removeTheEntry; }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = testhost::freshScratchDir("files-descriptors");
        fs::create_directories(root / "tree" / "a" / "b");
        fs::create_directories(root / "tree" / "c");
        std::ofstream(root / "tree" / "a" / "b" / "deep.txt") << "x";
        std::ofstream(root / "tree" / "top.txt") << "x";
        vanishing = root / "tree";
        TLabel tree((root / "tree").string().c_str());
        const int before = openDescriptors();
        bool removed = false;
        {
            testhost::CountingHooks hooks;
            c.arrange(hooks);
            removed = TLabel::removeTree(tree);
            TOVbase::Platform::removeTreeProbe = nullptr;
        }
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_EQ(fs::exists(root / "tree"), !c.removed);
    }
}

}  // namespace
