// A file that exists but that another handle holds without sharing: the
// rewrite leaves it alone rather than take it for an empty file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "IniFileSupport.h"

namespace {

using inifile_test::ScratchFile;

TEST(IniFileLocked, ALockedFileIsNeitherReadAsEmptyNorReplaced) {
    ScratchFile scratch("locked");
    const std::string before = "a 1\r\nb 2\r\n";
    scratch.write(before);
    const std::wstring path = std::filesystem::path(scratch.path()).wstring();
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    TOVbase::IniFile file = scratch.file();
    const TLabel values[] = {TLabel("x")};
    EXPECT_FALSE(file.writeKey("c", values, 1));
    CloseHandle(lock);
    EXPECT_EQ(scratch.read(), before);
    EXPECT_TRUE(file.writeKey("c", values, 1));
    EXPECT_EQ(scratch.read(), before + "c\tx\r\n");
}

}  // namespace
