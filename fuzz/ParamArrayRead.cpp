// The current stored form of parameter arrays on arbitrary bytes: a read
// stays within the stream and allocates only what the stream can hold, and
// whatever it accepts stores back to a form that reads and stores the same.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ParamArray.h"

using TOVbase::ParamArray;

namespace {

std::string written(const ParamArray& array) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    int32_t n = array.write(out, 0);
    if (n < 0 || n != array.size() || static_cast<int32_t>(out.str().size()) != n) std::abort();
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::out | std::ios::binary);
    ParamArray array;
    int32_t n = array.read(in, 0, ParamArray::arrayTypeCode);
    if (n < 0) {
        if (array.count() != 0) std::abort();
        return 0;
    }
    if (static_cast<size_t>(n) > size) std::abort();
    std::string form = written(array);
    std::stringstream again(form, std::ios::in | std::ios::out | std::ios::binary);
    ParamArray back;
    if (back.read(again, 0, ParamArray::arrayTypeCode) != static_cast<int32_t>(form.size())) std::abort();
    if (written(back) != form) std::abort();
    return 0;
}
