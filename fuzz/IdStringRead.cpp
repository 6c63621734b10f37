// The stored form of identifiers on arbitrary bytes, at an offset the first
// byte chooses: a read stays within the stream and allocates only what the
// stream holds, and whatever it accepts stores back to the same bytes and
// survives its literal and hexadecimal forms.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "IdString.h"

using TOVbase::IdString;

namespace {

std::string bytesOf(const IdString& id) {
    if (!id.data() || id.length() < 1) return std::string();
    return std::string(reinterpret_cast<const char*>(id.data()), static_cast<size_t>(id.length()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const int32_t offset = data[0] % 8;
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::out | std::ios::binary);
    IdString id("old", 3);
    int32_t n = id.read(in, offset, IdString::idTypeCode);
    if (n < 0) {
        if (id.length() != 0 || id.data()) std::abort();
        return 0;
    }
    if (n != id.size() || static_cast<size_t>(offset) + static_cast<size_t>(n) > size) std::abort();
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    if (id.write(out, 0) != n || out.str() != std::string(reinterpret_cast<const char*>(data) + offset, n))
        std::abort();

    for (bool literal : {true, false}) {
        std::ostringstream text;
        id.printAs(text, literal);
        IdString back;
        back.parseText(text.str().c_str());
        if (bytesOf(back) != bytesOf(id)) std::abort();
    }
    return 0;
}
