// The raw byte helpers through which every binary form is read and written,
// and the result codes of all binary reads and writes. Every read and write
// starts at an absolute stream position that the caller keeps track of by
// adding the byte counts that come back.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace TOVbase {

// 0 or more is a byte count; these are the failures.
enum ResultCode : int32_t {
    // The stream ended during a read or a write; also a caller's buffer too
    // small for what is to be written into it.
    endOfStream = -10,
    // A stored form that cannot be right.
    malformedForm = -11,
    // A read failed before the end of the stream.
    readFailed = -12,
    // A write failed, or a string's characters could not be read.
    writeFailed = -13,
    // A stored string length above 0xFFFFFF characters.
    stringTooLong = -14,
    // No in-memory stream could be made for a buffer.
    noStream = -17,
    // A stored type code that nothing can create.
    unknownType = -20,
};

// Moves the read position to offset and reads count bytes into destination:
// count, or endOfStream when the stream ended, or readFailed. The stored
// order is the machine's own (little-endian), so wordSize changes nothing.
int32_t readBytes(std::istream& in, int32_t offset, void* destination, int32_t count, int32_t wordSize = 1);

// Moves the write position to offset, writes count bytes and flushes:
// count, or endOfStream, or writeFailed.
int32_t writeBytes(std::ostream& out, int32_t offset, const void* source, int32_t count, int32_t wordSize = 1);

// The number of bytes the stream holds, for a reader that must check a
// stored count or length before it allocates; -1 when the stream cannot say
// (a stream that cannot seek cannot be read at absolute positions either).
// The stream's state is left as it was.
int64_t streamLength(std::istream& in);

}  // namespace TOVbase
