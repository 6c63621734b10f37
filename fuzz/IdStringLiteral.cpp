// The literal and hexadecimal parsers on arbitrary text: over a label's
// characters, over UTF-16 units and over a stream they give the same bytes,
// never more than the text can spell, and what they give prints to a literal
// that parses back to it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "IdString.h"

using TOVbase::IdString;

namespace {

std::string bytesOf(const IdString& id) {
    if (!id.data() || id.length() < 1) return std::string();
    return std::string(reinterpret_cast<const char*>(id.data()), static_cast<size_t>(id.length()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // A text ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

    IdString fromText;
    fromText.parseText(text.c_str());
    const std::string made = bytesOf(fromText);
    if (fromText.length() < 0 || made.size() > text.size()) std::abort();

    std::u16string wide;
    for (unsigned char c : text) wide.push_back(c);
    IdString fromWide;
    fromWide.parseText(StringRef(wide.c_str()));
    if (bytesOf(fromWide) != made) std::abort();

    std::istringstream in(text);
    IdString fromStream("old", 3);
    fromStream.parseLiteral(in);
    if (bytesOf(fromStream) != made) std::abort();

    std::ostringstream literal;
    fromText.print(literal, 0, 0);
    IdString back;
    back.parseText(literal.str().c_str());
    if (bytesOf(back) != made) std::abort();
    return 0;
}
