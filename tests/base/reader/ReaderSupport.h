// Helpers of the object reader tests: readers over texts in a chosen
// encoding and stream version, texts of labels for comparison, stored forms
// of values, and a small value whose read records what the reader showed it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Creator.h"
#include "TLabel.h"
#include "TOVapi.h"

namespace readertest {

// Each byte as one UTF-16 little-endian unit.
inline std::string widenBytes(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(static_cast<char>(c));
        out.push_back('\0');
    }
    return out;
}

inline std::string utf16le(const std::u16string& units) {
    std::string out;
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// Gives the reader an owned in-memory copy of the bytes (encoding 1 single
// byte, 2 UTF-16 little-endian), then the version.
inline void setText(TOVbase::TokenStream& reader, const std::string& bytes, int32_t encoding = 1, int32_t version = 1) {
    reader.setInput(new std::istringstream(bytes, std::ios::in | std::ios::binary), true, 1, encoding);
    if (version != 1) reader.setVersion(version);
}

inline std::u16string unitsOf(const TLabel& label) {
    std::u16string out;
    for (int32_t i = 0; i < label.length(); ++i) out.push_back(static_cast<char16_t>(label.charAt(i)));
    return out;
}

inline std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The stored form of a value, or "write failed".
inline std::string stored(const TOVapi::Param& value) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    if (value.write(out, 0) < 0) return "write failed";
    return out.str();
}

inline std::string printed(const TOVapi::Param& value, int precision = 6) {
    std::ostringstream out;
    out.precision(precision);
    value.print(out, 0, 0);
    return out.str();
}

// The next token of the reader, "<none>" at the end.
inline std::string nextToken(TOVbase::TokenStream& reader) {
    TLabel token;
    if (!reader.getToken(&token)) return "<none>";
    std::string out;
    for (char16_t u : unitsOf(token)) out.push_back(static_cast<char>(u));
    return out;
}

// The log holds the report, or nothing when report is empty.
inline void expectReport(const std::string& log, const char* report) {
    if (*report)
        EXPECT_NE(log.find(report), std::string::npos) << log;
    else
        EXPECT_EQ(log, "");
}

// A reader whose reports are collected in log.
struct LoggedReader {
    TOVbase::Creator reader;
    std::ostringstream log;
    LoggedReader() { reader.setErrorLog(&log); }
    ~LoggedReader() { reader.setErrorLog(nullptr); }
};

// A reader that is no object reader of the library.
class ForeignCreator : public TOVapi::Creator {
public:
    bool queryFlag() override { return false; }
    bool readString(TOVapi::TString*) override { return false; }
};

// A class of its own built on the library's reader: its name is not the
// reader's, so values refuse it although it holds a token stream.
class DerivedCreator : public TOVbase::Creator {};

}  // namespace readertest
