// Dialog templates built byte by byte, in the plain and the extended form,
// for the tests of the dialog-template walk and of the windows made from
// memory templates. Every field is little-endian, as the system reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testhost {

class TemplateBuilder {
public:
    std::vector<uint8_t> bytes;

    TemplateBuilder& u16(uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        return *this;
    }
    TemplateBuilder& u32(uint32_t value) {
        return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16));
    }
    TemplateBuilder& byte(uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    // A zero-terminated UTF-16 string.
    TemplateBuilder& text(const std::u16string& value) {
        for (char16_t c : value) u16(c);
        return u16(0);
    }
    TemplateBuilder& ordinal(uint16_t value) { return u16(0xFFFF).u16(value); }
    TemplateBuilder& align4() {
        while (bytes.size() % 4) bytes.push_back(0);
        return *this;
    }

    // Headers: the fixed part only; menu, class, title and font follow.
    TemplateBuilder& plainHeader(uint32_t style, uint32_t exStyle, uint16_t items, int16_t x, int16_t y, int16_t cx,
                                 int16_t cy) {
        return u32(style).u32(exStyle).u16(items).u16(x).u16(y).u16(cx).u16(cy);
    }
    TemplateBuilder& extendedHeader(uint32_t style, uint32_t exStyle, uint16_t items, int16_t x, int16_t y, int16_t cx,
                                    int16_t cy) {
        return u16(1).u16(0xFFFF).u32(0).u32(exStyle).u32(style).u16(items).u16(x).u16(y).u16(cx).u16(cy);
    }
    // Items: aligned first; class and title follow, then creationData.
    TemplateBuilder& plainItem(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id) {
        return align4().u32(style).u32(0).u16(x).u16(y).u16(cx).u16(cy).u16(id);
    }
    TemplateBuilder& extendedItem(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, uint32_t id) {
        return align4().u32(0).u32(0).u32(style).u16(x).u16(y).u16(cx).u16(cy).u32(id);
    }
    TemplateBuilder& creationData(const std::vector<uint8_t>& data) {
        u16(static_cast<uint16_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
};

}  // namespace testhost
