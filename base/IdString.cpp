/*
 * Keeps a binary identifier as an owned byte buffer with a signed length, and converts it between
 * raw bytes, a stored stream form (a 4-byte length, then the bytes) and text. New contents mostly
 * go through setBytes, which copies what it is given, while adopt, assignFrom and release hand a
 * buffer over without copying. The text parsers share parseFrom, fed by a small character source,
 * and the literal writers share forEachLiteralChar, so the literal's layout is set once for
 * reading and once for writing. That literal is the byte count in decimal, then the bits in groups
 * of five, highest first, with a dash before every fourth group from the first on.
 */
#include "IdString.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string>

#include "Creator.h"
#include "Memory.h"
#include "ParamIO.h"
#include "Platform.h"
#include "RuntimeRandom.h"
#include "TLabel.h"
#include "TOVbase.h"

namespace TOVbase {

namespace {

// The literal's alphabet: 0-9, then the letters without I and O, up to X.
constexpr char digitChars[33] = "0123456789ABCDEFGHJKLMNPQRSTUVWX";

int digitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'H') return c - 'A' + 10;
    if (c >= 'J' && c <= 'N') return c - 'J' + 18;
    if (c >= 'P' && c <= 'X') return c - 'P' + 23;
    return -1;
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isDecimal(int c) { return c >= '0' && c <= '9'; }

// Only a to z: no result may depend on the process locale.
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The characters of a text, each taken as one character; a null text or one
// of no known encoding has none.
class TextSource {
public:
    explicit TextSource(StringRef text) : text_(text) {}
    // The terminating 0 counts as the end and is not stepped over, so repeated calls there keep
    // returning false. c is left alone on failure.
    bool get(int& c) {
        int next = at(position_);
        if (next == 0) return false;
        c = next;
        ++position_;
        return true;
    }
    // Valid only after a get that succeeded; parseFrom gives back one character at most.
    void unget() { --position_; }

private:
    int at(std::size_t i) const {
        if (!text_.text) return 0;
        if (text_.encoding == StringRef::narrow) return static_cast<unsigned char>(text_.narrowText()[i]);
        if (text_.encoding == StringRef::wide) return text_.wideText()[i];
        return 0;
    }
    StringRef text_;
    std::size_t position_ = 0;
};

// The same get and unget pair over a stream, so that parseFrom can be written once. A character
// given back stays in the stream for the next reader.
class StreamSource {
public:
    explicit StreamSource(std::istream& in) : in_(in) {}
    bool get(int& c) {
        int next = in_.get();
        if (next == std::istream::traits_type::eof()) return false;
        c = next;
        return true;
    }
    void unget() { in_.unget(); }

private:
    std::istream& in_;
};

// The bytes of a parse as they are made: short identifiers stay on the stack,
// longer ones grow on the heap. The count is known only when the input ends.
class ByteCollector {
public:
    ByteCollector() = default;
    ByteCollector(const ByteCollector&) = delete;
    ByteCollector& operator=(const ByteCollector&) = delete;
    ~ByteCollector() {
        if (heap_) delete[] heap_;
    }
    // False when memory ran out.
    bool push(uint8_t b) {
        // Growth happens just before the byte that needs it, so 64 bytes fit without touching the
        // heap.
        if (count_ == capacity_ && !grow()) return false;
        buffer()[count_++] = b;
        return true;
    }
    int32_t count() const { return count_; }
    // The pointer holds until the next push that grows the buffer, or until the collector is
    // destroyed.
    const uint8_t* bytes() const { return heap_ ? heap_ : local_; }

private:
    uint8_t* buffer() { return heap_ ? heap_ : local_; }
    bool grow() {
        // Doubling past this point would overflow the signed 32-bit capacity.
        if (capacity_ > INT32_MAX / 2) return false;
        const int32_t bigger = capacity_ * 2;
        uint8_t* next = TOV_NEW uint8_t[static_cast<std::size_t>(bigger)];
        if (!next) return false;
        // buffer() still means the old storage here, local or heap; heap_ may change only after
        // the copy.
        std::memcpy(next, buffer(), static_cast<std::size_t>(count_));
        if (heap_) delete[] heap_;
        heap_ = next;
        capacity_ = bigger;
        return true;
    }
    uint8_t local_[64] = {};
    uint8_t* heap_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = sizeof local_;
};

// Expects n of at least 0, and 0 counts as one digit. The largest int32_t gives 10, which fits the
// 12-character buffer of forEachLiteralChar.
int32_t decimalDigits(int32_t n) {
    int32_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// Writes what a put callback gives to a stream in blocks.
class StreamPut {
public:
    explicit StreamPut(std::ostream& out) : out_(out) {}
    StreamPut(const StreamPut&) = delete;
    StreamPut& operator=(const StreamPut&) = delete;
    // The last partial block goes out here, so the stream has the whole text only once this object
    // is gone.
    ~StreamPut() { flush(); }
    // The result is true whatever the stream's state, so forEachLiteralChar runs to its end with
    // this callback.
    bool operator()(char c) {
        if (count_ == sizeof block_) flush();
        block_[count_++] = c;
        return true;
    }

private:
    void flush() {
        if (count_) out_.write(block_, static_cast<std::streamsize>(count_));
        count_ = 0;
    }
    std::ostream& out_;
    char block_[256];
    std::size_t count_ = 0;
};

}  // namespace

// With null bytes the length is ignored, negative ones included.
IdString::IdString(const void* bytes, int32_t length) {
    if (bytes) setBytes(bytes, length);
}

IdString::IdString(uint32_t a, uint32_t b) { setFromTwo32(a, b); }

IdString::IdString(const TOVapi::ID& other) { setBytes(other.data(), other.length()); }

IdString::IdString(const IdString& other) : TOVapiEx::IDex() { setBytes(other.data(), other.length()); }

IdString& IdString::operator=(const TOVapi::ID& other) {
    setBytes(other.data(), other.length());
    return *this;
}

// Assigning an identifier to itself works because setBytes copies before it releases.
IdString& IdString::operator=(const IdString& other) {
    setBytes(other.data(), other.length());
    return *this;
}

IdString::~IdString() { releaseBytes(); }

// The buffer must have come from new[], which adopt relies on its caller for.
void IdString::releaseBytes() {
    delete[] bytes_;
    bytes_ = nullptr;
    length_ = 0;
}

// ---------------------------------------------------------------- the parameter contract

const TOVapi::TString& IdString::typeName() const {
    // Built on the first call and kept, so the returned reference stays valid after the call.
    static const TLabelArg name("IdString");
    return name;
}

IdString* IdString::clone() const {
    IdString* copy = TOV_NEW IdString();
    if (!copy) return nullptr;
    // setBytes reports no failure but leaves a length of 0 when it gets no memory, so the
    // comparison of lengths below detects it. A length below 1 is copied as it is and compares
    // equal.
    copy->setBytes(bytes_, length_);
    if (copy->length_ != length_) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Accepts an optional word set, then either a literal or the word gen. Other tokens are reported
// as an error and leave the identifier unchanged.
bool IdString::readText(TOVapi::Creator* creator) {
    Creator* reader = Creator::checkedCast(creator);
    if (!reader) return false;
    TLabel token;
    if (!reader->getToken(&token)) return false;
    if (token == TLabelArg("set") && !reader->getToken(&token)) return false;
    // Both the counted literal and the 0x form begin with a decimal digit, so the first character
    // is enough to tell them from gen.
    if (token.length() > 0 && token.charAt(0) >= '0' && token.charAt(0) <= '9') {
        parseText(refOf(token));
        return true;
    }
    if (token == TLabelArg("gen")) {
        generateNow();
        return true;
    }
    reader->report(TokenStream::errorLevel, "Expected ID literal or gen");
    return false;
}

int32_t IdString::read(std::istream& in, int32_t offset, int32_t) {
    // The old bytes go first, so a read that fails later leaves the identifier empty.
    releaseBytes();
    int32_t stored = 0;
    int32_t result = readBytes(in, offset, &stored, 4);
    if (result < 0) return result;
    // A length below 1 has no bytes after it. It is kept as read, negative or not, and the form is
    // just its 4 bytes.
    if (stored < 1) {
        length_ = stored;
        return 4;
    }
    // The length is checked against what the stream holds before anything
    // is allocated for it.
    const int64_t end = streamLength(in);
    if (end < 0) return readFailed;
    // Computed in 64 bits because offset and stored can together pass INT32_MAX. With offset 100
    // and 16 bytes stored, last is 120 and the result is 20.
    const int64_t last = int64_t(offset) + 4 + stored;
    if (last > end) return endOfStream;
    // The offset after the form, where a caller goes on, must be one.
    if (last > INT32_MAX) return malformedForm;
    uint8_t* buffer = TOV_NEW uint8_t[static_cast<std::size_t>(stored)];
    if (!buffer) return readFailed;
    result = readBytes(in, offset + 4, buffer, stored);
    if (result < 0) {
        delete[] buffer;
        return result;
    }
    // The buffer is taken over only once it is completely filled; the failure path above frees it
    // instead.
    bytes_ = buffer;
    length_ = stored;
    return 4 + stored;
}

std::ostream& IdString::print(std::ostream& out, int32_t, int32_t) const {
    writeLiteral(out);
    return out;
}

int32_t IdString::size() const {
    // Bytes that no signed 32-bit count can give with their length field.
    const int64_t total = 4 + int64_t(byteCount());
    return total > INT32_MAX ? writeFailed : static_cast<int32_t>(total);
}

int32_t IdString::write(std::ostream& out, int32_t offset) const {
    const int32_t total = size();
    if (total < 0) return total;
    // Nothing of a form that would end past the largest 32-bit offset.
    if (offset > INT32_MAX - total) return writeFailed;
    // length_ is written rather than byteCount(), so a negative length survives a write followed
    // by a read.
    int32_t result = writeBytes(out, offset, &length_, 4);
    if (result < 0) return result;
    if (byteCount() > 0) {
        result = writeBytes(out, offset + 4, bytes_, length_);
        if (result < 0) return result;
    }
    return total;
}

int32_t IdString::typeCode() const { return idTypeCode; }

// ---------------------------------------------------------------- the identifier interfaces

const uint8_t* IdString::data() const { return bytes_; }

// Orders by length first and by unsigned bytes only among equal lengths, so the single byte FF
// sorts before the two bytes 00 00. Equal lengths below 1 compare as equal, and a null other sorts
// first.
int32_t IdString::compare(const TOVapi::ID* other) const {
    if (!other) return 1;
    const int32_t mine = length_, theirs = other->length();
    if (mine != theirs) return mine < theirs ? -1 : 1;
    if (mine <= 0) return 0;
    const uint8_t* a = bytes_;
    const uint8_t* b = other->data();
    // An identifier of another kind may claim bytes that it does not have.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const int order = std::memcmp(a, b, static_cast<std::size_t>(mine));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int32_t IdString::length() const { return length_; }

void IdString::setBytes(const void* bytes, int32_t count) {
    uint8_t* copy = nullptr;
    if (count >= 1) {
        if (bytes) copy = TOV_NEW uint8_t[static_cast<std::size_t>(count)];
        if (copy) std::memcpy(copy, bytes, static_cast<std::size_t>(count));
    }
    // Released only after the copy: the bytes may be this identifier's own.
    releaseBytes();
    bytes_ = copy;
    // A count of 1 or more without a copy, from null bytes or lack of memory, becomes 0, so the
    // length does not promise bytes that are missing. Counts below 1 are kept, and clone and write
    // pass them on.
    length_ = count >= 1 && !copy ? 0 : count;
}

void IdString::parseText(StringRef text) {
    TextSource source(text);
    parseFrom(source);
}

// The caller owns the returned label. Null means that the text is too long for a 32-bit capacity
// or that memory ran out.
TLabel* IdString::toString() const {
    const int64_t need = literalLength() + 1;
    const int64_t n = 8 * int64_t(length_) / 5;
    // need is the exact size with the terminator; the other two values are floors that leave some
    // slack. For 100 bytes, n is 160 and the candidates are 128, 207 and 204, so 207 is reserved.
    const int64_t capacity = std::max<int64_t>({128, n + n / 4 + 7, need});
    if (capacity > INT32_MAX) return nullptr;
    TLabel* label = TOV_NEW TLabel();
    if (!label) return nullptr;
    if (!label->reserve(static_cast<int32_t>(capacity), TLabel::narrowEncoding, false)) {
        delete label;
        return nullptr;
    }
    char* text = label->narrowBuffer();
    int64_t at = 0;
    // Nothing checks the bounds here: the writing relies on literalLength counting exactly what
    // forEachLiteralChar puts out.
    forEachLiteralChar([&](char c) {
        text[at++] = c;
        return true;
    });
    text[at] = 0;
    return label;
}

// ---------------------------------------------------------------- own operations

std::ostream& IdString::printAs(std::ostream& out, bool literal) const {
    if (literal)
        writeLiteral(out);
    else
        writeHex(out);
    return out;
}

// Forgets the buffer without freeing it. Use it only when something else has taken the pointer, as
// release and assignFrom do, or the bytes leak.
void IdString::reset() {
    bytes_ = nullptr;
    length_ = 0;
}

// Takes ownership of the buffer, which must come from new[] because it is later freed with
// delete[].
void IdString::adopt(uint8_t* bytes, int32_t count) {
    // Its own buffer handed back in stays: releasing it would leave the
    // identifier holding freed memory.
    if (bytes != bytes_) delete[] bytes_;
    bytes_ = bytes;
    // Without a buffer there are no bytes to count.
    length_ = bytes || count < 1 ? count : 0;
}

// Moves the buffer out of other, which ends up empty. A null other, or one that is not an
// IdString, leaves this identifier empty and the other untouched.
void IdString::assignFrom(TOVapi::ID* other) {
    if (other == this) return;
    releaseBytes();
    auto* id = dynamic_cast<IdString*>(other);
    if (!id) return;
    bytes_ = id->bytes_;
    length_ = id->length_;
    id->reset();
}

// Returns the number of characters written without the terminator, or writeFailed when the label
// cannot be given a buffer.
int32_t IdString::printIntoAt(TLabel& target, int32_t) const {
    // Only a buffer the target owns is written in place, as everywhere in
    // the label family.
    const bool usable =
        target.encoding() == TLabel::narrowEncoding && target.data() && target.isOwned() && target.capacity() >= 128;
    if (!usable && !target.reserve(128, TLabel::narrowEncoding, false)) return writeFailed;
    char* text = target.narrowBuffer();
    // One place is kept for the terminator, and a longer literal is cut there. A capacity of 128
    // holds the literal of up to 62 bytes: 2 digits, 25 dashes and 100 groups make 127.
    const int64_t room = int64_t(target.capacity()) - 1;
    int64_t at = 0;
    forEachLiteralChar([&](char c) {
        if (at >= room) return false;
        text[at++] = c;
        return true;
    });
    text[at] = 0;
    return static_cast<int32_t>(at);
}

int32_t IdString::printInto(TLabel& target) const { return printIntoAt(target, 0); }

// ---------------------------------------------------------------- text forms

template <class Source>
void IdString::parseFrom(Source& in) {
    // Released before anything is read: input without a decimal digit, or ending right after the
    // count, leaves the identifier empty.
    releaseBytes();
    int c = 0;
    do {
        if (!in.get(c)) return;
    } while (!isDecimal(c));

    // The count saturates: no identifier holds more bytes than a signed
    // 32-bit length counts, and the input gives far fewer long before.
    const bool leadingZero = c == '0';
    int64_t count = c - '0';
    bool hexForm = false;
    for (bool first = true;; first = false) {
        if (!in.get(c)) return;
        // Only an x directly after a single leading 0 selects hexadecimal; in "10x" or "00x" it
        // merely ends the count.
        hexForm = first && leadingZero && (c == 'x' || c == 'X');
        if (hexForm || !isDecimal(c)) break;
        count = std::min<int64_t>(count * 10 + (c - '0'), INT32_MAX);
    }

    ByteCollector made;
    bool ok = true;
    if (hexForm) {
        // The first half of a byte, waiting for its second; -1 when none waits.
        int high = -1;
        while (ok && in.get(c)) {
            const int v = hexValue(c);
            if (v < 0) {
                in.unget();
                break;
            }
            if (high < 0) {
                high = v;
            } else {
                ok = made.push(static_cast<uint8_t>(high << 4 | v));
                high = -1;
            }
        }
        // An odd last digit becomes the high half of a byte, so 0xABC gives AB C0.
        if (ok && high >= 0) ok = made.push(static_cast<uint8_t>(high << 4));
    } else {
        // c ended the count and is taken as it is; what follows is folded
        // to upper case.
        uint32_t bits = 0;
        int held = 0;
        // True while c still holds the character that ended the count, which must be used before
        // another is read.
        bool pending = true;
        // Stops as soon as the counted bytes are made, so text that follows a complete literal
        // stays in the source.
        while (ok && made.count() < count) {
            if (!pending) {
                if (!in.get(c)) break;
                c = upper(c);
            }
            pending = false;
            if (c == '-') continue;
            const int v = digitValue(c);
            if (v < 0) {
                in.unget();
                break;
            }
            // Collects five bits per digit and takes off a byte when eight are held. For "1-XU", X
            // (31) and U (28) make the ten bits 1020; shifted right by 2 that is the byte FF, and
            // the two bits left over are dropped.
            bits = bits << 5 | static_cast<uint32_t>(v);
            held += 5;
            if (held >= 8) {
                held -= 8;
                ok = made.push(static_cast<uint8_t>(bits >> held));
                // Keeps just the bits not yet used, at most four of them, so the shift by 5 above
                // cannot overflow.
                bits &= (1u << held) - 1;
            }
        }
        if (pending) {
            in.unget();  // a count of 0 takes nothing after it
        } else if (ok && made.count() < count && held > 0) {
            // The input ended before the count was reached: the bits held are padded with zeros to
            // a last byte. "2-8" gives the single byte 40, and the length is the number of bytes
            // made, not the count given.
            ok = made.push(static_cast<uint8_t>(bits << (8 - held)));
        }
    }
    // Out of memory: nothing half made.
    if (ok) setBytes(made.bytes(), made.count());
}

void IdString::parseLiteral(std::istream& in) {
    StreamSource source(in);
    parseFrom(source);
}

template <class Put>
void IdString::forEachLiteralChar(Put put) const {
    const int32_t n = byteCount();
    char digits[12];
    int32_t d = decimalDigits(n);
    // Filled from the last digit backwards, since the remainders come out lowest first.
    for (int32_t i = d - 1, v = n; i >= 0; --i, v /= 10) digits[i] = static_cast<char>('0' + v % 10);
    for (int32_t i = 0; i < d; ++i)
        if (!put(digits[i])) return;
    // The number of five-bit groups, rounded up: 1 byte needs 2 and 16 bytes need 26.
    const int64_t groups = (8 * int64_t(n) + 4) / 5;
    for (int64_t g = 0; g < groups; ++g) {
        if (g % 4 == 0 && !put('-')) return;
        const int64_t bit = 5 * g;
        const int64_t at = bit / 8;
        // Two neighbouring bytes as 16 bits, with zeros past the end. A group starts at bit 7 of
        // the first byte at the latest, so it fits within them. The single byte FF gives FF00,
        // whose groups are 31 and 28, written "1-XU".
        const uint32_t window = uint32_t(bytes_[at]) << 8 | (at + 1 < n ? bytes_[at + 1] : 0u);
        if (!put(digitChars[(window >> (11 - bit % 8)) & 31])) return;
    }
}

// Must match forEachLiteralChar, as toString sizes its buffer by it. For 16 bytes it is 2 count
// digits, 26 groups and 7 dashes, 35 in total.
int64_t IdString::literalLength() const {
    const int32_t n = byteCount();
    const int64_t groups = (8 * int64_t(n) + 4) / 5;
    return decimalDigits(n) + groups + (groups + 3) / 4;
}

void IdString::writeLiteral(std::ostream& out) const {
    StreamPut put(out);
    forEachLiteralChar([&put](char c) { return put(c); });
}

// Two digits per byte without a count, in the form that parseFrom reads back after its 0x; an
// empty identifier gives just "0x".
void IdString::writeHex(std::ostream& out) const {
    static const char hexChars[] = "0123456789ABCDEF";
    StreamPut put(out);
    put('0');
    put('x');
    for (int32_t i = 0, n = byteCount(); i < n; ++i) {
        put(hexChars[bytes_[i] >> 4]);
        put(hexChars[bytes_[i] & 15]);
    }
}

// ---------------------------------------------------------------- generated identifiers

void IdString::generate(uint32_t seed) {
    // A generator of its own, restarted at the seed as the runtime's srand
    // would be: no other user of a generator sees its sequence move.
    RuntimeRandom random(seed);
    uint8_t made[generatedLength];
    // Each number fills two bytes, low byte first, so 0x1234 gives 34 12. generatedLength has to
    // be even, or the last step would write past the array.
    for (int32_t i = 0; i < generatedLength; i += 2) {
        const int32_t value = random.next();
        made[i] = static_cast<uint8_t>(value & 0xFF);
        made[i + 1] = static_cast<uint8_t>(value >> 8);
    }
    setBytes(made, generatedLength);
}

// The seed is whole seconds, so two calls within the same second produce the same bytes.
void IdString::generateNow() { generate(static_cast<uint32_t>(Platform::readWallClock().seconds)); }

// ---------------------------------------------------------------- helpers

uint8_t* IdString::release() {
    // The caller becomes the owner and must free the result with delete[]. The length is lost
    // here, so it has to be asked for beforehand.
    uint8_t* bytes = bytes_;
    reset();
    return bytes;
}

// Low byte first by shifting, so the bytes do not depend on the host's byte order: 0x01020304
// gives 04 03 02 01.
void IdString::setFromTwo32(uint32_t a, uint32_t b) {
    uint8_t both[8];
    for (int i = 0; i < 4; ++i) {
        both[i] = static_cast<uint8_t>(a >> (8 * i));
        both[4 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
    setBytes(both, 8);
}

// XORs the bytes as little-endian 32-bit words, a short last word being filled with zeros. An
// identifier made by setFromTwo32 hashes to a ^ b, and an empty one to 0.
uint32_t IdString::hash32() const {
    uint32_t hash = 0;
    for (int32_t i = 0, n = byteCount(); i < n; ++i) hash ^= uint32_t(bytes_[i]) << (8 * (i % 4));
    return hash;
}

void IdString::fold(int32_t n) {
    const int32_t count = byteCount();
    if (count < 2) return;
    // A negative n, or one above half, means half. Since k is at most half, the bytes changed and
    // the bytes read do not overlap.
    const int32_t k = n < 0 || n > count / 2 ? count / 2 : n;
    // XORs the last k bytes into the first k and then cuts them off. With 5 bytes and k = 2, bytes
    // 3 and 4 go into 0 and 1, and 3 bytes remain in the same buffer.
    for (int32_t i = 0; i < k; ++i) bytes_[i] ^= bytes_[count - k + i];
    length_ = count - k;
}

// Without extend, bytes of the other past this length are ignored. With it, this identifier first
// grows with zeros, so the added bytes become the other's own; if memory runs out, nothing
// changes.
void IdString::xorWith(const TOVapi::ID& other, bool extend) {
    const uint8_t* theirs = other.data();
    const int32_t theirCount = theirs && other.length() > 0 ? other.length() : 0;
    int32_t mine = byteCount();
    if (extend && theirCount > mine) {
        uint8_t* longer = TOV_NEW uint8_t[static_cast<std::size_t>(theirCount)]();
        if (!longer) return;
        if (mine > 0) std::memcpy(longer, bytes_, static_cast<std::size_t>(mine));
        // The other may be this identifier: its bytes stay readable until
        // the XOR is done.
        uint8_t* old = bytes_;
        bytes_ = longer;
        length_ = theirCount;
        if (theirs == old) theirs = longer;
        delete[] old;
        mine = theirCount;
    }
    const int32_t common = std::min(mine, theirCount);
    for (int32_t i = 0; i < common; ++i) bytes_[i] ^= theirs[i];
}

// Overwrites bytes in place and does not lengthen the identifier: 8 bytes put at position 12 of 16
// store 4, and 4 is returned.
int32_t IdString::copyBytesIn(const void* source, int32_t n, int32_t position) {
    const int32_t count = byteCount();
    if (!source || n < 1 || position < 0 || position >= count) return 0;
    const int32_t copied = std::min(n, count - position);
    // memmove, because the source may lie inside this same buffer.
    std::memmove(bytes_ + position, source, static_cast<std::size_t>(copied));
    return copied;
}

// Fills all n bytes of the destination, with zeros where the identifier has none. The result
// counts the copied bytes without that filling, so a position out of range gives zeros and 0.
int32_t IdString::copyBytesOut(void* destination, int32_t n, int32_t position) const {
    if (!destination || n < 1) return 0;
    const int32_t count = byteCount();
    const int32_t copied = position < 0 || position >= count ? 0 : std::min(n, count - position);
    auto* out = static_cast<uint8_t*>(destination);
    if (copied > 0) std::memmove(out, bytes_ + position, static_cast<std::size_t>(copied));
    std::memset(out + copied, 0, static_cast<std::size_t>(n - copied));
    return copied;
}

// Replaces a character outside the kept set by E, its decimal code and dE, so a small a becomes
// E97dE. The kept set is what digitValue accepts, plus Y.
void IdString::escapeNonIdChars(TLabel& text) {
    auto keeps = [](uint32_t c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'H') || (c >= 'J' && c <= 'N') || (c >= 'P' && c <= 'Y');
    };
    const int32_t n = text.length();
    bool any = false;
    for (int32_t i = 0; i < n && !any; ++i) any = !keeps(text.charAt(i));
    if (!any) return;
    try {
        std::u16string escaped;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t c = text.charAt(i);
            if (keeps(c)) {
                escaped.push_back(static_cast<char16_t>(c));
                continue;
            }
            escaped.push_back(u'E');
            char digits[12];
            int d = 0;
            // Digits come out lowest first and are appended in reverse below. The test d == 0
            // makes code 0 give one digit.
            for (uint32_t v = c; d == 0 || v; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
            while (d) escaped.push_back(static_cast<char16_t>(digits[--d]));
            escaped.append(u"dE");
        }
        // The replacement keeps the text's encoding, and is built completely before takeFrom so
        // that a failure leaves the text as it was.
        if (text.encoding() == TLabel::narrowEncoding) {
            // Every character of a single-byte text and of its escapes fits a byte.
            std::string narrow(escaped.begin(), escaped.end());
            TLabel replacement;
            if (replacement.setNarrow(narrow.c_str()) < 0) return;
            text.takeFrom(replacement);
        } else {
            TLabel replacement;
            if (replacement.setWide(escaped.c_str()) < 0) return;
            text.takeFrom(replacement);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the text stays as it was.
    }
}

// The array reference makes the compiler check the record's size; the result is that of the
// lookup.
bool IdString::getHostAddress(uint8_t (&record)[hostAddressSize]) {
    return NetworkInterface::lookUpHostAddress(record);
}

}  // namespace TOVbase
