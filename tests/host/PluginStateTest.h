// A fixture for tests of the plug-in's objects: every test starts and ends
// without a plug-in object, and gives the process-wide id counter back no
// lower than it found it (ids only grow over the program's run, so that no
// two tests share one).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace testhost {

class PluginStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    uint32_t savedCounter = 0;
};

}  // namespace testhost
