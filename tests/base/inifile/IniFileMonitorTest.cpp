// Monitor 6 around every operation: threads rewriting one file lose no
// update, and a call made while a higher monitor is held ends the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "IniFileSupport.h"
#include "Synch.h"
#include "TOVbase.h"

namespace {

using inifile_test::chars;
using inifile_test::ScratchFile;
using TOVbase::IniFile;

TEST(IniFileMonitor, TwoThreadsRewritingDifferentKeysLoseNoUpdate) {
    const int rounds = 150;
    ScratchFile scratch("monitor-threads");
    scratch.write("# shared\r\n");
    // Each thread has its own IniFile on the shared path and its own counter, so the monitor is
    // what orders the file access. The other thread writes a different key, so a value just
    // written must read back at once; a rewrite based on a stale copy of the file would drop it.
    auto work = [&scratch, rounds](const char* key, int* lost) {
        IniFile file = scratch.file();
        for (int i = 0; i < rounds; ++i) {
            TLabel value;
            value.format("%s%d", key, i);
            if (!file.writeKey(key, &value, 1)) ++*lost;
            if (TLabel::compare(file.retrieveKey(key), value) != 0) ++*lost;
        }
    };
    int lostA = 0, lostB = 0;
    std::thread a(work, "a", &lostA);
    std::thread b(work, "b", &lostB);
    a.join();
    b.join();
    EXPECT_EQ(lostA, 0);
    EXPECT_EQ(lostB, 0);
    const std::string last = std::to_string(rounds - 1);
    // After 150 rounds both values end in 149. The thread that wrote first got the upper line, and
    // later writes change lines in place, so two orders are possible.
    const std::string bytes = scratch.read();
    EXPECT_TRUE(bytes == "# shared\r\na\ta" + last + "\r\nb\tb" + last + "\r\n" ||
                bytes == "# shared\r\nb\tb" + last + "\r\na\ta" + last + "\r\n")
        << bytes;
}

TEST(IniFileMonitorDeathTest, ACallUnderAHigherMonitorEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchFile scratch("monitor-order", !testhost::inDeathTestChild());
    const std::string dir = scratch.dir();
    // Monitor 7 is taken first, and retrieveKey then needs 6, which is lower. The child moves to
    // the scratch directory so that the log lands where the parent reads it.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir);
            IniFile file = scratch.file();
            TOVbase::Synch::lockOrder(7, 1);
            file.retrieveKey("a");
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
    const std::string log = testhost::readWholeFile(dir + "/" + TOVbase::exitLogName);
    EXPECT_NE(log.find(" TOVbase Synchronization Error  order==6 m==7\n"), std::string::npos) << log;
}

}  // namespace
