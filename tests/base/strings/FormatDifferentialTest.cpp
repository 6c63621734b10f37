// The C-compatible part of the format engine against the platform's
// snprintf: the integer conversions with flags, width, precision and the
// sizes h, hh, l and ll, over generated cases. Left out are the engine's own
// rules: hh reads d and i unsigned (only low bytes below 128 are drawn for
// them), '0' pads even with '-', and a '.' without digits gives no precision.
// '#' is drawn only where C defines it (o x X), the sign flags only for d and
// i. The size l reads 32 bits on every target, so snprintf is handed the
// same 32-bit value as a long.
#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
