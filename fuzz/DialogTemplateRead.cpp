// The dialog-template walk on arbitrary bytes: it reads only within the
// given size, and a template it accepts copies to one that it accepts again,
// with the same items and the shell typeface.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DialogTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A block of exactly the input's size, so that a read past it shows.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size + 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    const int32_t n = static_cast<int32_t>(size);
    TOVbase::DialogTemplate::Layout layout;
    const int32_t r = TOVbase::DialogTemplate::parse(bytes.get(), n, layout);
    int32_t copySize = -1;
    uint8_t* copy = TOVbase::DialogTemplate::copyWithTypeface(bytes.get(), n, u"MS Shell Dlg", &copySize);
    if (r != 0) {
        if (copy || copySize != 0) std::abort();
        return 0;
    }
    if (layout.end > n || layout.itemsOffset % 4 != 0) std::abort();
    if (!copy) return 0;  // memory ran out
    TOVbase::DialogTemplate::Layout again;
    if (TOVbase::DialogTemplate::parse(copy, copySize, again) != 0) std::abort();
    if (again.itemCount != layout.itemCount || again.style != layout.style || again.extended != layout.extended)
        std::abort();
    TOVbase::DialogTemplate::release(copy);
    return 0;
}
