// Helpers of the token stream tests: texts in the five encodings, streams
// over them, and label texts as UTF-16 strings for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TokenStream.h"

namespace tokentest {

// The characters in the encoding (1 single byte, 2 and 3 UTF-16, 4 and 5
// UTF-32, little- and big-endian), with that encoding's byte-order mark in
// front when bom is set (none for 1).
std::string encode(const std::u32string& text, int32_t encoding, bool bom);
std::string encodeAscii(const std::string& text, int32_t encoding, bool bom);

// Gives the stream an owned in-memory copy of the bytes.
void setBytes(TOVbase::TokenStream& stream, const std::string& bytes, int32_t encoding, int32_t version = 1);
void setSniffedBytes(TOVbase::TokenStream& stream, const std::string& bytes);

// The label's characters, whatever its encoding.
std::u16string unitsOf(const TLabel& label);
std::u16string widen(const std::string& ascii);

// Every token getToken gives until it fails.
std::vector<std::u16string> allTokens(TOVbase::TokenStream& stream, int32_t skipMode = 0, int32_t readMode = 0);

// The absolute byte position of the reading point, and the line it must
// have there: the first line plus the LFs between the data's start and it.
struct Probe : TOVbase::TokenStream {
    int64_t position() const { return blockStart_ + offsetInBlock_; }
    int32_t quoteDepth() const { return quoteDepth_; }
    void installCapture(TLabel* label, uint32_t length) {
        capture_ = label;
        captureLength_ = length;
    }
    uint32_t captureLength() const { return captureLength_; }
    int64_t dataStart() const { return dataStart_; }
};

}  // namespace tokentest
