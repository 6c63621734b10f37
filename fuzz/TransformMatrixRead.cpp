// The stored form of transforms on arbitrary bytes, at an offset the first
// byte chooses: a read never goes past the stream, a failed one leaves the
// transform as it was, and an accepted one stores back to the same 128 bytes
// whatever doubles they hold. The transform is also printed and composed,
// which must not fail for any of them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "TransformMatrix.h"

using TOVbase::TransformMatrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const int32_t offset = data[0] % 8;
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::out | std::ios::binary);
    TransformMatrix t;
    const int32_t n = t.read(in, offset, TransformMatrix::transformTypeCode);
    if (n < 0) {
        if (!t.isIdentity(0.0)) std::abort();
        return 0;
    }
    if (n != 128 || static_cast<size_t>(offset) + 128 > size) std::abort();
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    if (t.write(out, 0) != 128) std::abort();
    if (out.str() != std::string(reinterpret_cast<const char*>(data) + offset, 128)) std::abort();
    std::ostringstream text;
    t.print(text, 1, 0);
    t.rotate(t.at(0, 0), t.at(1, 1), t.at(2, 2), t.at(3, 3));
    t.rotateZ(t.at(0, 1));
    double x = 1, y = 2, z = 3;
    t.transformPoint(x, y, z);
    return 0;
}
