// The raw byte helpers through which every binary form is read and written,
// and the result codes of all binary reads and writes. Every read and write
// starts at an absolute stream position that the caller keeps track of by
// adding the byte counts that come back.
#pragma once

#include <cstdint>
#include <ios>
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
// count, or endOfStream, or writeFailed. Inside a WriteScope on the stream
// the flush is left to the scope.
int32_t writeBytes(std::ostream& out, int32_t offset, const void* source, int32_t count, int32_t wordSize = 1);

// Where the transfers inside the scopes of one thread left a stream buffer;
// kept by the helpers below, not to be touched elsewhere.
struct StreamCursor {
    const std::streambuf* buffer = nullptr;
    int32_t depth = 0;      // scopes on the buffer, nested
    int64_t position = -1;  // after the helpers' last transfer; -1 not known
    int64_t end = -1;       // reads: the stream's length once asked; -1 not known
};

// A stored value made of parts (an array and its items) reads or writes in
// one scope on the stream. Inside it the helpers know where the stream
// stands after each of their own transfers, so that a transfer that starts
// there needs no seek, and a write scope flushes once, when the outermost
// scope on the stream finishes: when that write returns, what it wrote has
// been flushed, as when every transfer flushed. The bytes are the same
// either way. Scopes are per thread and nest, also on other streams.
class StreamScope {
public:
    StreamScope(const StreamScope&) = delete;
    StreamScope& operator=(const StreamScope&) = delete;
    // After a part that may have used the stream without the helpers (an item
    // of a class the library does not know): the position stays known only
    // when the helpers' last transfer ended where the part says it ended.
    void partEnded(int64_t end) {
        if (cursor_.buffer == buffer_ && cursor_.position != end) cursor_.position = -1;
    }

protected:
    StreamScope(StreamCursor& cursor, StreamCursor& other, const std::streambuf* buffer);
    ~StreamScope();

    StreamCursor& cursor_;
    const std::streambuf* buffer_;
    StreamCursor saved_;
    bool outermost_ = false;
};

class ReadScope : public StreamScope {
public:
    explicit ReadScope(std::istream& in);
};

class WriteScope : public StreamScope {
public:
    explicit WriteScope(std::ostream& out);
    // The write's result: the outermost scope flushes here, and a count
    // becomes the failure code when the flush fails.
    int32_t finish(int32_t result);

private:
    std::ostream& out_;
};

// The number of bytes the stream holds, for a reader that must check a
// stored count or length before it allocates; -1 when the stream cannot say
// (a stream that cannot seek cannot be read at absolute positions either).
// The stream's state is left as it was. Inside a ReadScope it is asked once.
int64_t streamLength(std::istream& in);

}  // namespace TOVbase
