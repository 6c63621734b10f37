// The stored form of byte arrays on arbitrary bytes, at an offset the first
// byte chooses: a read stays within the stream and allocates only what the
// stream can hold, and whatever it accepts stores back to the same bytes.
// The accepted bytes are also unpacked, as a packed value would be. The
// whole input is also loaded as the array's bytes, and unpacked in turn.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ByteArray.h"

using TOVbase::ByteArray;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const int32_t offset = data[0] % 8;
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::out | std::ios::binary);
    ByteArray loaded;
    if (loaded.loadFromStream(in) != static_cast<int32_t>(size) || loaded.getLength() != static_cast<int32_t>(size) ||
        std::memcmp(loaded.getData(), data, size) != 0)
        std::abort();
    TOVapi::Param* unpackedWhole = nullptr;
    if ((loaded.unpack(unpackedWhole) < 0) != (unpackedWhole == nullptr)) std::abort();
    delete unpackedWhole;

    in.clear();
    ByteArray array;
    int32_t n = array.read(in, offset, ByteArray::byteArrayTypeCode);
    if (n < 0) {
        if (array.getLength() != 0 || array.getData()) std::abort();
        return 0;
    }
    if (n != array.size() || static_cast<size_t>(offset) + static_cast<size_t>(n) > size) std::abort();
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    if (array.write(out, 0) != n || static_cast<int32_t>(out.str().size()) != n) std::abort();
    // A negative stored length is kept as it was read.
    if (out.str() != std::string(reinterpret_cast<const char*>(data) + offset, static_cast<size_t>(n))) std::abort();

    TOVapi::Param* value = nullptr;
    int32_t unpacked = array.unpack(value);
    if ((unpacked < 0) != (value == nullptr)) std::abort();
    delete value;
    return 0;
}
