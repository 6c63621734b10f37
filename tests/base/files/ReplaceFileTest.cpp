// The replace operation of the platform layer and its two neighbours, the
// sync and the missing-path question, against a scratch directory on both
// targets, with paths in single-byte and UTF-16 text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "PlatformFiles.h"
#include "ScratchDir.h"
#include "TLabel.h"

namespace {

namespace Platform = TOVbase::Platform;

// Gives each test a scratch directory named after it. The code under test gets its paths from
// path(), as labels with a backslash, while the checks go through native() and the standard
// streams, so results are not judged by the same layer that produced them.
class ReplaceFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testhost::freshScratchDir(std::string("replace-") +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    TLabel path(TLabelArg name, int encoding) const {
        TLabel p;
        // This comes before the text is assigned, so that the label has the wanted encoding by the
        // time the narrow directory and name arrive.
        p.reserve(1, encoding, false);
        p.assign(dir_.c_str());
        p.appendPath(name, "\\");
        return p;
    }
    std::string native(const char* name) const { return dir_ + "/" + name; }
    void write(const char* name, const std::string& bytes) const {
        // The stream is a temporary, closed at the end of this statement; an open handle could
        // block a later replace on Windows. Binary mode keeps the bytes from being translated.
        std::ofstream(native(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    bool exists(const char* name) const { return std::ifstream(native(name)).good(); }
    std::string read(const char* name) const { return testhost::readWholeFile(native(name)); }
    std::string dir_;
};

TEST_F(ReplaceFileTest, TheTargetBecomesTheSourceWhetherOrNotItExisted) {
    const struct Case {
        const char* what;
        bool targetExists;
        int encoding;
    } cases[] = {
        {"over an existing target, single-byte paths", true, TLabel::narrowEncoding},
        {"over an existing target, UTF-16 paths", true, TLabel::wideEncoding},
        {"to a missing target", false, TLabel::narrowEncoding},
        {"to a missing target, UTF-16 paths", false, TLabel::wideEncoding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The length is given because of the zero byte: 3 + 1 + 8 = 12. Without it the string
        // would stop after new and the rest would go untested.
        write("new.tmp", std::string("new\0contents", 12));
        // Longer than the new contents, so a target that was written over instead of replaced
        // would show a leftover tail.
        if (c.targetExists) write("file.ini", "old contents, longer than the new ones");
        // The labels made by path() are temporaries that live until the call has returned, which
        // is as long as the references to them are needed.
        ASSERT_TRUE(Platform::replaceFile(refOf(path("new.tmp", c.encoding)), refOf(path("file.ini", c.encoding))));
        EXPECT_EQ(read("file.ini"), std::string("new\0contents", 12));
        EXPECT_FALSE(exists("new.tmp"));
        // Removed so that the following cases for a missing target really start without one.
        std::remove(native("file.ini").c_str());
    }
}

// The failure must come without the target having been deleted first, so its contents are read
// again after each attempt.
TEST_F(ReplaceFileTest, AMissingSourceLeavesTheTargetAsItWas) {
    write("file.ini", "old");
    for (int encoding : {TLabel::narrowEncoding, TLabel::wideEncoding}) {
        EXPECT_FALSE(Platform::replaceFile(refOf(path("none.tmp", encoding)), refOf(path("file.ini", encoding))));
        EXPECT_EQ(read("file.ini"), "old");
    }
}

// The same pair of files goes through both calls: the refused rename must leave a and b in place,
// or the replace after it would have no source.
TEST_F(ReplaceFileTest, TheRenameThatRefusesToReplaceStillRefuses) {
    write("a", "a");
    write("b", "b");
    EXPECT_FALSE(TLabel::renameFile(path("a", 1), path("b", 1)));
    EXPECT_TRUE(Platform::replaceFile(refOf(path("a", 1)), refOf(path("b", 1))));
    EXPECT_EQ(read("b"), "a");
}

TEST_F(ReplaceFileTest, SyncAndMissingPaths) {
    write("present", "x");
    std::string sub = native("sub");
    ASSERT_TRUE(TLabel::makeDirectory(path("sub", 1)));
    // A directory counts as present, and a path whose parent directory is absent counts as
    // missing.
    const struct Case {
        const char* name;
        bool missing, syncs;
    } cases[] = {
        {"present", false, true},
        {"absent", true, false},
        {"sub", false, false},
        {"absent-dir\\absent", true, false},
    };
    for (const Case& c : cases) {
        for (int encoding : {TLabel::narrowEncoding, TLabel::wideEncoding}) {
            SCOPED_TRACE(std::string(c.name) + " encoding " + std::to_string(encoding));
            EXPECT_EQ(Platform::pathMissing(refOf(path(c.name, encoding))), c.missing);
            // The directory is neither missing nor marked as syncing, so syncFile is not asked
            // about it.
            if (c.syncs || c.missing) {
                EXPECT_EQ(Platform::syncFile(refOf(path(c.name, encoding))), c.syncs);
            }
        }
    }
}

}  // namespace
