#include "DialogTemplate.h"

#include <cstring>

#include "Memory.h"
#include "ParamIO.h"

namespace TOVbase {

namespace {

// A cursor over the template that never moves past its size.
class Walk {
public:
    Walk(const uint8_t* b, int32_t n) : bytes(b), size(n) {}

    bool fits(int32_t count) const { return count >= 0 && pos <= size && count <= size - pos; }
    bool skip(int32_t count) {
        if (!fits(count)) return false;
        pos += count;
        return true;
    }
    bool unit(uint16_t& value) {
        if (!fits(2)) return false;
        value = static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
        pos += 2;
        return true;
    }
    // A zero-terminated UTF-16 string, terminator included.
    bool string() {
        for (uint16_t u = 1; u != 0;)
            if (!unit(u)) return false;
        return true;
    }
    // A menu, class or title: 0xFFFF with an ordinal, else a string (a lone 0
    // being the empty one).
    bool stringOrOrdinal() {
        uint16_t first = 0;
        if (!unit(first)) return false;
        if (first == 0xFFFF) return skip(2);
        if (first == 0) return true;
        return string();
    }
    // Moves to the next 4-byte boundary, which may lie at the very end.
    bool alignDword() { return skip((4 - pos % 4) % 4); }

    int32_t pos = 0;

private:
    const uint8_t* bytes;
    int32_t size;
};

}  // namespace

uint32_t DialogTemplate::readField(const void* bytes, int32_t offset) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes) + offset;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void DialogTemplate::writeField(void* bytes, int32_t offset, uint32_t value) {
    uint8_t* b = static_cast<uint8_t*>(bytes) + offset;
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t DialogTemplate::parse(const void* data, int32_t size, Layout& layout) {
    layout = Layout();
    if (size < 0 || (!data && size > 0)) return malformedForm;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Walk walk(bytes, size);

    uint16_t first = 0, second = 0;
    if (!walk.unit(first) || !walk.unit(second)) return endOfStream;
    layout.extended = second == 0xFFFF;
    // The fixed header: 18 bytes, or 26 in the extended form.
    const int32_t fixed = layout.extended ? 26 : 18;
    if (size < fixed) return endOfStream;
    layout.styleOffset = layout.extended ? 12 : 0;
    layout.exStyleOffset = layout.extended ? 8 : 4;
    const int32_t countOffset = layout.extended ? 16 : 8;
    layout.style = readField(bytes, layout.styleOffset);
    layout.exStyle = readField(bytes, layout.exStyleOffset);
    layout.itemCount = bytes[countOffset] | bytes[countOffset + 1] << 8;
    walk.pos = fixed;

    if (!walk.stringOrOrdinal() || !walk.stringOrOrdinal() || !walk.string()) return endOfStream;  // menu, class, title
    layout.hasFont = (layout.style & setFontStyle) != 0;
    if (layout.hasFont) {
        // Point size; the extended form adds weight, italic and character set.
        if (!walk.skip(layout.extended ? 6 : 2)) return endOfStream;
        layout.typefaceOffset = walk.pos;
        if (!walk.string()) return endOfStream;
        layout.typefaceEnd = walk.pos;
    }
    layout.end = walk.pos;
    // Item-less, the template may end before the boundary.
    layout.itemsOffset = (walk.pos + 3) / 4 * 4;

    for (int32_t item = 0; item < layout.itemCount; ++item) {
        if (!walk.alignDword()) return endOfStream;
        // Fixed part: 18 bytes, or 24 in the extended form.
        if (!walk.skip(layout.extended ? 24 : 18)) return endOfStream;
        if (!walk.stringOrOrdinal() || !walk.stringOrOrdinal()) return endOfStream;  // class, title
        // Creation data: a count, then that many bytes. Counted after the
        // count word, which never reads short of what the system reads.
        uint16_t extra = 0;
        if (!walk.unit(extra) || !walk.skip(extra)) return endOfStream;
        layout.end = walk.pos;
    }
    return 0;
}

uint8_t* DialogTemplate::copyWithTypeface(const void* data, int32_t size, const char16_t* typeface, int32_t* copySize) {
    if (copySize) *copySize = 0;
    Layout layout;
    if (parse(data, size, layout) != 0 || !typeface) return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);

    int64_t faceUnits = 0;
    while (typeface[faceUnits] != 0) ++faceUnits;
    ++faceUnits;  // the terminator

    int64_t head = size, padded = size;
    int64_t tail = 0;
    if (layout.hasFont) {
        head = layout.typefaceOffset;
        const int64_t withFace = head + 2 * faceUnits;
        padded = (withFace + 3) / 4 * 4;
        tail = layout.itemsOffset < size ? size - layout.itemsOffset : 0;
    }
    const int64_t total = padded + tail;
    if (total > INT32_MAX) return nullptr;

    uint8_t* copy = static_cast<uint8_t*>(allocateHook(static_cast<uint64_t>(total), "DialogTemplate", __LINE__));
    if (!copy) return nullptr;
    if (!layout.hasFont) {
        if (size > 0) std::memcpy(copy, bytes, static_cast<size_t>(size));
    } else {
        std::memcpy(copy, bytes, static_cast<size_t>(head));
        uint8_t* face = copy + head;
        for (int64_t i = 0; i < faceUnits; ++i) {
            face[2 * i] = static_cast<uint8_t>(typeface[i] & 0xFF);
            face[2 * i + 1] = static_cast<uint8_t>(typeface[i] >> 8);
        }
        std::memset(copy + head + 2 * faceUnits, 0, static_cast<size_t>(padded - head - 2 * faceUnits));
        if (tail > 0) std::memcpy(copy + padded, bytes + layout.itemsOffset, static_cast<size_t>(tail));
    }
    if (copySize) *copySize = static_cast<int32_t>(total);
    return copy;
}

void DialogTemplate::release(uint8_t* copy) {
    if (copy) releaseHook(copy, "DialogTemplate", __LINE__);
}

}  // namespace TOVbase
