/*
 * Turns call arguments into the text of log entries and searches the entries recorded.
 * CallLog::entry calls a toText overload for each argument, while count and startingWith compare
 * the finished text, so the exact spelling of a value here decides what they match. Wide text
 * passes through utf8, and null text or pointers become the word null.
 */
#include "CallLog.h"

#include <cstdio>
#include <sstream>

namespace testhost {

std::string toText(bool value) { return value ? "true" : "false"; }
std::string toText(int32_t value) { return std::to_string(value); }
std::string toText(uint32_t value) { return std::to_string(value); }
std::string toText(int64_t value) { return std::to_string(value); }
std::string toText(uint64_t value) { return std::to_string(value); }

std::string toText(double value) {
    std::ostringstream out;
    // Seventeen significant digits keep two different finite doubles apart in the log; 0.1 is
    // written as 0.10000000000000001.
    out.precision(17);
    out << value;
    return out.str();
}

std::string toText(const char* text) { return text ? std::string(text) : std::string("null"); }
std::string toText(const std::string& text) { return text; }
std::string toText(std::nullptr_t) { return "null"; }

std::string toText(StringRef text) {
    if (!text.text) return "null";
    if (text.encoding == StringRef::narrow) return text.narrowText();
    if (text.encoding == StringRef::wide) return utf8(text.wideText());
    return "?encoding" + std::to_string(text.encoding);
}

std::string pointerText(const void* pointer) {
    if (!pointer) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "@%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

std::size_t CallLog::count(const std::string& text) const {
    std::size_t n = 0;
    for (const std::string& call : calls) n += call == text;
    return n;
}

// A call shorter than the prefix does not match, and an empty prefix returns the whole log.
std::vector<std::string> CallLog::startingWith(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) result.push_back(call);
    return result;
}

std::string utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A surrogate pair is joined and its second unit consumed by the ++i below: D83D DE00
        // gives 0x1F600, written as F0 9F 98 80. An unpaired surrogate keeps its own value and
        // takes the three-byte branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace testhost
