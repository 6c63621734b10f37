// The C-compatible part of the format engine against the platform's
// snprintf: the integer conversions with flags, width, precision and the
// sizes h, hh, l and ll, over generated cases. Left out are the engine's own
// rules: hh reads d and i unsigned (only low bytes below 128 are drawn for
// them), '0' pads even with '-', and a '.' without digits gives no precision.
// '#' is drawn only where C defines it (o x X), the sign flags only for d and
// i. The size l reads 32 bits on every target, so snprintf is handed the
// same 32-bit value as a long.
//
// The real-number conversions are compared in the same way, with every flag
// and with values from the ends of the double range. The engine writes them
// itself; the runtime's snprintf is run in the "C" locale, which the test
// program never leaves.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "StringsSupport.h"
#include "TLabel.h"

namespace {

struct Directive {
    std::string text;
    char conversion;
    std::string size;
};

Directive drawDirective(std::mt19937_64& random) {
    static const char conversions[] = "diuoxX";
    static const char* const sizes[] = {"", "hh", "h", "l", "ll"};
    Directive d;
    d.conversion = conversions[random() % 6];
    d.size = sizes[random() % 5];
    bool isSigned = d.conversion == 'd' || d.conversion == 'i';
    std::string flags;
    if (random() % 3 == 0) flags += '-';
    // Signs only where C gives them: the Windows runtime writes a blank for
    // ' ' with unsigned conversions too (the engine's own table covers them).
    if (isSigned && random() % 4 == 0) flags += '+';
    if (isSigned && random() % 4 == 0) flags += ' ';
    if (!isSigned && d.conversion != 'u' && random() % 3 == 0) flags += '#';
    if (flags.find('-') == std::string::npos && random() % 3 == 0) flags += '0';
    std::string width = random() % 2 ? std::to_string(random() % 26) : "";
    if (width == "0") width = "";  // a lone 0 is the flag
    std::string precision = random() % 2 ? "." + std::to_string(random() % 26) : "";
    d.text = "%" + flags + width + precision + d.size + d.conversion;
    return d;
}

uint64_t drawValue(std::mt19937_64& random) {
    static const uint64_t edges[] = {0,          1,          ~0ull,      0x7f,       0x80,
                                     0xff,       0x7fff,     0x8000,     0xffff,     0x7fffffff,
                                     0x80000000, 0xffffffff, 1ull << 63, ~0ull >> 1, 1000000007};
    switch (random() % 4) {
        case 0:
            return edges[random() % (sizeof edges / sizeof edges[0])];
        case 1:
            return random() % 1000;
        case 2:
            return random() >> (random() % 64);
        default:
            return random();
    }
}

int32_t engine(char* out, int32_t room, const char* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = TLabel::formatChars(out, room, format, -1, true, &list);
    va_end(list);
    return result;
}

int32_t wideEngine(char16_t* out, int32_t room, const char16_t* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = TLabel::formatChars(out, room, format, -1, true, &list);
    va_end(list);
    return result;
}

TEST(FormatDifferential, IntegerConversionsMatchSnprintf) {
    std::mt19937_64 random(20240611);
    int compared = 0;
    for (int n = 0; n < 20000; ++n) {
        Directive d = drawDirective(random);
        uint64_t value = drawValue(random);
        bool isSigned = d.conversion == 'd' || d.conversion == 'i';
        if (d.size == "hh" && isSigned) value &= 0x7f;
        std::string format = "<" + d.text + ">";
        std::u16string wideFormat = strings_test::widened(format);
        char expected[256];
        char actual[256];
        char16_t wide[256];
        int expectedLength;
        int32_t result;
        int32_t wideResult;
        if (d.size == "ll") {
            long long v = static_cast<long long>(value);
            expectedLength = std::snprintf(expected, sizeof expected, format.c_str(), v);
            result = engine(actual, 256, format.c_str(), v);
            wideResult = wideEngine(wide, 256, wideFormat.c_str(), v);
        } else if (d.size == "l") {
            int v32 = static_cast<int>(static_cast<uint32_t>(value));
            if (isSigned)
                expectedLength = std::snprintf(expected, sizeof expected, format.c_str(), static_cast<long>(v32));
            else
                expectedLength = std::snprintf(expected, sizeof expected, format.c_str(),
                                               static_cast<unsigned long>(static_cast<uint32_t>(v32)));
            result = engine(actual, 256, format.c_str(), v32);
            wideResult = wideEngine(wide, 256, wideFormat.c_str(), v32);
        } else {
            int v = static_cast<int>(static_cast<uint32_t>(value));
            expectedLength = std::snprintf(expected, sizeof expected, format.c_str(), v);
            result = engine(actual, 256, format.c_str(), v);
            wideResult = wideEngine(wide, 256, wideFormat.c_str(), v);
        }
        ASSERT_GT(expectedLength, 0);
        EXPECT_EQ(std::string(actual), std::string(expected)) << d.text << " of " << value;
        EXPECT_EQ(result, expectedLength + 1) << d.text;
        EXPECT_EQ(std::u16string(wide), strings_test::widened(expected)) << d.text << " of " << value;
        EXPECT_EQ(wideResult, expectedLength + 1) << d.text;
        if (::testing::Test::HasFailure()) break;
        ++compared;
    }
    EXPECT_EQ(compared, 20000);
}

#ifdef _WIN32
constexpr bool runtimePadsGWrongly = true;
#else
constexpr bool runtimePadsGWrongly = false;
#endif

Directive drawRealDirective(std::mt19937_64& random) {
    static const char conversions[] = "eEfFgG";
    Directive d;
    d.conversion = conversions[random() % 6];
    std::string flags;
    for (char flag : {'-', '+', ' ', '#'})
        if (random() % 4 == 0) flags += flag;
    // '0' with '-' is left to the engine's own table: one runtime drops the
    // width then.
    if (flags.find('-') == std::string::npos && random() % 4 == 0) flags += '0';
    // One runtime pads a g form by its length before it drops the trailing
    // zeros: there a g form's width is left to the engine's own table.
    const bool g = d.conversion == 'g' || d.conversion == 'G';
    std::string width = random() % 2 && !(g && runtimePadsGWrongly) ? std::to_string(random() % 40) : "";
    if (width == "0") width = "";
    std::string precision = random() % 3 ? "." + std::to_string(random() % 25) : "";
    d.text = "%" + flags + width + precision + d.conversion;
    return d;
}

double drawReal(std::mt19937_64& random) {
    static const double edges[] = {
        0.0,    -0.0,      1.0,        -1.0,    0.5,     0.05,      9.5,      99.5,      999999.5,
        1e-4,   1e-5,      123456789., 1e15,    1e16,    1e300,     -1e-300,  DBL_MAX,   DBL_MIN,
        5e-324, 0.1 + 0.2, 2.5,        -2.5e-7, 1.0 / 3, 9.9999995, 0.000099, 1e100 / 3, std::ldexp(1, 60)};
    switch (random() % 3) {
        case 0:
            return edges[random() % (sizeof edges / sizeof edges[0])];
        case 1:
            return static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) / 1000;
        default: {
            // Any finite double: random bits with an exponent below the top.
            uint64_t bits = random();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            return std::isfinite(v) ? v : std::ldexp(static_cast<double>(bits >> 11), -30);
        }
    }
}

