// The label's stored-form reader on arbitrary bytes: it reads only what the
// stream holds, allocates nothing it keeps on failure, leaves the label as it
// was when it fails, and what it accepts writes back to a form that reads
// back equal.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "TLabel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The first byte picks the offset of the form within the input (the seeds
    // start with 1, their forms right after it), so that reads at an offset
    // and past the end of a short stream are covered too.
    const int32_t offset = size > 0 ? data[0] % 8 : 0;
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    TLabel label(u"previous");
    const void* before = label.data();
    const int32_t r = label.read(in, offset, 11);
    if (r < 0) {
        if (label.data() != before || !(label == u"previous")) std::abort();
        return 0;
    }
    if (r < 4 || static_cast<size_t>(offset) + static_cast<size_t>(r) > size) std::abort();
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    const int32_t w = label.write(out, 0);
    if (w != label.size()) std::abort();
    TLabel back;
    if (back.read(out, 0, 11) != w) std::abort();
    if (label.length() == 0 ? back.length() != 0 : !(back == label)) std::abort();
    return 0;
}
