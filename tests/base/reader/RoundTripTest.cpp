// Every value with a text form goes store -> read -> print -> readText ->
// store and gives the bytes it started from. The printed text is read as
// UTF-16 input in version 2, so that the escapes of printed labels come
// back, with the stream at 17 significant digits. Where a form loses
// information (milliseconds, six digits, single-byte input), the table
// holds what the form keeps.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Creator.h"
#include "IdString.h"
#include "PrimParam.h"
#include "ReaderSupport.h"
#include "RuntimeRandom.h"
#include "TLabel.h"
#include "Time.h"
#include "TransformMatrix.h"
#include "Types.h"

using TOVbase::Creator;
using TOVbase::IdString;
using TOVbase::Time;
using TOVbase::TransformMatrix;
using namespace readertest;

namespace {

// The value is held by shared_ptr so that samples can be copied into the list.
struct Sample {
    std::string name;
    std::shared_ptr<TOVapi::Param> value;
    // A new value of the class, to read into.
    std::function<TOVapi::Param*()> make;
};

template <class T>
Sample prim(const char* name, T value) {
    // The lambda makes a default value and captures nothing, so whatever a test reads back cannot
    // have come from the sample itself.
    return {name, std::make_shared<PrimParam<T>>(value), [] { return new PrimParam<T>(); }};
}

// The encoding is set before the text is assigned, so that the label already has the wanted width
// when the units arrive. The text ends at its first zero unit, and the caller owns the result.
TLabel* label(const std::u16string& text, int32_t encoding) {
    auto* out = new TLabel;
    out->convert(encoding);
    out->assign(text.c_str());
    return out;
}

Sample labelSample(const char* name, const std::u16string& text, int32_t encoding) {
    return {name, std::shared_ptr<TOVapi::Param>(label(text, encoding)), [] { return new TLabel; }};
}

std::vector<Sample> samples() {
    std::vector<Sample> out;
    out.push_back(prim<bool>("bool false", false));
    out.push_back(prim<bool>("bool true", true));
    for (int v : {-128, -1, 0, 127}) out.push_back(prim<char>("char", static_cast<char>(v)));
    for (int v : {0, 255}) out.push_back(prim<unsigned char>("uchar", static_cast<unsigned char>(v)));
    for (int v : {-32768, -1, 32767}) out.push_back(prim<short>("short", static_cast<short>(v)));
    for (int v : {0, 65535}) out.push_back(prim<unsigned short>("ushort", static_cast<unsigned short>(v)));
    for (int v : {INT_MIN, -1, 0, INT_MAX}) out.push_back(prim<int>("int", v));
    for (unsigned v : {0u, 1u, UINT_MAX}) out.push_back(prim<unsigned>("uint", v));
    // The limits, the smallest subnormal, negative zero and the infinities are where a text form
    // most easily loses something. Because stored bytes are compared, a lost sign of -0.0 would
    // show although -0.0 == 0.0.
    for (float v : {-FLT_MAX, FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(), 0.1f, -0.0f,
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
        out.push_back(prim<float>("float", v));
    for (double v : {-DBL_MAX, DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), 0.1, -0.0, 1.0 / 3,
                     std::numeric_limits<double>::infinity()})
        out.push_back(prim<double>("double", v));

    std::u16string everyByte;
    // Starts at 1 because a zero unit would end the text.
    for (char16_t c = 1; c < 256; ++c) everyByte.push_back(c);
    out.push_back(labelSample("label empty", u"", TLabel::narrowEncoding));
    out.push_back(labelSample("label escapes", u"tab\tquote\"back\\slash\a\b\n\v\f\r#x", TLabel::narrowEncoding));
    out.push_back(labelSample("label every byte", everyByte, TLabel::narrowEncoding));
    out.push_back(labelSample("label utf-16", u"a\u0100\u0410\u20ac\uffff\t\"\\z", TLabel::wideEncoding));
    out.push_back(labelSample("label utf-16 below 256", u"plain\xe9", TLabel::wideEncoding));

    // The fixed seed gives the same samples in every run, so a failure can be repeated and the
    // names stay the same.
    TOVbase::RuntimeRandom random(2024);
    // Length 0 is included on purpose: an empty identifier has to survive the trip too.
    for (int length = 0; length <= 64; ++length) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        for (auto& b : bytes) b = static_cast<uint8_t>(random.next() & 0xFF);
        out.push_back({"id " + std::to_string(length), std::make_shared<IdString>(bytes.data(), length),
                       [] { return new IdString; }});
    }

    // Covers both ends of the signed 32-bit range, the two sides of zero and a leap day.
    // Milliseconds are zero because the text form has none.
    for (int64_t s : {int64_t(INT32_MIN), int64_t(-1), int64_t(0), int64_t(1), int64_t(951782400) /* 2000-02-29 */,
                      int64_t(INT32_MAX)})
        out.push_back({"time " + std::to_string(s), std::make_shared<Time>(s, 0), [] { return new Time; }});
    for (int i = 0; i < 8; ++i) {
        // A draw has 15 bits. Shifted by 17, 2 and 0, three of them cover bits 17 to 31, 2 to 16
        // and 0 to 14, so all 32 bits vary and the cast also gives times before 1970.
        const int64_t s = static_cast<int32_t>((uint32_t(random.next()) << 17) ^ (uint32_t(random.next()) << 2) ^
                                               uint32_t(random.next()));
        out.push_back({"time " + std::to_string(s), std::make_shared<Time>(s, 0), [] { return new Time; }});
    }

    for (int i = 0; i < 8; ++i) {
        auto m = std::make_shared<TransformMatrix>();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // Random bit patterns, the non-finite ones skipped: text
                // keeps no NaN payload.
                double v;
                // Repeats until the pattern is a finite number, so infinities are skipped along
                // with NaNs.
                do {
                    uint64_t bits = 0;
                    // Five draws of 15 bits make 75, enough to fill 64; the surplus is shifted out
                    // at the top.
                    for (int k = 0; k < 5; ++k) bits = (bits << 15) ^ uint64_t(random.next());
                    // Copying the bytes is the well-defined way to read a bit pattern as a double.
                    std::memcpy(&v, &bits, 8);
                } while (!std::isfinite(v));
                // Odd matrices keep the raw values, of any magnitude. In even ones the value is
                // scaled to a magnitude from 1 up to 2 and multiplied by r + c: at row 1, column 2
                // that gives 3 up to 6, and at row 0, column 0 a zero. The logarithm of zero has
                // no usable value, so 1 stands in for it.
                m->setAt(r, c, i % 2 ? v : std::ldexp(v, -std::ilogb(v == 0 ? 1 : v)) * (r + c));
            }
        out.push_back({"transform " + std::to_string(i), m, [] { return new TransformMatrix; }});
    }
    return out;
}