// The directive that C defines a '#' g conversion by: e with P - 1 digits,
// or f with P - 1 - X when the exponent X of the value rounded to P digits
// has P > X >= -4. One runtime drops the kept zeros when the rounding
// carries into a new power of ten (999999.5 as "1.E+06"); the rule itself
// does not. Every other directive stands as it is.
std::string asC(const Directive& d, double value) {
    const bool g = d.conversion == 'g' || d.conversion == 'G';
    if (!g || d.text.find('#') == std::string::npos || !std::isfinite(value)) return "<" + d.text + ">";
    const std::size_t dot = d.text.find('.');
    int p = dot == std::string::npos ? 6 : std::atoi(d.text.c_str() + dot + 1);
    if (p == 0) p = 1;
    char scientific[64];
    std::snprintf(scientific, sizeof scientific, "%.*e", p - 1, std::fabs(value));
    const int x = std::atoi(std::strchr(scientific, 'e') + 1);
    const bool fixed = x < p && x >= -4;
    const std::string head = d.text.substr(0, dot == std::string::npos ? d.text.size() - 1 : dot);
    const char conversion = static_cast<char>(fixed ? (d.conversion == 'G' ? 'F' : 'f') : d.conversion - 2);
    return "<" + head + "." + std::to_string(fixed ? p - 1 - x : p - 1) + conversion + ">";
}

TEST(FormatDifferential, RealConversionsMatchSnprintf) {
    std::mt19937_64 random(20240612);
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    for (int n = 0; n < 20000; ++n) {
        Directive d = drawRealDirective(random);
        double value = n % 50 == 0 ? specials[(n / 50) % 3] : drawReal(random);
        std::string format = "<" + d.text + ">";
        char expected[1024];
        char actual[1024];
        int expectedLength = std::snprintf(expected, sizeof expected, asC(d, value).c_str(), value);
        ASSERT_GT(expectedLength, 0);
        int32_t result = engine(actual, sizeof actual, format.c_str(), value);
        EXPECT_EQ(std::string(actual), std::string(expected)) << d.text << " of " << value;
        EXPECT_EQ(result, expectedLength + 1) << d.text;
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
