// What the key/value file tests share: a scratch directory with one file in
// it, its bytes, and texts as characters in and out of the five encodings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "IniFile.h"
#include "ScratchDir.h"

namespace inifile_test {

// Characters in the encoding (1 to 5) with its byte-order mark (none for 1).
inline std::string encode(const std::u32string& text, int encoding) {
    std::string bytes;
    auto put = [&bytes](uint32_t v, int width, bool big) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (big ? width - 1 - i : i);
            bytes += static_cast<char>((v >> shift) & 0xFF);
        }
    };
    const int width = encoding == 1 ? 1 : encoding <= 3 ? 2 : 4;
    const bool big = encoding == 3 || encoding == 5;
    if (encoding != 1) put(0xFEFF, width, big);
    for (char32_t c : text) put(static_cast<uint32_t>(c), width, big);
    return bytes;
}

inline std::string narrowBytes(const std::u32string& text) { return encode(text, 1); }

// The characters of the bytes as the token stream sniffs them; *encoding
// gets the encoding.
inline std::u32string decode(const std::string& bytes, int* encoding = nullptr) {
    auto b = [&bytes](size_t i) -> uint32_t { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100; };
    int e = 1;
    size_t start = 0;
    if (b(0) == 0xFF && b(1) == 0xFE) {
        e = b(2) == 0 && b(3) == 0 ? 4 : 2;
        start = e == 4 ? 4 : 2;
    } else if (b(0) == 0xFE && b(1) == 0xFF) {
        e = 3;
        start = 2;
    } else if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) {
        e = 5;
        start = 4;
    }
    if (encoding) *encoding = e;
    const size_t width = e == 1 ? 1 : e <= 3 ? 2 : 4;
    const bool big = e == 3 || e == 5;
    std::u32string text;
    for (size_t i = start; i + width <= bytes.size(); i += width) {
        uint32_t v = 0;
        for (size_t k = 0; k < width; ++k) v |= b(i + k) << (8 * (big ? width - 1 - k : k));
        text += static_cast<char32_t>(v);
    }
    return text;
}

inline std::u32string chars(const TLabel& label) {
    std::u32string text;
    for (int32_t i = 0; i < label.length(); ++i) text += static_cast<char32_t>(label.charAt(i));
    return text;
}

// A label of the characters: single-byte when they all fit, else UTF-16.
inline TLabel label(const std::u32string& text) {
    bool narrow = true;
    for (char32_t c : text) narrow = narrow && c < 256;
    TLabel l;
    l.reserve(static_cast<int32_t>(text.size()) + 1, narrow ? TLabel::narrowEncoding : TLabel::wideEncoding, false);
    std::u16string units;
    for (char32_t c : text) units += static_cast<char16_t>(c);
    if (narrow)
        l.assign(narrowBytes(text).c_str());
    else
        l.assign(units.c_str());
    return l;
}

// A scratch directory of the test's own and one file in it.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name, bool fresh = true)
        : dir_(testhost::scratchDir("inifile-" + name, fresh)) {}
    std::string dir() const { return dir_; }
    std::string path(const std::string& name = "settings.ini") const { return dir_ + "/" + name; }
    void write(const std::string& bytes, const std::string& name = "settings.ini") const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string& name = "settings.ini") const { return testhost::readWholeFile(path(name)); }
    bool exists(const std::string& name = "settings.ini") const {
        return std::ifstream(path(name), std::ios::binary).good();
    }
    TOVbase::IniFile file(const std::string& name = "settings.ini") const {
        return TOVbase::IniFile(name.c_str(), dir_.c_str());
    }

private:
    std::string dir_;
};

}  // namespace inifile_test
