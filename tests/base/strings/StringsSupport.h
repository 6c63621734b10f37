// Helpers shared by the string tests: the text of a label as std strings,
// and widening of test literals.
#pragma once

#include <string>

#include "Memory.h"
#include "TLabel.h"

namespace strings_test {

inline std::u16string widened(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text) out.push_back(c);
    return out;
}

// The label's text unit by unit, whatever its encoding; "<null>" without text.
inline std::u16string unitsOf(const TLabel& label) {
    if (!label.data()) return u"<null>";
    if (label.encoding() == TLabel::narrowEncoding) return widened(static_cast<const char*>(label.data()));
    return static_cast<const char16_t*>(label.data());
}

inline std::string narrowOf(const TLabel& label) {
    if (!label.data()) return "<null>";
    if (label.encoding() == TLabel::narrowEncoding) return static_cast<const char*>(label.data());
    std::string out;
    for (const char16_t* p = static_cast<const char16_t*>(label.data()); *p; ++p)
        out.push_back(*p < 256 ? static_cast<char>(*p) : '#');
    return out;
}

// A label holding the units in the encoding: single-byte when asked for and
// every unit fits a byte, else UTF-16.
inline void setUnits(TLabel& label, const std::u16string& units, int encoding) {
    bool fits = true;
    for (char16_t u : units) fits = fits && u < 256;
    if (encoding == TLabel::narrowEncoding && fits) {
        std::string bytes;
        for (char16_t u : units) bytes.push_back(static_cast<char>(u));
        label.setNarrow(bytes.c_str());
    } else {
        label.setWide(units.c_str());
    }
}

// Whether the units can be held by a single-byte label.
inline bool fitsBytes(const std::u16string& units) {
    for (char16_t u : units)
        if (u > 255) return false;
    return true;
}

// Releases a buffer handed out by the string family.
inline void releaseBuffer(void* buffer) {
    if (buffer) releaseHook(buffer, "NO_FILE", 0);
}

}  // namespace strings_test
