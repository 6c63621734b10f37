// The editor's reading of what the user types into a strength or transform
// field, on arbitrary UTF-16 units, stored values and unit factors: a typed
// number is never NaN, an edited value always lies within its kind's bounds
// whatever the text, the step or the factor, and the text shown for it
// reads back within them too.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TransformKind.h"
#include "TypedNumber.h"

namespace {

bool within(const TransformKind& kind, int32_t value, double result) {
    return !std::isnan(result) && result >= kind.lower[value] && result <= kind.upper[value];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A type, a value and the typed flag; a stored value, a step and a factor.
    const size_t head = 1 + 8 + 8 + 8;
    if (size < head || size > 4096) return 0;
    const int32_t type = (data[0] & 0x0F) - 2;
    const int32_t value = (data[0] >> 4) % 3;
    const bool typed = (data[0] & 0x40) != 0;
    double stored = 0, delta = 0, factor = 0;
    std::memcpy(&stored, data + 1, 8);
    std::memcpy(&delta, data + 9, 8);
    std::memcpy(&factor, data + 17, 8);
    // The text's units, terminated after the last one given.
    std::vector<char16_t> units((size - head) / 2 + 1, 0);
    if (units.size() > 1) std::memcpy(units.data(), data + head, (units.size() - 1) * 2);
    const TLabelArg text(units.data());

    if (std::isnan(TypedNumber::read(text))) std::abort();
    Units shown;
    shown.setUnit(TransformKind::lengthUnit, factor, TLabelArg(u"u"));
    const TransformKind& kind = TransformKind::ofType(type);
    // A step is a whole number of shown units, as a spinner reports it.
    const double step = std::isfinite(delta) ? std::trunc(std::fmod(delta, 1e6)) : 0.0;
    const double result = kind.edited(value, text, typed, stored, step, shown);
    if (!within(kind, value, result)) std::abort();
    const TLabel again(kind.format(result, shown));
    if (!within(kind, value, kind.edited(value, again, true, result, 0.0, shown))) std::abort();
    return 0;
}
