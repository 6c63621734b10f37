// The seed as the user types it in the seed dialog. A seed is 32 bits; the
// dialog shows it as a signed number, so a large seed reads as a negative
// one there, while a user may type it as the unsigned number it is. Both
// forms are taken: -2147483648 to 4294967295.
#pragma once

#include <cstdint>

namespace SeedText {

// Reads the UTF-16 text of `length` units (to its terminator for a negative
// length), with blanks allowed around the number and an optional sign. An
// empty or blank text gives 0. True with the seed set; false, leaving the
// seed as it was, for any other text or a number outside the range.
bool parse(const char16_t* text, int32_t length, uint32_t* seed);

}  // namespace SeedText