TEST(RoundTrip, StoreReadPrintReadTextStoreKeepsTheBytes) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        const std::string bytes = stored(*s.value);
        std::unique_ptr<TOVapi::Param> fromStore(s.make());
        std::stringstream in(bytes, std::ios::in | std::ios::out | std::ios::binary);
        // The read returns the number of bytes it took, which has to be the whole stored form.
        ASSERT_EQ(fromStore->read(in, 0, s.value->typeCode()), static_cast<int32_t>(bytes.size()));
        const std::string text = printed(*fromStore, 17);
        SCOPED_TRACE(text);
        Creator reader;
        // The printed bytes are widened to UTF-16 units, because the reader is given encoding 2
        // here.
        setText(reader, widenBytes(text), 2, 2);
        std::unique_ptr<TOVapi::Param> fromText(s.make());
        ASSERT_TRUE(fromText->readText(&reader));
        EXPECT_EQ(stored(*fromText), bytes);
        // The read has to use up the text it printed; a leftover token would be taken for the next
        // value in a longer input.
        EXPECT_EQ(nextToken(reader), "<none>");
    }
}

TEST(RoundTrip, ThroughCreateByRegistryName) {
    // The registry's own classes come back through create as well.
    for (const Sample& s : samples()) {
        const TLabelArg type = TOVbase::Types::typeName(s.value->typeCode());
        // Times need a host factory, and this test registers none.
        if (s.value->typeCode() == Time::storedTypeCode) continue;  // not made by the registry
        SCOPED_TRACE(s.name);
        Creator reader;
        setText(reader, widenBytes(printed(*s.value, 17)), 2, 2);
        std::unique_ptr<TOVapi::Param> made(reader.create("value", type));
        ASSERT_TRUE(made);
        // Compares stored forms and not objects, so the test needs no equality operator for the
        // classes.
        EXPECT_EQ(stored(*made), stored(*s.value));
    }
}

TEST(RoundTrip, WhatTheFormsLose) {
    struct Case {
        const char* name;
        std::shared_ptr<TOVapi::Param> value;
        std::function<TOVapi::Param*()> make;
        int precision;
        int32_t encoding;  // of the input
        std::shared_ptr<TOVapi::Param> expected;
    };
    // At six digits 1.2345678f prints as 1.23457 and 1.0 / 3 as 0.333333; the expected values are
    // built from those shortened numbers, so their stored bytes match exactly.
    const Case cases[] = {
        // The text form has no milliseconds.
        {"time with milliseconds", std::make_shared<Time>(5, 250), [] { return new Time; }, 17, 2,
         std::make_shared<Time>(5, 0)},
        // Six significant digits.
        {"float at six digits", std::make_shared<PrimParam<float>>(1.2345678f), [] { return new PrimParam<float>(); },
         6, 2, std::make_shared<PrimParam<float>>(1.23457f)},
        {"double at six digits", std::make_shared<PrimParam<double>>(1.0 / 3), [] { return new PrimParam<double>(); },
         6, 2, std::make_shared<PrimParam<double>>(0.333333)},
        // Single-byte input holds units below 256 only: the others become "?".
        {"utf-16 through single bytes", std::shared_ptr<TOVapi::Param>(label(u"a\u0410b", TLabel::wideEncoding)),
         [] { return new TLabel; }, 17, 1, std::shared_ptr<TOVapi::Param>(label(u"a?b", TLabel::narrowEncoding))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = printed(*c.value, c.precision);
        Creator reader;
        // Only UTF-16 input needs the printed bytes widened; single-byte input takes them as they
        // are.
        setText(reader, c.encoding == 2 ? widenBytes(text) : text, c.encoding, 2);
        std::unique_ptr<TOVapi::Param> back(c.make());
        ASSERT_TRUE(back->readText(&reader));
        EXPECT_EQ(stored(*back), stored(*c.expected)) << printed(*back, 17);
    }
}

}  // namespace
