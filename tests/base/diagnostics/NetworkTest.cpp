#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "TOVbase.h"

namespace {

using TOVbase::NetworkInterface;

// Counts the start-ups and clean-ups that the network count asks for, and
// fails start-ups on demand; puts the real calls back afterwards.
class CountedNetwork : public testing::Test {
protected:
    void SetUp() override {
        starts = stops = 0;
        failWith = 0;
        savedStart = NetworkInterface::startFunction;
        savedStop = NetworkInterface::stopFunction;
        NetworkInterface::startFunction = [] {
            ++starts;
            return failWith;
        };
        NetworkInterface::stopFunction = [] { ++stops; };
    }
    void TearDown() override {
        NetworkInterface::startFunction = savedStart;
        NetworkInterface::stopFunction = savedStop;
    }
    static inline int starts = 0, stops = 0;
    static inline int32_t failWith = 0;
    NetworkInterface::StartFunction savedStart = nullptr;
    NetworkInterface::StopFunction savedStop = nullptr;
};

TEST_F(CountedNetwork, FirstStartStartsAndLastStopCleansUp) {
    EXPECT_TRUE(NetworkInterface::initNetwork(true));
    EXPECT_TRUE(NetworkInterface::initNetwork(true));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(NetworkInterface::initNetwork(false));
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(NetworkInterface::initNetwork(false));
    EXPECT_EQ(stops, 1);
}

TEST_F(CountedNetwork, StopWithoutStartIsIgnored) {
    EXPECT_TRUE(NetworkInterface::initNetwork(false));
    EXPECT_TRUE(NetworkInterface::initNetwork(false));
    EXPECT_EQ(stops, 0);
    // The count did not wrap: the next start starts again.
    EXPECT_TRUE(NetworkInterface::initNetwork(true));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(NetworkInterface::initNetwork(false));
    EXPECT_EQ(stops, 1);
}

// A failed start-up is reported and answered false; the process goes on, and
// only the look-up that needs the network fails.
TEST_F(CountedNetwork, FailedStartUpIsReportedAndNotFatal) {
    testhost::MessageRecorder recorder;
    failWith = 10091;
    EXPECT_FALSE(NetworkInterface::initNetwork(true));
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].level, 7);
    EXPECT_FALSE(recorder.messages[0].formatted);
    EXPECT_EQ(recorder.messages[0].module, "TOVbase");
    EXPECT_EQ(recorder.messages[0].text, "NetworkInterface::initNetwork:  ERROR:  WSAStartup failed with error 10091");

    uint8_t record[128];
    record[0] = 0xAB;
    EXPECT_FALSE(NetworkInterface::lookUpHostAddress(record));
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(starts, 2);  // the look-up tried once more

    // The failed start still pairs with its stop, which cleans up nothing.
    EXPECT_TRUE(NetworkInterface::initNetwork(false));
    EXPECT_EQ(stops, 0);
}

// While a failed start is still held, a later start tries again; the stop
// that brings the count to 0 cleans up what that start started.
TEST_F(CountedNetwork, LaterStartRetriesAfterAFailure) {
    testhost::MessageRecorder recorder;
    failWith = 10093;
    EXPECT_FALSE(NetworkInterface::initNetwork(true));
    failWith = 0;
    EXPECT_TRUE(NetworkInterface::initNetwork(true));
    EXPECT_TRUE(NetworkInterface::initNetwork(true));
    EXPECT_EQ(starts, 2);
    NetworkInterface::initNetwork(false);
    NetworkInterface::initNetwork(false);
    EXPECT_EQ(stops, 0);
    NetworkInterface::initNetwork(false);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(recorder.messages.size(), 1u);
}

// The real sockets library: it starts, and the look-up either finds an address
// of a known family or fails without crashing (machines without a network).
TEST(Network, RealStartUpAndHostAddress) {
    EXPECT_TRUE(NetworkInterface::initNetwork(true));
    uint8_t record[128] = {};
    if (NetworkInterface::lookUpHostAddress(record)) {
        int family = record[0] | record[1] << 8;  // little-endian sa_family
        EXPECT_NE(family, 0);
    }
    EXPECT_TRUE(NetworkInterface::initNetwork(false));
}

}  // namespace
