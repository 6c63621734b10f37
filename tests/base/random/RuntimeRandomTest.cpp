#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "RuntimeRandom.h"

using TOVbase::RuntimeRandom;

namespace {

struct SeedCase {
    uint32_t seed;
    std::vector<int32_t> first;
};

// The Windows runtime's own first values for these seeds.
const SeedCase seedCases[] = {
    {1u, {41, 18467, 6334, 26500}},
    {0xCCFFEEu, {29060, 31133, 4420, 15982}},
};

TEST(RuntimeRandom, FirstValuesMatchTheWindowsRuntime) {
    for (const SeedCase& c : seedCases) {
        RuntimeRandom r(c.seed);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(r.next(), c.first[i]) << "seed " << c.seed << " draw " << i;
    }
}

TEST(RuntimeRandom, ReseedingRestartsAndTheWholeRangeOccurs) {
    RuntimeRandom r(7);
    const int32_t a = r.next(), b = r.next();
    r.seed(7);
    EXPECT_EQ(r.next(), a);
    EXPECT_EQ(r.next(), b);

    // The period is 2^32; within the first 2^20 draws both ends of the range appear.
    bool sawZero = false, sawMax = false;
    for (int i = 0; i < (1 << 20) && !(sawZero && sawMax); ++i) {
        const int32_t v = r.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RuntimeRandom::maxValue);
        sawZero |= v == 0;
        sawMax |= v == RuntimeRandom::maxValue;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawMax);
}

TEST(RuntimeRandom, ProcessGeneratorIsOneInstance) { EXPECT_EQ(&TOVbase::processRandom(), &TOVbase::processRandom()); }

#if defined(_WIN32)
// Under wine this is the real runtime's srand/rand (msvcrt), whose recurrence
// the library reproduces.
TEST(RuntimeRandom, AgreesWithTheRuntimeItReproduces) {
    const uint32_t seeds[] = {0u, 1u, 2u, 12345u, 0xCCFFEEu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t s : seeds) {
        std::srand(s);
        RuntimeRandom r(s);
        for (int i = 0; i < 10000; ++i) ASSERT_EQ(r.next(), std::rand()) << "seed " << s << " draw " << i;
    }
}
#endif

}  // namespace
