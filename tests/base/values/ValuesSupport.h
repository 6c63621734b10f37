// Helpers shared by the stored-value tests: byte strings written as lists of
// numbers, streams over them, and small parameters that misbehave on demand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ParamIO.h"
#include "TLabel.h"
#include "TOVapi.h"

namespace values_test {

using Bytes = std::string;

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

inline Bytes le32(int32_t v) {
    Bytes out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return out;
}

// Doubles in their stored form, one after the other.
inline Bytes doubles(std::initializer_list<double> values) {
    Bytes out;
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    }
    return out;
}

inline std::string hex(const Bytes& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::stringstream streamOf(const Bytes& content) {
    return std::stringstream(content, std::ios::in | std::ios::out | std::ios::binary);
}

// Filler ahead of a stored form, so that every read and write is at an
// offset other than 0.
constexpr int32_t offset = 5;
inline Bytes filler() { return Bytes(offset, '\x5a'); }

struct Written {
    int32_t result = 0;
    Bytes form;  // the bytes from the offset on
};

// Writes the value at the offset of a stream that already holds filler.
inline Written writeAtOffset(const TOVapi::Param& value) {
    std::stringstream out = streamOf(filler());
    Written w;
    w.result = value.write(out, offset);
    std::string all = out.str();
    w.form = all.size() > offset ? all.substr(offset) : Bytes();
    return w;
}

// Reads the value from the form placed at the offset.
inline int32_t readAtOffset(TOVapi::Param& value, const Bytes& form, int32_t storedTypeCode) {
    std::stringstream in = streamOf(filler() + form);
    return value.read(in, offset, storedTypeCode);
}

inline std::string printed(const TOVapi::Param& value, int32_t indent = 0) {
    std::ostringstream out;
    value.print(out, indent, 0);
    return out.str();
}

inline std::string nameOf(const TOVapi::TString& text) {
    if (!text.data()) return "<null>";
    if (text.encoding() == TLabel::narrowEncoding) return static_cast<const char*>(text.data());
    std::string out;
    for (const char16_t* p = static_cast<const char16_t*>(text.data()); *p; ++p) out.push_back(static_cast<char>(*p));
    return out;
}

// One seed of a fuzz target's corpus, fuzz/corpus/<target>/<name>, made by a
// test from the forms it checks so that the corpora stay in step with them.
// With TOV_WRITE_FUZZ_SEEDS set the seed is written; otherwise the corpus
// must hold it byte for byte.
inline void checkFuzzSeed(const std::string& target, const std::string& name, const Bytes& seed) {
    const std::string path = std::string(TOV_TEST_SOURCE_DIR) + "/fuzz/corpus/" + target + "/" + name;
    SCOPED_TRACE(path);
    const char* writeTo = std::getenv("TOV_WRITE_FUZZ_SEEDS");
    if (writeTo && *writeTo) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
        EXPECT_TRUE(out.good());
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.is_open()) << "missing seed; run with TOV_WRITE_FUZZ_SEEDS=1";
    const Bytes held((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(hex(held), hex(seed));
}

// A parameter of a chosen code and stored form whose read and write can be
// told to fail; it records its own deletion.
class ScriptedParam : public TOVapi::Param {
public:
    explicit ScriptedParam(int32_t code, Bytes form = Bytes()) : code_(code), form_(std::move(form)) {}
    ~ScriptedParam() override {
        if (deletions) deletions->push_back(tag);
    }

    const TOVapi::TString& typeName() const override {
        static const TLabelArg name("ScriptedParam");
        return name;
    }
    ScriptedParam* clone() const override {
        auto* copy = new (std::nothrow) ScriptedParam(code_, form_);
        if (copy) copy->tag = tag + 100;
        return copy;
    }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream& in, int32_t at, int32_t) override {
        if (readResult) return readResult;
        Bytes back(form_.size(), '\0');
        return TOVbase::readBytes(in, at, back.data(), static_cast<int32_t>(back.size()));
    }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override { return out << "scripted"; }
    int32_t size() const override { return sizeResult ? sizeResult : static_cast<int32_t>(form_.size()); }
    int32_t write(std::ostream& out, int32_t at) const override {
        if (writeResult) return writeResult;
        return TOVbase::writeBytes(out, at, form_.data(), static_cast<int32_t>(form_.size()));
    }
    int32_t typeCode() const override { return code_; }

    int tag = 0;
    std::vector<int>* deletions = nullptr;
    int32_t readResult = 0;   // non-zero: what read returns
    int32_t writeResult = 0;  // non-zero: what write returns
    int32_t sizeResult = 0;   // non-zero: what size returns

private:
    int32_t code_;
    Bytes form_;
};

}  // namespace values_test
