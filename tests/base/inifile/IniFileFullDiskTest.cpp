// A write that the system refuses for want of room: the temporary file is a
// link to the device that is always full.
#include <gtest/gtest.h>

#include <unistd.h>

#include "IniFileSupport.h"

namespace {

using inifile_test::ScratchFile;

TEST(IniFileFullDisk, AFailedWriteLeavesTheFileAsItWas) {
    ScratchFile scratch("full-disk");
    const std::string before = "a 1\r\nb 2\r\n";
    scratch.write(before);
    ASSERT_EQ(symlink("/dev/full", scratch.path("settings.ini.tmp").c_str()), 0);
    TOVbase::IniFile file = scratch.file();
    const TLabel values[] = {TLabel("x")};
    EXPECT_FALSE(file.writeKey("a", values, 1));
    EXPECT_EQ(scratch.read(), before);
    EXPECT_FALSE(scratch.exists("settings.ini.tmp"));
    EXPECT_TRUE(file.writeKey("a", values, 1));
    EXPECT_EQ(scratch.read(), "a\tx\r\nb 2\r\n");
}

}  // namespace
