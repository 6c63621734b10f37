// Natively a single-byte path is UTF-8, as the system takes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
