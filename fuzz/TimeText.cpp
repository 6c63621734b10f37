// The time-text parsers on arbitrary bytes, as characters and as the units of
// a UTF-16 label: they read only within the given length or up to the label's
// terminator, and whatever they accept prints back to a text that parses to
// the same seconds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TLabel.h"
#include "Time.h"

using TOVbase::Time;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // An exact-size copy, so that a read past the length is caught.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (!text) return 0;
    if (size) std::memcpy(text, data, size);
    const int32_t length = static_cast<int32_t>(size);

    int64_t s = 0;
    if (Time::parseAscString(text, length, s)) {
        char printed[Time::textCapacity];
        int32_t n = Time::toAscString(s, printed, sizeof printed);
        int64_t again = 0;
        if (n != 24 || !Time::parseAscString(printed, n, again) || again != s) std::abort();
    }
    if (Time::parseIsoLike(text, length, s)) {
        char printed[Time::textCapacity];
        int32_t n = Time::toNumericString(s, printed, sizeof printed);
        int64_t again = 0;
        if (n != 19 || !Time::parseIsoLike(printed, n, again) || again != s) std::abort();
        Time::Calendar c = Time::toCalendar(s);
        if (!Time::fromCalendar(again, c.year, c.month, c.day, c.hour, c.minute, c.second) || again != s) std::abort();
    }
    std::free(text);

    // The same bytes as UTF-16 units in a label: an exact-size terminated
    // copy, read up to its terminator.
    const size_t units = size / 2;
    char16_t* wide = static_cast<char16_t*>(std::malloc((units + 1) * sizeof(char16_t)));
    if (!wide) return 0;
    if (units) std::memcpy(wide, data, units * sizeof(char16_t));
    wide[units] = 0;
    if (Time::parseAscString(TLabelArg(wide), s)) {
        const TLabel printed = Time::toAscString(s);
        int64_t again = 0;
        if (!Time::parseAscString(printed, again) || again != s) std::abort();
    }
    if (Time::parseIsoLike(TLabelArg(wide), s)) {
        const TLabel printed = Time::toNumericString(s);
        int64_t again = 0;
        if (!Time::parseIsoLike(printed, again) || again != s) std::abort();
    }
    std::free(wide);
    return 0;
}
