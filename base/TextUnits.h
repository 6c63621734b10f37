// The small helpers over raw text that the label family's sources and the
// hooks share: encodings, lengths, units, the empty texts and the file name
// under which buffers are allocated. Internal to the base library.
#pragma once

#include <cstdint>
#include <cstring>

#include "StringRef.h"

namespace TOVbase::TextUnits {

// The file name that allocations without a source position pass.
inline constexpr char noFile[] = "NO_FILE";

// The empty texts handed out where a text must not be null.
inline constexpr char emptyNarrow[1] = {0};
inline constexpr char16_t emptyWide[1] = {0};

inline bool validEncoding(int32_t encoding) { return encoding == StringRef::narrow || encoding == StringRef::wide; }

// Bytes per character: 2 for UTF-16, 1 otherwise.
inline int charSize(int32_t encoding) { return encoding == StringRef::wide ? 2 : 1; }

inline int64_t lengthOf(const char* text) { return text ? static_cast<int64_t>(std::strlen(text)) : 0; }
// A plain scan: it never looks past the terminator, so it stays inside the
// text's own object under every sanitizer.
inline int64_t lengthOf(const char16_t* text) {
    if (!text) return 0;
    const char16_t* p = text;
    while (*p) ++p;
    return p - text;
}
// 0 for an encoding other than 1 and 2.
inline int64_t lengthOf(const void* text, int32_t encoding) {
    if (encoding == StringRef::narrow) return lengthOf(static_cast<const char*>(text));
    if (encoding == StringRef::wide) return lengthOf(static_cast<const char16_t*>(text));
    return 0;
}

// The length, looking at no more than limit characters.
inline int64_t boundedLength(const void* text, int32_t encoding, int64_t limit) {
    if (!text || limit <= 0) return 0;
    if (encoding == StringRef::narrow) {
        const void* end = std::memchr(text, 0, static_cast<std::size_t>(limit));
        return end ? static_cast<const char*>(end) - static_cast<const char*>(text) : limit;
    }
    if (encoding != StringRef::wide) return 0;
    const char16_t* p = static_cast<const char16_t*>(text);
    int64_t n = 0;
    while (n < limit && p[n]) ++n;
    return n;
}

// The character at index as an unsigned value: a byte 0 to 255 or a UTF-16 unit.
inline uint32_t unitAt(const void* text, int32_t encoding, int64_t index) {
    return encoding == StringRef::wide ? static_cast<const char16_t*>(text)[index]
                                       : static_cast<const unsigned char*>(text)[index];
}

// The text index characters on.
inline const void* advanceChars(const void* text, int32_t encoding, int64_t n) {
    return static_cast<const char*>(text) + n * charSize(encoding);
}

}  // namespace TOVbase::TextUnits
