// The stored form of times on arbitrary bytes, at an offset the first byte
// chooses: a read stays within the stream and leaves the time as it was
// when it fails; what it accepts writes back to eight bytes that read back
// to the same time.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Time.h"

using TOVbase::Time;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const int32_t offset = data[0] % 8;
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    const Time previous(12345, 678);
    Time time = previous;
    const int32_t r = time.read(in, offset, Time::storedTypeCode);
    if (r < 0) {
        if (time != previous) std::abort();
        return 0;
    }
    if (r != 8 || static_cast<size_t>(offset) + 8 > size || time.getMilliseconds() > 999) std::abort();
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    if (time.write(out, 0) != 8 || out.str().size() != 8) std::abort();
    Time back;
    if (back.read(out, 0, Time::storedTypeCode) != 8 || back != time) std::abort();
    // The printed form is the text form of the seconds, whatever they are.
    std::ostringstream printed;
    time.print(printed, 0, 0);
    if (printed.str().size() != 26) std::abort();
    return 0;
}
