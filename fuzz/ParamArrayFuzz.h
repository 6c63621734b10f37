// The body shared by the two stored forms' fuzz targets of parameter arrays.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ParamArray.h"

using TOVbase::ParamArray;

namespace paramarrayfuzz {

inline std::string written(const ParamArray& array) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    int32_t n = array.write(out, 0);
    if (n < 0 || n != array.size() || static_cast<int32_t>(out.str().size()) != n) std::abort();
    return out.str();
}

}  // namespace paramarrayfuzz

// Reads the bytes as an array stored under `storedCode`, its items made by
// `factory` when one is given; whatever is accepted must store back, in the
// current form, to a form that reads (through the same factory) and stores
// the same.
inline int fuzzParamArrayRead(const uint8_t* data, size_t size, int32_t storedCode,
                              ParamArray::ItemFactory* factory = nullptr) {
    if (size > 65536) return 0;
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::out | std::ios::binary);
    ParamArray array;
    array.setItemFactory(factory);
    int32_t n = array.read(in, 0, storedCode);
    if (n < 0) {
        if (array.count() != 0) std::abort();
        return 0;
    }
    if (static_cast<size_t>(n) > size) std::abort();
    std::string form = paramarrayfuzz::written(array);
    std::stringstream again(form, std::ios::in | std::ios::out | std::ios::binary);
    ParamArray back;
    back.setItemFactory(factory);
    if (back.read(again, 0, ParamArray::arrayTypeCode) != static_cast<int32_t>(form.size())) std::abort();
    if (paramarrayfuzz::written(back) != form) std::abort();
    return 0;
}
