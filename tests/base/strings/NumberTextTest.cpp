// The library's number reading against the C runtime's strtod and strtoll in
// the "C" locale: fixed cases with the ends of both syntaxes, then generated
// texts compared with the runtime where every runtime reads alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "NumberText.h"

namespace {

using TOVbase::NumberText::parseInteger;
using TOVbase::NumberText::parseReal;

const double inf = std::numeric_limits<double>::infinity();

struct RealCase {
    const char* text;
    double expected;
    int64_t used;
};

TEST(NumberText, RealsReadAsTheCRuntimeReadsThem) {
    const RealCase cases[] = {
        {"1.5", 1.5, 3},
        {" \t\n\v\f\r-2", -2, 8},
        {"+.5e1x", 5, 5},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"1.e2", 100, 4},
        {"0x1.8p1", 3, 7},
        {"-0X10", -16, 5},
        {"0x", 0, 1},
        {"0xg", 0, 1},
        {"0x-1", 0, 1},
        {"INF", inf, 3},
        {"-Infinity!", -inf, 9},
        {"infinit", inf, 3},
        {"1e400", inf, 5},
        {"-1e400", -inf, 6},
        {"0.000000001e999999999999", inf, 24},
        {"1e-400", 0, 6},
        {"100000e-999999999999", 0, 20},
        {"4.9e-324", 4.9e-324, 8},
        {"0.1", 0.1, 3},
        // Nothing to read.
        {"", 0, 0},
        {"-", 0, 0},
        {".", 0, 0},
        {"+-1", 0, 0},
        {"- 1", 0, 0},
        {"e5", 0, 0},
        // A blank of a single-byte code page is no white space in the "C" locale.
        {"\xa0"
         "1",
         0, 0},
        {"1,5", 1, 1},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -99;
        EXPECT_EQ(parseReal(c.text, value), c.used);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
    }
    double value = -99;
    EXPECT_EQ(parseReal(nullptr, value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(parseReal("-1e-400", value), 7);
    EXPECT_TRUE(value == 0 && std::signbit(value));
    EXPECT_EQ(parseReal(" nan(abc_1)x", value), 11);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(parseReal("-NaN", value), 4);
    EXPECT_TRUE(std::isnan(value) && std::signbit(value));
}

struct IntegerCase {
    const char* text;
    int32_t base;
    int64_t expected;
    int64_t used;
};

TEST(NumberText, IntegersReadAsTheCRuntimeReadsThem) {
    const IntegerCase cases[] = {
        {"42", 10, 42, 2},
        {"  -17x", 10, -17, 5},
        {"+7", 10, 7, 2},
        {"0x1F", 16, 31, 4},
        {"0x1F", 0, 31, 4},
        {"1F", 16, 31, 2},
        {"010", 0, 8, 3},
        {"09", 0, 0, 1},
        {"z", 36, 35, 1},
        {"101", 2, 5, 3},
        {"9223372036854775807", 10, INT64_MAX, 19},
        {"9223372036854775808", 10, INT64_MAX, 19},
        {"-9223372036854775808", 10, INT64_MIN, 20},
        {"-99999999999999999999999", 10, INT64_MIN, 24},
        {"0x", 0, 0, 1},
        {" -0xg", 16, 0, 3},
        {"0X", 16, 0, 1},
        {"x", 10, 0, 0},
        {"", 10, 0, 0},
        {"- 1", 10, 0, 0},
        {"12", 1, 0, 0},
        {"12", 37, 0, 0},
        {"\xa0"
         "1",
         10, 0, 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in base " + std::to_string(c.base));
        int64_t value = -99;
        EXPECT_EQ(parseInteger(c.text, c.base, value), c.used);
        EXPECT_EQ(value, c.expected);
    }
}

// Texts from the characters numbers are made of, and the runtime's reading
// of each in the "C" locale, which the test program never leaves. Decimal
// texts only: runtimes differ among themselves on hexadecimal reals.
TEST(NumberText, GeneratedTextsMatchTheRuntime) {
    std::mt19937_64 random(20240613);
    static const char alphabet[] = "0123456789012345678901234567890123456789..eE+- x";
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
        char* end = nullptr;
        const double expected = std::strtod(text.c_str(), &end);
        double value = -99;
        const int64_t used = parseReal(text.c_str(), value);
        ASSERT_EQ(used, end - text.c_str()) << text;
        if (used > 0) {
            ASSERT_EQ(value, expected) << text;
            ASSERT_EQ(std::signbit(value), std::signbit(expected)) << text;
        }
        const int32_t base = static_cast<int32_t>(random() % 3 == 0 ? 0 : 2 + random() % 35);
        const long long expectedInteger = std::strtoll(text.c_str(), &end, base);
        int64_t integer = -99;
        const int64_t usedInteger = parseInteger(text.c_str(), base, integer);
        // The runtimes disagree on a 0x that no digit follows: left to the table.
        if (text.find('x') != std::string::npos) continue;
        ASSERT_EQ(usedInteger, end - text.c_str()) << text << " in base " << base;
        ASSERT_EQ(integer, expectedInteger) << text << " in base " << base;
    }
}

}  // namespace
