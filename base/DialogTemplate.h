// The byte layout of a dialog template, in its plain and its extended form,
// walked within the template's size only: the header's fields, where its
// font data and items lie, and a copy that names another typeface. Portable:
// a template is bytes (16-bit units, little-endian), read the same way on
// every target, so that the walk is also tested under the sanitizers.
#pragma once

#include <cstdint>

namespace TOVbase {

class DialogTemplate {
public:
    // The dialog style that says the header carries font data.
    static constexpr uint32_t setFontStyle = 0x40;

    struct Layout {
        bool extended = false;  // the second 16-bit unit is 0xFFFF
        uint32_t style = 0;
        uint32_t exStyle = 0;
        int32_t styleOffset = 0;    // where the style field lies
        int32_t exStyleOffset = 0;  // where the extended-style field lies
        int32_t itemCount = 0;
        bool hasFont = false;        // the style carries the font flag
        int32_t typefaceOffset = 0;  // first unit of the typeface (0 without font)
        int32_t typefaceEnd = 0;     // past its terminator (0 without font)
        int32_t itemsOffset = 0;     // the first item: the next 4-byte boundary after the header
        int32_t end = 0;             // past the last item's data (the header's end without items)
    };

    // Walks the header and every item. 0 when the whole template lies within
    // size bytes, endOfStream (-10) when it is cut short, malformedForm (-11)
    // for a negative size or null bytes.
    static int32_t parse(const void* bytes, int32_t size, Layout& layout);

    // A copy whose header names the typeface (UTF-16, terminated) in place of
    // its own, zero-padded so that the items again start on a 4-byte
    // boundary, followed by every byte from the first item to the end. A
    // template without font data is copied unchanged. The copy comes from the
    // allocate hook ("DialogTemplate") and goes back through the release hook;
    // null when the template does not parse or memory runs out.
    static uint8_t* copyWithTypeface(const void* bytes, int32_t size, const char16_t* typeface, int32_t* copySize);
    static void release(uint8_t* copy);

    // The 32-bit little-endian field at offset; the caller has parsed the
    // template, so the field lies inside it.
    static uint32_t readField(const void* bytes, int32_t offset);
    static void writeField(void* bytes, int32_t offset, uint32_t value);
};

}  // namespace TOVbase
