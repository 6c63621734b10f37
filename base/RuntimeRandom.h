// The pseudo-random generator of the Windows C runtime, as the library's own:
// state = state * 214013 + 2531011 (mod 2^32), value = (state >> 16) & 0x7FFF.
// Populate results, generated identifiers and the matrix test helpers must
// repeat on every target and must not move the host's own rand sequence, so
// nothing in the library calls srand or rand.
#pragma once

#include <cstdint>

namespace TOVbase {

class RuntimeRandom {
public:
    // The largest value next() gives; it does occur.
    static constexpr int32_t maxValue = 0x7FFF;

    explicit RuntimeRandom(uint32_t seed = 1) : state(seed) {}

    // Restarts the sequence, as srand does.
    void seed(uint32_t s) { state = s; }
    // The next value, 0 to 32767 inclusive, as rand gives it.
    int32_t next() {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFFu);
    }

private:
    uint32_t state;
};

// One process-wide generator for the helpers that draw outside a populate
// (the matrix test helpers; a generated identifier restarts a generator of
// its own). It has no lock: like the rest of the plug-in it is used from one
// thread at a time.
RuntimeRandom& processRandom();

}  // namespace TOVbase
