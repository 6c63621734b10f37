/*
 * Checks the plug-in's global state around each test, and raises the id counter again if the test
 * left it lower.
 */
#include "PluginStateTest.h"

#include "TOVsctInternal.h"

namespace testhost {

void PluginStateTest::SetUp() {
    ASSERT_EQ(TOVsctInternal::instanceCount, 0) << "a plug-in object outlived an earlier test";
    ASSERT_EQ(TOVsctInternal::singleton, nullptr);
    savedCounter = TOVsctInternal::idCounter;
}

void PluginStateTest::TearDown() {
    EXPECT_EQ(TOVsctInternal::instanceCount, 0);
    // After a failed SetUp the saved value may still be 0, which changes nothing here.
    if (TOVsctInternal::idCounter < savedCounter) TOVsctInternal::idCounter = savedCounter;
}

}  // namespace testhost
