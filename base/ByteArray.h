// An opaque block of bytes as a stored value (type code 21). Beside its own
// stored form (a signed 32-bit length, then the bytes) it packs any other
// value into its bytes with the value's type code, unpacks it again, and
// gives in-memory streams over its bytes.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "TOVapi.h"

namespace TOVbase {

class ByteArray : public TOVapi::Param {
public:
    static constexpr int32_t byteArrayTypeCode = 21;

    ByteArray() {}
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;
    ~ByteArray() override;

    const uint8_t* getData() const { return data_; }
    uint8_t* getData() { return data_; }
    // As stored: a length read as negative is kept (and counts as 0 for the
    // stored size).
    int32_t getLength() const { return length_; }

    // Releases the buffer when freeData is set (otherwise the caller has
    // taken it over); then empty.
    void clear(bool freeData);
    // Takes ownership of a buffer from new uint8_t[] (or the allocate hook);
    // the array's own buffer handed back in is kept with the new count.
    void adopt(uint8_t* bytes, int32_t count);
    // A copy of count bytes; null bytes, a count below 1 or no memory leave
    // the array empty. False only when memory ran out.
    bool setBytes(const void* bytes, int32_t count);

    // The bytes at stream position 0: their count, or a negative code.
    int32_t writeTo(std::ostream& out) const;
    // Replaces the bytes by the whole stream's: their count, -12 for an empty
    // stream (or one that cannot say its size, or no memory), or the read's
    // negative code. A failure leaves the array empty.
    int32_t loadFromStream(std::istream& in);

    // A new stream over a copy of the bytes, or null; closeInput deletes it.
    std::iostream* openInput() const;
    void closeInput(std::iostream* stream) const;
    // Empties the array, gives it count zero bytes (none for a count below 1)
    // and returns a stream over them, or null (the array then stays empty).
    // What is written reaches the bytes through closeOutput.
    std::iostream* openOutput(int32_t count);
    // Copies the stream's first count bytes (at most the array's length; a
    // count below 0 copies nothing) into the bytes and deletes the stream.
    void closeOutput(std::iostream*& stream, int32_t count);

    // The value's type code (signed 32-bit) followed by its stored form
    // become the bytes: the value's own byte count, or a negative code; a
    // failure leaves the array empty.
    int32_t pack(const TOVapi::Param* value);
    // A new value of the packed code, read from the bytes after the code,
    // into out: its byte count, or a negative code (-12 no stream, -20 a code
    // nothing creates). out is null on every failure after the value was
    // made.
    int32_t unpack(TOVapi::Param*& out) const;

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override;  // "ByteArray"
    ByteArray* clone() const override;
    // The array has no text form: false.
    bool readText(TOVapi::Creator* creator) override;
    // A length that the stream cannot hold gives -11 before anything is
    // allocated; a failure leaves the array empty.
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    // The class name only; the bytes are not shown.
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    // The stored length as it is, then the bytes; the result is what size
    // says, or a negative code.
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;

private:
    int32_t writeForm(std::ostream& out, int32_t offset) const;
    uint8_t* data_ = nullptr;
    int32_t length_ = 0;
};

}  // namespace TOVbase
