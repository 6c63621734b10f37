// The console self-test, run once with scripted answers on standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "IniFileSupport.h"

namespace {

using inifile_test::encode;
using inifile_test::ScratchFile;

// Standard input and output become strings, and the current directory the
// scratch directory, until the end of the scope.
class Console {
public:
    // Each rdbuf call installs the string's buffer and returns the stream's former one, so saving
    // and swapping are one step. The directory is saved before the body changes it.
    Console(const std::string& dir, const std::string& input)
        : in_(input),
          oldIn_(std::cin.rdbuf(in_.rdbuf())),
          oldOut_(std::cout.rdbuf(out_.rdbuf())),
          oldDir_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // The body runs before in_ and out_ are destroyed, so std::cin and std::cout are not left
    // pointing at dead buffers.
    ~Console() {
        std::filesystem::current_path(oldDir_);
        std::cin.rdbuf(oldIn_);
        std::cout.rdbuf(oldOut_);
        std::cin.clear();
    }
    std::string output() const { return out_.str(); }

private:
    // The two string streams stand ahead of oldIn_ and oldOut_ because members are initialised in
    // declaration order, and those initialisers already need these buffers.
    std::istringstream in_;
    std::ostringstream out_;
    // Borrowed from the standard streams and handed back, not deleted.
    std::streambuf* oldIn_;
    std::streambuf* oldOut_;
    std::filesystem::path oldDir_;
};

TEST(IniFileSelfTest, RunsEveryOperationOnTestIni) {
    const struct Case {
        const char* what;
        std::string input;
        const char* output;
    } cases[] = {
        {"every answer given", "\n\n\n\n\n\n",
         "Input any to test Write Keys:\n"
         "Write Keys: true\n"
         "Input any to test Write Key:\n"
         "Write Key: true\n"
         "Input any to test Retrieve Key:\n"
         "beta =  two # with blanks \n"
         "Input any to test Retrieve Keys:\n"
         "delta = first\n"
         "alpha = 1\n"
         "delta = second\n"
         "missing = \n"
         "Input any to test Retrieve All Keys:\n"
         "Retrieve All Keys: true, 5 entries\n"
         "alpha = 1\n"
         "beta =  two # with blanks \n"
         "gamma = \\x0101\\\n"
         "delta = first\n"
         "delta = second\n"
         "Input any to test Retrieve All Matching Keys:\n"
         "delta: 2 values\n"
         "first\n"
         "second\n"},
        {"the input ends after two answers", "\n\n",
         "Input any to test Write Keys:\n"
         "Write Keys: true\n"
         "Input any to test Write Key:\n"
         "Write Key: true\n"
         "Input any to test Retrieve Key:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFile scratch("selftest");
        std::string output;
        {
            // The inner block ends before the expectations, so a failure message goes to the real
            // standard output. The text is copied out first because out_ dies with the block.
            Console console(scratch.dir(), c.input);
            TOVbase::IniFile::selfTest();
            output = console.output();
        }
        EXPECT_EQ(output, c.output);
        // Both scripts must leave the same file, since the two writes are done within the first
        // two answers. U+0101 does not fit a byte, hence encoding 2: UTF-16, low byte first, with
        // its mark.
        EXPECT_EQ(
            scratch.read("test.ini"),
            encode(U"alpha\t1\r\nbeta\t\" two # with blanks \"\r\ngamma\t\u0101\r\ndelta\tfirst\r\ndelta\tsecond\r\n",
                   2));
    }
}

}  // namespace
