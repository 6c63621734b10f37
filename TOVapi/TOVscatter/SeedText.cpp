#include "SeedText.h"

namespace SeedText {

namespace {

bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

bool parse(const char16_t* text, int32_t length, uint32_t* seed) {
    if (!seed) return false;
    int32_t end = 0;
    if (text) {
        if (length < 0)
            while (text[end] != 0) ++end;
        else
            end = length;
    }
    int32_t at = 0;
    while (at < end && blank(text[at])) ++at;
    while (end > at && blank(text[end - 1])) --end;
    if (at == end) {
        *seed = 0;
        return true;
    }

    bool negative = false;
    if (text[at] == u'-' || text[at] == u'+') {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == end) return false;
    // The largest magnitude of each sign; the sum never passes it by more
    // than one digit's worth, so 64 bits always hold it.
    const uint64_t limit = negative ? 2147483648u : 4294967295u;
    uint64_t value = 0;
    for (; at < end; ++at) {
        const char16_t c = text[at];
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - u'0');
        if (value > limit) return false;
    }
    *seed = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
    return true;
}

}  // namespace SeedText
