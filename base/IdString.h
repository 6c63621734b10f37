// The library's identifier: a counted sequence of bytes (type code 18,
// registry name "id") that names a host content item. Beside its stored form
// (a signed 32-bit length, then the bytes) it has a compact text literal: the
// byte count in decimal, then the bits of the bytes in groups of five, each
// written as one digit of a 32-letter alphabet that leaves out I, O, Y and Z,
// with a "-" before every fourth group. FF is 1-XU, DE AD BE EF is
// 4-TSNT-VTQ, and a 20-byte identifier takes 42 characters. A hexadecimal
// form ("0x" and two digits a byte) is printed and parsed too.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "TOVapi.h"

class TLabel;

namespace TOVbase {

class IdString : public TOVapiEx::IDex {
public:
    static constexpr int32_t idTypeCode = 18;
    // The size of the record that getHostAddress fills.
    static constexpr int32_t hostAddressSize = 128;
    // The length of the identifiers that generate makes.
    static constexpr int32_t generatedLength = 16;

    IdString() {}
    // A copy of length bytes; a null pointer gives an empty identifier
    // whatever the length.
    IdString(const void* bytes, int32_t length);
    // Eight bytes: a, then b, each least significant byte first.
    IdString(uint32_t a, uint32_t b);
    IdString(const TOVapi::ID& other);
    IdString(const IdString& other);
    // A copy of the other's bytes; the other may be this identifier.
    IdString& operator=(const TOVapi::ID& other);
    IdString& operator=(const IdString& other);
    ~IdString() override;

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override;  // "IdString"
    // Null when memory runs out.
    IdString* clone() const override;
    // A literal, "set" and a literal, or "gen" (a new identifier from the
    // current second), read through the library's own object reader; false
    // for any other creator, a missing token or another word (reported), and
    // then the identifier is as it was.
    bool readText(TOVapi::Creator* creator) override;
    // A length that the stream cannot hold gives -10 before anything is
    // allocated, and a form that would end past the largest 32-bit offset
    // -11; every failure leaves the identifier empty. A negative stored
    // length is kept, with no bytes.
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    // The literal; indent and third play no part.
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    // 4 + length (4 for a length of 0 or less).
    int32_t size() const override;
    // The length as it is, then the bytes: what size says, or a negative code.
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;

    // ---- the identifier interfaces, in slot order
    const uint8_t* data() const override;
    // The shorter identifier first; of equal lengths, the first differing
    // byte as an unsigned number. A null other orders first.
    int32_t compare(const TOVapi::ID* other) const override;
    int32_t length() const override;
    // The length becomes count; a count of 1 or more copies the bytes (which
    // may be this identifier's own). Null bytes with a count, or no memory,
    // leave the identifier empty.
    void setBytes(const void* bytes, int32_t count) override;
    // Parses the literal or the hexadecimal form from the text; a UTF-16
    // unit above 255 is no character of either form.
    void parseText(StringRef text) override;
    // A new single-byte label holding the literal, or null when memory runs
    // out; its buffer has room for at least 128 characters.
    TLabel* toString() const override;

    // ---- the identifier's own virtual operations, in slot order after those above
    // The literal (literal true) or the hexadecimal form.
    virtual std::ostream& printAs(std::ostream& out, bool literal) const;
    // Forgets the buffer without releasing it, for a caller that holds it.
    virtual void reset();
    // Takes ownership of a buffer from new uint8_t[] (or the allocate hook)
    // holding count bytes; the identifier's own buffer handed back in is kept.
    virtual void adopt(uint8_t* bytes, int32_t count);
    // Takes over the buffer of another IdString, which becomes empty; any
    // other identifier (or none) leaves this one empty.
    virtual void assignFrom(TOVapi::ID* other);
    // Writes the literal into the target from its start, into its own
    // single-byte buffer when it owns one of 128 characters or more and
    // otherwise into a new empty one of 128: at most capacity - 1 characters
    // and a NUL. The count of characters written, or -13 when no buffer can
    // be had. The position plays no part.
    virtual int32_t printIntoAt(TLabel& target, int32_t position) const;
    virtual int32_t printInto(TLabel& target) const;

    // ---- the two text forms over a stream
    // Replaces the identifier by the one the input spells, from the first
    // decimal digit on. A hexadecimal form ("0x" or "0X") ignores the count;
    // the literal stops at the count or at the first character that is no
    // digit and no "-", which stays in the stream. A literal cut short keeps
    // the bytes it gives, a byte begun with its missing low bits zero; no
    // count in the input leaves the identifier empty.
    void parseLiteral(std::istream& in);
    void writeLiteral(std::ostream& out) const;
    void writeHex(std::ostream& out) const;

    // ---- generated identifiers
    // Sixteen bytes: eight draws of the runtime's generator restarted at the
    // seed, each stored as a 16-bit word, least significant byte first. The
    // library's own generator makes them, so that both targets give the same
    // bytes and the host's rand sequence is left where it was.
    void generate(uint32_t seed);
    // generate seeded with the low 32 bits of the current time in seconds
    // since 1970: two identifiers made within one second are equal.
    void generateNow();

    // ---- helpers
    // Hands the buffer to the caller, who releases it; the identifier is empty.
    uint8_t* release();
    void setFromTwo32(uint32_t a, uint32_t b);
    // Byte k (k = 0 least significant) is the XOR of the bytes at the
    // indices i with i mod 4 = k.
    uint32_t hash32() const;
    // Shortens the identifier by k bytes (k = n, or length / 2 when n is
    // negative or above that), first XORing the removed last k bytes onto
    // the first k in order. Nothing for fewer than 2 bytes.
    void fold(int32_t n);
    // XORs each byte of the common length with the other's byte at the same
    // index, after lengthening this identifier with zeros to the other's
    // length when extend is set and the other is longer.
    void xorWith(const TOVapi::ID& other, bool extend);
    // Copy up to n bytes into or out of the identifier from the byte
    // position, clipped to its end; the bytes copied. copyBytesOut zeroes the
    // part of the destination beyond the identifier's end, the whole of it
    // for a position outside the identifier.
    int32_t copyBytesIn(const void* source, int32_t n, int32_t position);
    int32_t copyBytesOut(void* destination, int32_t n, int32_t position) const;
    // Replaces every character outside 0-9, A-H, J-N and P-Y by E, its
    // unsigned code in decimal and E ("a" becomes E97dE); the text is only
    // changed when something is replaced, and not at all when memory runs out.
    static void escapeNonIdChars(TLabel& text);
    // This host's socket address (see NetworkInterface::lookUpHostAddress).
    static bool getHostAddress(uint8_t (&record)[hostAddressSize]);

private:
    // The bytes there are: none for a length of 0 or less.
    int32_t byteCount() const { return bytes_ && length_ > 0 ? length_ : 0; }
    void releaseBytes();
    template <class Source>
    void parseFrom(Source& in);
    template <class Put>
    void forEachLiteralChar(Put put) const;
    int64_t literalLength() const;

    uint8_t* bytes_ = nullptr;
    int32_t length_ = 0;
};

}  // namespace TOVbase
