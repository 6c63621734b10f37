// A non-owning (text, encoding) pair for constant texts and for names handed
// across the host interface. Copied by value; owns nothing.
#pragma once

#include <cstdint>

struct StringRef {
    enum : uint8_t { narrow = 1, wide = 2 };

    const void* text = nullptr;  // const char* for encoding 1, const char16_t* for encoding 2; may be null
    uint8_t encoding = narrow;

    constexpr StringRef() = default;
    constexpr StringRef(const char* t) : text(t), encoding(narrow) {}
    constexpr StringRef(const char16_t* t) : text(t), encoding(wide) {}
    constexpr StringRef(const void* t, uint8_t e) : text(t), encoding(e) {}

    const char* narrowText() const { return encoding == narrow ? static_cast<const char*>(text) : nullptr; }
    const char16_t* wideText() const { return encoding == wide ? static_cast<const char16_t*>(text) : nullptr; }
};
