// Fault injection at every file operation of a rewrite: failing the k-th
// operation, and ending the process at it. The file under its name is always
// the old or the new contents, whole, and the next rewrite succeeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "IniFileSupport.h"

namespace {

using inifile_test::ScratchFile;
using TOVbase::IniFile;
using Operation = IniFile::FileOperation;

const std::string oldBytes = "a 1\r\n# c\r\nb 2\r\nd 4\r\n";
// The line of b is replaced where it stands, with a tab between key and value. The key e is not in
// the old file and goes to the end; the other lines keep their bytes.
const std::string newBytes = "a 1\r\n# c\r\nb\tx\r\nd 4\r\ne\ty\r\n";
constexpr int childExit = 7;

// The probe is a plain function without state of its own, so the counters are globals. Operations
// are numbered from 1, which makes 0 in failAt or exitAt mean never.
int seen = 0;
int failAt = 0;
int exitAt = 0;
std::vector<Operation> operations;

// Returning false makes the operation count as failed. std::_Exit ends the process without running
// destructors or flushing streams, so no cleanup can tidy up after the interrupted rewrite.
bool probe(Operation operation) {
    ++seen;
    operations.push_back(operation);
    if (seen == exitAt) std::_Exit(childExit);
    return seen != failAt;
}

// Resets the counters and installs the probe for one scope. The destructor takes the probe out but
// leaves seen and operations, which the tests read afterwards. Two instances at once would
// overwrite each other's settings.
class ProbeInstalled {
public:
    ProbeInstalled(int fail, int exit) {
        seen = 0;
        failAt = fail;
        exitAt = exit;
        operations.clear();
        IniFile::fileOperationProbe = probe;
    }
    ~ProbeInstalled() { IniFile::fileOperationProbe = nullptr; }
};

// Both keys go into a single writeKeys call, so the changed line and the added one belong to one
// replacement of the file.
bool rewrite(const ScratchFile& scratch) {
    IniFile file = scratch.file();
    const TLabel keys[] = {TLabel("b"), TLabel("e")};
    const TLabel values[] = {TLabel("x"), TLabel("y")};
    return file.writeKeys(keys, values, 2);
}

// The operations of one clean rewrite, counted once.
int operationCount(const ScratchFile& scratch) {
    scratch.write(oldBytes);
    ProbeInstalled counting(0, 0);
    EXPECT_TRUE(rewrite(scratch));
    EXPECT_EQ(scratch.read(), newBytes);
    return seen;
}

TEST(IniFileFaults, TheOperationsOfARewriteInOrder) {
    ScratchFile scratch("fault-order");
    const int n = operationCount(scratch);
    // Six is one open, two writes, a flush, a close and a replace. More writes are accepted, as
    // the last three operations are found by counting back from n.
    ASSERT_GE(n, 6);
    EXPECT_EQ(operations.front(), Operation::open);
    for (int i = 1; i < n - 3; ++i) EXPECT_EQ(operations[static_cast<size_t>(i)], Operation::write) << i;
    EXPECT_EQ(operations[static_cast<size_t>(n - 3)], Operation::flush);
    EXPECT_EQ(operations[static_cast<size_t>(n - 2)], Operation::close);
    EXPECT_EQ(operations[static_cast<size_t>(n - 1)], Operation::replace);
}

TEST(IniFileFaults, FailingAnyOperationLeavesTheOldFile) {
    ScratchFile scratch("fault-fail");
    const int n = operationCount(scratch);
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE("operation " + std::to_string(k));
        scratch.write(oldBytes);
        {
            // The inner scope removes the probe before the second rewrite below, which must
            // succeed on what the failed one left behind.
            ProbeInstalled failing(k, 0);
            EXPECT_FALSE(rewrite(scratch));
        }
        EXPECT_EQ(scratch.read(), oldBytes);
        EXPECT_FALSE(scratch.exists("settings.ini.tmp"));
        EXPECT_TRUE(rewrite(scratch));
        EXPECT_EQ(scratch.read(), newBytes);
    }
}

TEST(IniFileFaultsDeathTest, EndingTheProcessAtAnyOperationLeavesAWholeFile) {
    // In this style the child starts the program anew and runs the test body up to its own death
    // test, so the setup has to tell parent from child and leave the parent's files alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool child = testhost::inDeathTestChild();
    ScratchFile scratch("fault-exit", !child);
    const int n = child ? 0 : operationCount(scratch);
    // The child runs the body again from its start: it learns the count from
    // the file that the parent left for it.
    const std::string countFile = scratch.path("count");
    if (!child) scratch.write(std::to_string(n), "count");
    const int rounds = std::atoi(testhost::readWholeFile(countFile).c_str());
    ASSERT_GT(rounds, 0);
    // The extra round lets the rewrite finish: with 6 operations, k = 7 is never reached by the
    // probe and the child exits at the end of the block with the same code.
    for (int k = 1; k <= rounds + 1; ++k) {
        SCOPED_TRACE("operation " + std::to_string(k));
        if (!child) scratch.write(oldBytes);
        EXPECT_EXIT(
            {
                ProbeInstalled ending(0, k);
                rewrite(scratch);
                std::_Exit(childExit);
            },
            testing::ExitedWithCode(childExit), "");
        // On its way to its own round the child passes earlier ones, and must not check or rewrite
        // the file there.
        if (child) continue;
        const std::string left = scratch.read();
        EXPECT_TRUE(left == oldBytes || left == newBytes) << left;
        // The probe runs before its operation takes effect, so even ending at the last one, the
        // replace, leaves the old contents.
        EXPECT_EQ(left, k <= rounds ? oldBytes : newBytes);
        EXPECT_TRUE(rewrite(scratch));
        EXPECT_EQ(scratch.read(), newBytes);
        EXPECT_FALSE(scratch.exists("settings.ini.tmp"));
    }
}

}  // namespace
