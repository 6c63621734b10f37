// One stored value read from a plain buffer: the first byte chooses whether
// the buffer starts with the value's type code or names it (a primitive, a
// string, an array, a byte array, or a code nothing makes); the rest is the
// buffer. A read stays within the buffer, leaves no value on failure, and
// what it accepts writes back, with its code, to a buffer that reads back
// to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ParamHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    static const int32_t codes[] = {0, 1, 6, 9, 11, 20, 21, 10004, 75, 31000};
    const int32_t typeCode = codes[data[0] % (sizeof codes / sizeof codes[0])];
    const int32_t length = static_cast<int32_t>(size - 1);
    // An exact-size copy, so that a read past the buffer is caught.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size));
    if (!bytes) return 0;
    std::memcpy(bytes, data + 1, size - 1);
    TOVapi::Param* value = reinterpret_cast<TOVapi::Param*>(&bytes);  // a stale pointer the read must replace
    const int32_t r = TOVbase::readParamBinary(value, bytes, length, typeCode);
    std::free(bytes);
    if (r < 0) {
        if (value && value != reinterpret_cast<TOVapi::Param*>(&bytes)) std::abort();
        return 0;
    }
    if (!value || r > length) std::abort();
    uint8_t* written = nullptr;
    const int32_t total = TOVbase::writeParamBinary(value, written, 0, true, false);
    if (total < 0 || !written) std::abort();
    TOVapi::Param* back = nullptr;
    if (TOVbase::readParamBinary(back, written, total, 0) != total || !back) std::abort();
    uint8_t* again = nullptr;
    const int32_t secondTotal = TOVbase::writeParamBinary(back, again, 0, true, false);
    if (secondTotal != total || std::memcmp(again, written, static_cast<size_t>(total)) != 0) std::abort();
    delete[] written;
    delete[] again;
    delete back;
    delete value;
    return 0;
}
