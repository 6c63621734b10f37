// Numbers read from text the way the C runtime's strtod and strtoll read
// them in the "C" locale, whatever locale the process has set and on every
// target alike: the library's texts are read back as they were written.
#pragma once

#include <cstdint>

namespace TOVbase::NumberText {

// strtod's syntax: leading white space (blank, \t \n \v \f \r), an optional
// sign, then a decimal number with an optional exponent, a hexadecimal one
// after 0x with an optional binary exponent, or inf, infinity, nan and
// nan(...) in any case. The characters consumed, 0 when there is no number
// (value 0). A magnitude beyond the double range gives an infinity, one too
// small for it a zero, both with the number's sign.
int64_t parseReal(const char* text, double& value);

// strtoll's syntax for base 2 to 36, or 0 (a 0x prefix selects 16, a leading
// 0 selects 8, else 10): white space, a sign, an optional 0x for base 16,
// then digits and letters below the base. A 0x with no hexadecimal digit
// after it is the number 0 followed by an x. Values beyond 64 bits saturate.
// The characters consumed, 0 when there is no number (value 0); 0 for any
// other base.
int64_t parseInteger(const char* text, int32_t base, int64_t& value);

}  // namespace TOVbase::NumberText
