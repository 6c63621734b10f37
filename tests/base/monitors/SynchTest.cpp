/*
 * Checks the process-wide table of 13 monitors, numbered by lock order: a thread may take a
 * monitor above those it holds or re-enter one it has, while taking a lower one ends the process.
 * The cases share that table, so each must give back its locks, and the one that installs its own
 * table must return to the default. The death tests commit the violation in a child process, and
 * the parent then reads the exit log left in a scratch directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "MessageRecorder.h"
#include "ScratchDir.h"
#include "Synch.h"
#include "TOVbase.h"
#include "Time.h"

namespace {

using TOVbase::Synch;

// Gives back whatever the calling thread still holds of the process-wide
// table, so that a failing case does not leak its locks into the next one.
struct ReleaseAllAfterwards {
    ~ReleaseAllAfterwards() {
        // A count of -1 gives back every entry, and an order that the thread does not hold is left
        // alone, so the loop can run over the whole table.
        for (int32_t order = 0; order < Synch::defaultTableSize; ++order) Synch::unlockOrder(order, -1);
    }
};

TEST(Synch, NoOpArgumentsAndOrdersOutsideTheTable) {
    ReleaseAllAfterwards cleanup;
    // Valid orders are 0 to 12, so 13 is the first one outside. Order 3 is valid, and there it is
    // the count of 0 or -2 that makes the lock do nothing.
    struct Case {
        int32_t order, count;
    } cases[] = {{-1, 1}, {3, 0}, {3, -2}, {13, 1}, {-2, 1}, {1000, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Synch::lockOrder(c.order, c.count), 0) << c.order << " " << c.count;
        EXPECT_EQ(Synch::unlockOrder(c.order, c.count), 0) << c.order << " " << c.count;
    }
    for (int32_t order : {-1, -2, 13, 1000}) EXPECT_FALSE(Synch::isHeldByCurrentThread(order)) << order;
    for (int32_t order = 0; order < Synch::defaultTableSize; ++order) EXPECT_FALSE(Synch::isHeldByCurrentThread(order));
    Monitor* table = nullptr;
    int32_t size = 0;
    Synch::getMonitorTable(table, size);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(size, 13);
}

TEST(Synch, IncreasingOrderAndReentryAreAllowed) {
    ReleaseAllAfterwards cleanup;
    EXPECT_EQ(Synch::lockOrder(12, 1), 1);
    EXPECT_EQ(Synch::lockOrder(12, 1), 1);  // re-entry raises the count
    EXPECT_TRUE(Synch::isHeldByCurrentThread(12));
    EXPECT_EQ(Synch::unlockOrder(12, -1), 2);
    EXPECT_FALSE(Synch::isHeldByCurrentThread(12));

    EXPECT_EQ(Synch::lockOrder(6, 1), 1);
    EXPECT_EQ(Synch::lockOrder(12, 1), 1);
    // This brings monitor 6 to 1 + 2 = 3 entries, which is why the unlock by 5 below returns 3.
    EXPECT_EQ(Synch::lockOrder(6, 2), 2);  // held already: allowed although 12 is held
    EXPECT_EQ(Synch::unlockOrder(12, 1), 1);
    EXPECT_EQ(Synch::unlockOrder(6, 5), 3);
    // Order 0 can be taken here only because 12 and 6 have been given back completely.
    EXPECT_EQ(Synch::lockOrder(0, 1), 1);
    EXPECT_EQ(Synch::unlockOrder(0, 1), 1);
}

TEST(Synch, ObjectsLockTheirOwnOrder) {
    ReleaseAllAfterwards cleanup;
    Synch guarded(Synch::keyValueFileOrder);
    EXPECT_EQ(guarded.lock(), 1);
    EXPECT_TRUE(Synch::isHeldByCurrentThread(6));
    guarded.notify(0);  // pending on monitor 6's queue 0
    Monitor* table = nullptr;
    int32_t size = 0;
    Synch::getMonitorTable(table, size);
    // A time-out of 0 succeeds only if the notification is already pending, which shows that it
    // went to monitor 6; the wait also uses it up.
    EXPECT_TRUE(table[6].wait(0, 0));
    guarded.notifyAll(-1);
    EXPECT_EQ(guarded.unlock(), 1);
    EXPECT_FALSE(Synch::isHeldByCurrentThread(6));

    Synch unguarded(-1);
    EXPECT_EQ(unguarded.lock(), 0);
    EXPECT_EQ(unguarded.unlock(), 0);
    unguarded.notify(0);
    unguarded.notifyAll(0);
    Synch outside(40);
    EXPECT_EQ(outside.lock(), 0);
    outside.notify(0);
}

TEST(Synch, MonitorsAreHeldPerThread) {
    ReleaseAllAfterwards cleanup;
    Synch::lockOrder(12, 1);
    std::thread other([] {
        // Another thread holds 12; this one holds nothing, so 6 is allowed.
        EXPECT_FALSE(Synch::isHeldByCurrentThread(12));
        EXPECT_EQ(Synch::lockOrder(6, 1), 1);
        EXPECT_EQ(Synch::unlockOrder(6, 1), 1);
        EXPECT_EQ(Synch::unlockOrder(12, 1), 0);  // not its own
    });
    other.join();
    EXPECT_EQ(Synch::unlockOrder(12, 1), 1);
}

TEST(Synch, ReplacedAndRemadeTables) {
    ReleaseAllAfterwards cleanup;
    Monitor* defaultTable = nullptr;
    int32_t size = 0;
    Synch::getMonitorTable(defaultTable, size);

    // The table is used in place, not copied, so the default must be back before this array goes
    // out of scope.
    Monitor small[3];
    Synch::setMonitorTable(small, 3);
    Monitor* table = nullptr;
    Synch::getMonitorTable(table, size);
    EXPECT_EQ(table, small);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(Synch::lockOrder(6, 1), 0);  // outside this table
    EXPECT_EQ(Synch::lockOrder(2, 1), 1);
    EXPECT_EQ(small[2].getOwner(), getCurrentThreadId());
    EXPECT_EQ(Synch::unlockOrder(2, 1), 1);

    Synch::setMonitorTable(nullptr, 0);
    Synch::getMonitorTable(table, size);
    EXPECT_EQ(table, defaultTable);
    EXPECT_EQ(size, 13);

    // Deleting the current default table: the next use makes a new one.
    Synch::createMonitorTable(false);
    EXPECT_EQ(Synch::lockOrder(12, 1), 1);
    EXPECT_EQ(Synch::unlockOrder(12, 1), 1);
    // The new table is not compared with the old pointer, since the allocator may hand out the
    // same address again.
    Synch::getMonitorTable(table, size);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(size, 13);
    Synch::createMonitorTable(true);
    Synch::getMonitorTable(defaultTable, size);
    EXPECT_EQ(defaultTable, table);  // kept: it existed already
}

// Taking a monitor below one that the thread holds ends the process after the
// handler has seen the error and the exit log has its record.
TEST(SynchDeathTest, LockOrderViolationEndsTheProcessWithALogRecord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body from the top again, so the flag is true in the parent and false in
    // the child. Both need the same directory, because the parent reads what the child wrote
    // there.
    const std::string dir = testhost::scratchDir("lock-order-violation", !testhost::inDeathTestChild());
    const std::string logPath = dir + "/" + TOVbase::exitLogName;
    // The matchers look at the child's standard error, so the recorder has to echo the messages.
    // The thread id goes through a temporary stream, which is closed at the end of its statement
    // and so is on disk before the violation ends the process.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir);
            testhost::MessageRecorder recorder;
            recorder.echo = true;
            std::ofstream(dir + "/thread-id.txt") << getCurrentThreadId();
            Synch::lockOrder(12, 1);
            Synch::lockOrder(6, 1);
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus),
        testing::AllOf(
            testing::HasSubstr("message 4 finished TOVapi Error: TOVbase Synchronization Error\n"),
            testing::HasSubstr("message 7 finished TOVbase: TOVbase Synchronization Error  order==6 m==12\n")));
    std::string log = testhost::readWholeFile(logPath);
    std::string threadId = testhost::readWholeFile(dir + "/thread-id.txt");
    ASSERT_FALSE(threadId.empty());
    const std::string head = "TOVbase::exit(): " + threadId + " ";
    const std::string tail = " TOVbase Synchronization Error  order==6 m==12\n\n";
    // The record is the head, a time of 24 characters and the tail. This is an ASSERT because
    // substr below would throw on a log shorter than its start position.
    ASSERT_EQ(log.size(), head.size() + 24 + tail.size()) << log;
    EXPECT_EQ(log.substr(0, head.size()), head);
    EXPECT_EQ(log.substr(head.size() + 24), tail);
    int64_t when = 0;
    EXPECT_TRUE(TOVbase::Time::parseAscString(log.data() + head.size(), 24, when)) << log;
}

// A violation found on a thread other than the main one ends the whole process too.
TEST(SynchDeathTest, ViolationOnAWorkerThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = testhost::scratchDir("lock-order-worker", !testhost::inDeathTestChild());
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir);
            std::thread worker([] {
                // Order 0 is below the 7 held by this same thread, hence order==0 m==7 in the log.
                Synch::lockOrder(7, 1);
                Synch::lockOrder(0, 1);
            });
            worker.join();
        },
        testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
    // Only the end is compared, as the thread id and the time before it differ from run to run.
    EXPECT_THAT(testhost::readWholeFile(dir + "/" + TOVbase::exitLogName),
                testing::EndsWith(" TOVbase Synchronization Error  order==0 m==7\n\n"));
}

}  // namespace
