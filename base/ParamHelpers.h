// Moving one stored value through a plain buffer or a label, over the
// in-memory streams of the base library.
#pragma once

#include <cstdint>

#include "TLabel.h"
#include "TOVapi.h"

namespace TOVbase {

// A new value read from a buffer into out: with typeCode 0 the buffer starts
// with the value's type code (signed 32-bit) and its form follows, otherwise
// the form starts at once and is of that code. The byte count (with the 4
// bytes of a code read from the buffer), or -17 (no stream), -20 (a code
// nothing creates) or the read's code; out is null on every failure after
// the value was made.
int32_t readParamBinary(TOVapi::Param*& out, const void* bytes, int32_t length, int32_t typeCode);

// Writes the value into buffer as [byteCount][typeCode]form: byteCount
// (signed 32-bit, the bytes after it) when withLength, the value's type code
// when withType, then its form. A null buffer or a length below 1 asks for a
// new buffer of the total size (from new uint8_t[], handed to the caller); a
// caller's buffer shorter than the total gives -10. The total, or a negative
// code; a buffer this call allocated is released on failure and the pointer
// nulled.
int32_t writeParamBinary(const TOVapi::Param* value, uint8_t*& buffer, int32_t length, bool withType, bool withLength);

// Prints the value (indent 0) into the target from character offset on: the
// target keeps an owned single-byte buffer of at least offset + 256
// characters or is given a new empty one. The characters before offset stay
// (blanks where the old text was shorter); the printed text follows, cut to
// the buffer, then a NUL. The count of printed characters stored, or a
// negative code.
int32_t writeParamText(const TOVapi::Param* value, TLabel& target, int32_t offset);

// Reads the value's text form from the text, taken as single-byte characters
// (units above 255 as "?") with its terminating NUL, through an object
// reader made for it and deleted afterwards: the value's readText result.
// False for a null value or when the input cannot be made.
bool readParamText(TOVapi::Param* value, TLabelArg text);

}  // namespace TOVbase
