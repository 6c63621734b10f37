/*
 * Turns test texts into bytes of a chosen encoding, feeds them to a token stream, and brings the
 * labels that come out into one UTF-16 form. Tests can therefore run the same text through several
 * encodings and compare the results with a single expected string. encodeAscii builds on encode,
 * and allTokens collects its results through unitsOf.
 */
#include "TokenSupport.h"

#include <istream>

#include "TOVbase.h"

namespace tokentest {

std::string encode(const std::u32string& text, int32_t encoding, bool bom) {
    std::string out;
    if (bom) {
        static const char* const marks[] = {"", "", "\xFF\xFE", "\xFE\xFF", "\xFF\xFE\x00\x00", "\x00\x00\xFE\xFF"};
        // The sizes stand apart because the UTF-32 marks contain zero bytes, at which a length
        // taken from the string would stop. The encoding indexes both tables, so with bom set it
        // must lie in 0 to 5.
        static const size_t sizes[] = {0, 0, 2, 2, 4, 4};
        out.append(marks[encoding], sizes[encoding]);
    }
    for (char32_t c : text) {
        uint32_t v = c;
        switch (encoding) {
            case 1:
                out += static_cast<char>(v & 0xFF);
                break;
            case 2:
                // Low byte first: U+0416 becomes 16 04. Only 16 bits are written, so texts for
                // encodings 2 and 3 must stay within U+FFFF.
                out += static_cast<char>(v & 0xFF);
                out += static_cast<char>((v >> 8) & 0xFF);
                break;
            case 3:
                out += static_cast<char>((v >> 8) & 0xFF);
                out += static_cast<char>(v & 0xFF);
                break;
            case 4:
                for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
                break;
            default:
                for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
                break;
        }
    }
    return out;
}

std::string encodeAscii(const std::string& text, int32_t encoding, bool bom) {
    std::u32string wide;
    // Going through unsigned char makes the byte E9 the character U+00E9 instead of a
    // sign-extended value.
    for (unsigned char c : text) wide += static_cast<char32_t>(c);
    return encode(wide, encoding, bom);
}

void setBytes(TOVbase::TokenStream& stream, const std::string& bytes, int32_t encoding, int32_t version) {
    stream.setInput(TOVbase::makeInputStream(bytes.data(), static_cast<int32_t>(bytes.size())), true, 1, encoding);
    stream.setVersion(version);
}

void setSniffedBytes(TOVbase::TokenStream& stream, const std::string& bytes) {
    stream.setSniffedInput(TOVbase::makeInputStream(bytes.data(), static_cast<int32_t>(bytes.size())), true, 1);
}

std::u16string unitsOf(const TLabel& label) {
    std::u16string out;
    const int32_t n = label.length();
    if (label.encoding() == TLabel::narrowEncoding) {
        const auto* text = static_cast<const unsigned char*>(label.data());
        for (int32_t i = 0; i < n; ++i) out += static_cast<char16_t>(text[i]);
    } else {
        // The label's own length is used, so a zero unit inside the text does not cut it short.
        out.assign(static_cast<const char16_t*>(label.data()), static_cast<size_t>(n));
    }
    return out;
}

std::u16string widen(const std::string& ascii) {
    std::u16string out;
    for (unsigned char c : ascii) out += static_cast<char16_t>(c);
    return out;
}

std::vector<std::u16string> allTokens(TOVbase::TokenStream& stream, int32_t skipMode, int32_t readMode) {
    std::vector<std::u16string> tokens;
    TLabel token;
    while (stream.getToken(&token, skipMode, readMode)) tokens.push_back(unitsOf(token));
    return tokens;
}

}  // namespace tokentest
