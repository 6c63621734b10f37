#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace TOVbase::NumberText {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDecimal(char c) { return c >= '0' && c <= '9'; }
bool isNumberChar(char c) {
    return isDecimal(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '.' || c == '+' || c == '-' || c == '(' ||
           c == ')' || c == '_';
}

// The value of a digit or letter in any base up to 36, or 36.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 36;
}

// Whether a number that the conversion found out of range is too large
// rather than too small: its order of magnitude, roughly, from the digits
// before the first non-zero one and the exponent. Both ends of the range lie
// hundreds of orders away from 1, so the sign of the estimate decides.
bool beyondLargest(const char* from, const char* to, bool hex) {
    const char exponentLetter = hex ? 'p' : 'e';
    int64_t order = 0;
    bool seenPoint = false, seenDigit = false;
    const char* p = from;
    for (; p < to && (*p | 0x20) != exponentLetter; ++p) {
        if (*p == '.') {
            seenPoint = true;
            continue;
        }
        if (!seenDigit && *p == '0') {
            if (seenPoint) --order;
            continue;
        }
        if (!seenDigit) seenDigit = true;
        if (!seenPoint) ++order;
    }
    if (p < to) {
        ++p;
        bool negative = p < to && *p == '-';
        if (p < to && (*p == '-' || *p == '+')) ++p;
        int64_t exponent = 0;
        for (; p < to && isDecimal(*p); ++p) exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), 1000000000);
        order += negative ? -exponent : exponent;
    }
    return order > 0;
}

}  // namespace

int64_t parseReal(const char* text, double& value) {
    value = 0;
    if (!text) return 0;
    const char* p = text;
    while (isSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // The conversion below takes a '-' of its own; strtod takes one sign only.
    if (*p == '+' || *p == '-') return 0;
    // The conversion wants the end of its text: the run of characters that a
    // number can hold is enough, and never looks along the rest of a long text.
    const char* end = p;
    while (isNumberChar(*end)) ++end;
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const char* digits = hex ? p + 2 : p;
    double magnitude = 0;
    std::from_chars_result r{digits, std::errc::invalid_argument};
    if (!hex || *digits != '-')
        r = std::from_chars(digits, end, magnitude, hex ? std::chars_format::hex : std::chars_format::general);
    if (hex && r.ec == std::errc::invalid_argument) {
        // 0x without hexadecimal digits: the number is the 0.
        r = {p + 1, std::errc()};
        magnitude = 0;
    }
    if (r.ec == std::errc::result_out_of_range)
        magnitude = beyondLargest(digits, r.ptr, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (r.ec != std::errc())
        return 0;
    value = negative ? -magnitude : magnitude;
    return r.ptr - text;
}

int64_t parseInteger(const char* text, int32_t base, int64_t& value) {
    value = 0;
    if (!text || (base != 0 && (base < 2 || base > 36))) return 0;
    const char* p = text;
    while (isSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const bool prefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) < 16;
    if (base == 0) base = prefix ? 16 : p[0] == '0' ? 8 : 10;
    if (base == 16 && prefix) p += 2;
    const char* first = p;
    // The magnitude saturates at what the sign allows.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (int d; (d = digitValue(*p)) < base; ++p) {
        if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            magnitude = limit;
        else
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (p == first) return 0;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return p - text;
}

}  // namespace TOVbase::NumberText
