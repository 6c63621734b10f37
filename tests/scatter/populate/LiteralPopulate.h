// Populate as its algorithm is written, step for step, for the tests and the
// benchmark to hold the library's populate against: a distance table of
// every guide and proxy, every neutral pick recomputing the exponential
// weights of all neutral proxies, the positions asked of the host objects
// wherever the algorithm needs them. It shares with the library only the
// draw primitive, the normal table and the transform operations, each of
// which has tests of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "Populator.h"

namespace populate_test {

// The generator the reference draws from: the library's own, or (under
// the Windows runtime) the runtime's srand and rand themselves.
class LiteralRandom {
public:
    virtual ~LiteralRandom() {}
    virtual void srand(uint32_t seed) = 0;
    virtual int32_t rand() = 0;
};

class LibraryRandom : public LiteralRandom {
public:
    void srand(uint32_t seed) override { generator.seed(seed); }
    int32_t rand() override { return generator.next(); }

private:
    TOVbase::RuntimeRandom generator;
};

#if defined(_WIN32)
class RuntimeRand : public LiteralRandom {
public:
    void srand(uint32_t seed) override;
    int32_t rand() override;
};
#endif

// Steps 6 to 9 of a populate over the scene, with the rule set's seed: the
// choice, the roulette, the transforms, setContent and the progress steps.
// Returns the number of proxies left empty.
int32_t literalPopulate(const Populator::Scene& scene, uint32_t seed, LiteralRandom& random);

// One neutral pick for the draw value (0 to 32767): the neutral proxy
// indices in their sorted order, the flags (1 free) and the weights by proxy
// index. The proxy index picked.
int32_t literalNeutralPick(const std::vector<int32_t>& neutral, const uint8_t* flags, const std::vector<double>& weight,
                           int32_t drawn);

// Only the choice, with flags[i] 0 for a filled proxy: the random generator
// seeded with s0 first.
int32_t literalChoice(const Populator::Scene& scene, uint32_t seed, LiteralRandom& random, uint8_t* flags);

}  // namespace populate_test
