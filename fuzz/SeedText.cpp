// The seed dialog's reading of typed text, on arbitrary UTF-16 units: it
// never reads past the text, leaves the seed alone when it refuses, and what
// it accepts prints, unsigned and signed, to texts that read back to it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SeedText.h"

namespace {

std::u16string printed(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // Exactly the units given, in a block of their own size.
    std::vector<char16_t> units(size / 2);
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);

    uint32_t seed = 0xA5A5A5A5u;
    const bool read = SeedText::parse(units.data(), static_cast<int32_t>(units.size()), &seed);
    if (!read) {
        if (seed != 0xA5A5A5A5u) std::abort();
        return 0;
    }
    for (const std::u16string& form :
         {printed(seed), printed(static_cast<int32_t>(seed)), u"  " + printed(seed) + u" "}) {
        uint32_t back = ~seed;
        if (!SeedText::parse(form.c_str(), -1, &back) || back != seed) std::abort();
    }
    return 0;
}
