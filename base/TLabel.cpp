/*
 * Implements a text that is single-byte or UTF-16 and that either owns its buffer or views one
 * kept elsewhere. Assignments, appends and formatted writes run through place, which measures the
 * result, picks the present buffer or a larger one, and ends in closePlacement; prepends,
 * conversions and reservations build their own buffer and install it with attach. The pointer,
 * capacity, encoding and ownership flag must change together: a capacity of 0 beside a text means
 * its size is not recorded, and an owned buffer goes back through releaseHook. Where a new buffer
 * cannot be had, the old text stays and the caller gets -1, null or false, or sees the unchanged
 * state.
 */
#include "TLabel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <ostream>

#include "Memory.h"
#include "NumberText.h"
#include "TextUnits.h"
#include "Time.h"

namespace {

using namespace TOVbase::TextUnits;

// Every buffer of the family: plain allocation, "NO_FILE" and line 0.
void* allocChars(int64_t count, int32_t encoding) {
    // A count below 1 gives null without reaching the hook, so callers see it exactly as they see
    // a failed allocation.
    if (count < 1) return nullptr;
    return allocateHook(static_cast<uint64_t>(count) * static_cast<uint64_t>(charSize(encoding)), noFile, 0);
}
// Pairs with allocChars. Buffers passed to adoptNarrow or adoptWide end here too, so they must
// come from the allocator behind allocateHook.
void releaseChars(void* buffer) {
    if (buffer) releaseHook(buffer, noFile, 0);
}

// Lengths and positions are worked out in 64 bits and pinned on the way out: 3000000000 becomes
// 2147483647 instead of wrapping to a negative number that callers would read as a failure.
int32_t clampToInt(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Copies n characters between encodings as assignments do: a UTF-16 unit
// above 255 becomes '?' in single-byte text.
void copyConverted(void* dest, int32_t destEncoding, const void* source, int32_t sourceEncoding, int64_t n) {
    if (n <= 0) return;
    if (destEncoding == sourceEncoding) {
        // The ranges may overlap only here. The converting loops below run forwards between units
        // of different width and would overwrite source characters not yet read.
        std::memmove(dest, source, static_cast<std::size_t>(n) * charSize(destEncoding));
    } else if (destEncoding == TLabel::wideEncoding) {
        // Read as unsigned so that byte 0xE9 becomes 0x00E9; a signed char would extend to 0xFFE9.
        const unsigned char* s = static_cast<const unsigned char*>(source);
        char16_t* d = static_cast<char16_t*>(dest);
        for (int64_t i = 0; i < n; ++i) d[i] = s[i];
    } else {
        const char16_t* s = static_cast<const char16_t*>(source);
        char* d = static_cast<char*>(dest);
        // 255 is kept and 256 is the first unit replaced. One unit always gives one character, so
        // the source length is also the result length, which place and prependConverted rely on
        // when they size buffers.
        for (int64_t i = 0; i < n; ++i) d[i] = s[i] > 255 ? '?' : static_cast<char>(s[i]);
    }
}

void terminateAt(void* text, int32_t encoding, int64_t index) {
    if (encoding == TLabel::wideEncoding)
        static_cast<char16_t*>(text)[index] = 0;
    else
        static_cast<char*>(text)[index] = 0;
}

// from and to count characters, not bytes, and to is exclusive: 3 to 5 in UTF-16 clears bytes 6 to
// 9. An empty or reversed range does nothing.
void zeroChars(void* text, int32_t encoding, int64_t from, int64_t to) {
    if (to <= from) return;
    std::memset(static_cast<char*>(text) + from * charSize(encoding), 0,
                static_cast<std::size_t>(to - from) * charSize(encoding));
}

// The escaping conversion to single-byte text: a unit of 255 or above
// becomes \x, four lower-case hexadecimal digits and \. Writes what fits
// below capacity - 1 and terminates there (nothing for capacity <= 0);
// returns the full need, terminator included.
int64_t escapeNarrow(const char16_t* source, int64_t sourceLength, char* dest, int64_t capacity) {
    static const char hex[] = "0123456789abcdef";
    int64_t pos = 0;
    // Counts every character but stores only those that leave room for the terminator. One pass
    // thus both writes and measures, and with capacity 0 dest is not touched and may be null.
    auto put = [&](char c) {
        if (pos < capacity - 1) dest[pos] = c;
        ++pos;
    };
    for (int64_t i = 0; i < sourceLength; ++i) {
        char16_t u = source[i];
        // 255 is escaped here although copyConverted would keep it. The limit must stay equal to
        // the one in escapedNeed, or newConverted would size its buffer wrongly. U+20AC comes out
        // as the seven characters \x20ac\.
        if (u < 255) {
            put(static_cast<char>(u));
        } else {
            put('\\');
            put('x');
            put(hex[(u >> 12) & 15]);
            put(hex[(u >> 8) & 15]);
            put(hex[(u >> 4) & 15]);
            put(hex[u & 15]);
            put('\\');
        }
    }
    // With capacity 4 and the text abcdef, pos ends at 6, abc is stored, the terminator goes to
    // index 3 and the result is 7.
    if (capacity > 0) dest[std::min(pos, capacity - 1)] = 0;
    return pos + 1;
}

// The size escapeNarrow will report, found without writing. The letter a followed by U+20AC needs
// 1 + 1 + 7 = 9 characters, terminator included.
int64_t escapedNeed(const char16_t* source, int64_t sourceLength) {
    int64_t need = 1;
    for (int64_t i = 0; i < sourceLength; ++i) need += source[i] < 255 ? 1 : 7;
    return need;
}

int64_t widen(const char* source, int64_t sourceLength, char16_t* dest, int64_t capacity) {
    // Capacity 0 makes n -1, so the loop does not run and dest may be null. The result is still
    // the full need, which lets callers measure first.
    int64_t n = std::min(sourceLength, capacity - 1);
    for (int64_t i = 0; i < n; ++i) dest[i] = static_cast<unsigned char>(source[i]);
    if (capacity > 0) dest[std::max<int64_t>(n, 0)] = 0;
    return sourceLength + 1;
}

// Converts a text to the other encoding (escaping towards single-byte,
// zero-extending towards UTF-16) or copies it, into a new buffer of at least
// minimum characters. Null when the buffer cannot be had.
void* newConverted(const void* text, int32_t encoding, int32_t targetEncoding, int64_t minimum, int64_t* capacity) {
    int64_t n = lengthOf(text, encoding);
    // Only the step from UTF-16 to single-byte can lengthen a text, so only there is the need
    // counted unit by unit; otherwise it is the length plus the terminator. The need is at least
    // 1, so an empty text still gets a buffer.
    int64_t need = (encoding == TLabel::wideEncoding && targetEncoding == TLabel::narrowEncoding)
                       ? escapedNeed(static_cast<const char16_t*>(text), n)
                       : n + 1;
    int64_t size = std::max(need, minimum);
    // Capacities and lengths are handed out as 32-bit numbers, so a larger buffer counts as one
    // that cannot be had.
    if (size > INT32_MAX) return nullptr;
    void* buffer = allocChars(size, targetEncoding);
    if (!buffer) return nullptr;
    if (encoding == TLabel::wideEncoding && targetEncoding == TLabel::narrowEncoding)
        escapeNarrow(static_cast<const char16_t*>(text), n, static_cast<char*>(buffer), size);
    else if (encoding == TLabel::narrowEncoding && targetEncoding == TLabel::wideEncoding)
        widen(static_cast<const char*>(text), n, static_cast<char16_t*>(buffer), size);
    else {
        if (n > 0) std::memcpy(buffer, text, static_cast<std::size_t>(n) * charSize(encoding));
        terminateAt(buffer, targetEncoding, n);
    }
    if (capacity) *capacity = size;
    return buffer;
}

// Runs f on a single-byte copy of the text's leading ASCII units (no number
// holds any other character); f returns the characters it consumed.
template <class F>
auto withAsciiPrefix(const char16_t* text, F f) -> decltype(f(static_cast<const char*>(nullptr))) {
    int64_t n = 0;
    while (text[n] && text[n] < 128) ++n;
    char local[128];
    char* buffer = local;
    // Up to 127 characters and the terminator fit the local array; from 128 on a heap buffer is
    // taken. Each unit becomes one character, so the count f returns is also a count of UTF-16
    // units and callers may add it to their start position.
    if (n >= static_cast<int64_t>(sizeof local)) {
        buffer = static_cast<char*>(allocChars(n + 1, TLabel::narrowEncoding));
        // Without memory f sees an empty text, so the caller reads no number instead of part of
        // one.
        if (!buffer) return f(emptyNarrow);
    }
    for (int64_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(text[i]);
    buffer[n] = 0;
    auto result = f(buffer);
    if (buffer != local) releaseChars(buffer);
    return result;
}

}  // namespace

// ---------------------------------------------------------------- construction

TLabel::TLabel() {}
TLabel::TLabel(const char* text) { setNarrow(text); }
TLabel::TLabel(const char16_t* text) { setWide(text); }
TLabel::TLabel(const TOVapi::TString& source) { setString(source); }
// A copy of a view is an owned text, because place writes into a new buffer when the label has
// none. The buffer is sized to the text; spare capacity of the source is not carried over.
TLabel::TLabel(const TLabel& source) : TOVapi::TString() { setLabel(source); }
TLabel::TLabel(StringRef source) { setRef(source); }
TLabel::TLabel(TLabelArg source) { stealOrCopy(source); }
TLabel::TLabel(TLabelPtrArg&& source) { stealOrCopy(source); }
TLabel::TLabel(TLabelPtrRet&& source) { stealOrCopy(source); }
// Takes the fields exactly as given and copies nothing. With owned true the label will release
// text, so no other label may still own it.
TLabel::TLabel(int32_t encoding, void* text, uint32_t capacity, bool owned)
    : text_(text), capacity_(capacity), encoding_(static_cast<uint8_t>(encoding)), owned_(owned ? 1 : 0) {}

TLabel::~TLabel() { TLabel::free(); }

TLabel& TLabel::operator=(const TLabel& source) {
    // Without this test an owned text would be found inside its own buffer and rebuilt at twice
    // the capacity, and a view would turn into an owned copy.
    if (this != &source) setLabel(source);
    return *this;
}
TLabel& TLabel::operator=(const TOVapi::TString& source) {
    if (this != &source) setString(source);
    return *this;
}
TLabel& TLabel::operator=(TLabelArg source) {
    stealOrCopy(source);
    return *this;
}
TLabel& TLabel::operator=(TLabelPtrArg&& source) {
    stealOrCopy(source);
    return *this;
}
TLabel& TLabel::operator=(TLabelPtrRet&& source) {
    stealOrCopy(source);
    return *this;
}
TLabel& TLabel::operator=(StringRef source) {
    setRef(source);
    return *this;
}
TLabel& TLabel::operator=(const char* text) {
    setNarrow(text);
    return *this;
}
TLabel& TLabel::operator=(const char16_t* text) {
    setWide(text);
    return *this;
}

// Takes an owned buffer without copying. The source keeps its pointer but gives up ownership, so
// it goes on as a view that is valid only while this label keeps the buffer; takeFrom, in
// contrast, leaves the source without a text. A view or an empty source is copied by setLabel and
// stays as it was.
void TLabel::stealOrCopy(TLabel& source) {
    if (&source == this) return;
    if (source.owned_ && source.text_) {
        // If both labels already point at the same buffer it must survive, since it is the one
        // being taken over.
        if (source.text_ != text_) free();
        text_ = source.text_;
        capacity_ = source.capacity_;
        encoding_ = source.encoding_;
        owned_ = 1;
        source.owned_ = 0;
    } else {
        setLabel(source);
    }
}

TLabelArg::TLabelArg() : TLabel() {}

TLabelPtrArg::TLabelPtrArg(TLabel& source) : TLabel() { takeFrom(source); }
TLabelPtrArg::TLabelPtrArg(TOVapi::TString& source) : TLabel() { takeFrom(&source); }
TLabelPtrArg::TLabelPtrArg(TLabelPtrArg&& other)
    : TLabel(other.encoding_, other.text_, other.capacity_, other.owned_ != 0) {
    // The moved-from carrier must lose the pointer, or two destructors would release one buffer.
    // The ownership flag was copied first, so a carrier that only viewed its text moves as a view.
    other.text_ = nullptr;
    other.capacity_ = 0;
    other.owned_ = 1;
}

TLabelPtrRet::TLabelPtrRet(TLabelPtrRet&& other)
    : TLabel(other.encoding_, other.text_, other.capacity_, other.owned_ != 0) {
    other.text_ = nullptr;
    other.capacity_ = 0;
    other.owned_ = 1;
}

TLabelPtrRet& TLabelPtrRet::take(TLabel& source) {
    takeFrom(source);
    return *this;
}

// ---------------------------------------------------------------- parameter contract

const TOVapi::TString& TLabel::typeName() const {
    static const TLabelArg name("TLabel");
    return name;
}

TLabel* TLabel::clone() const {
    // assign converts into the target's encoding, so the copy gets this label's encoding before
    // the text. A label without a text gives an empty clone, and a failed copy gives null rather
    // than a half-made object.
    TLabel* copy = new (std::nothrow) TLabel(encoding_, nullptr, 0, true);
    if (!copy) return nullptr;
    if (text_ && copy->assign(*this) < 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool TLabel::readText(TOVapi::Creator* creator) { return creator ? creator->readString(this) : false; }

int32_t TLabel::typeCode() const { return labelTypeCode; }

// ---------------------------------------------------------------- taking and viewing

void* TLabel::release() {
    // The caller is to own the result, so a viewed text is copied first; if that fails the label
    // is left as it was. Afterwards the label is empty and set to UTF-16 whatever it held, so a
    // caller that needs the encoding must read it before this call.
    void* buffer = text_;
    if (buffer && !owned_) {
        buffer = newConverted(text_, encoding_, encoding_, 0, nullptr);
        if (!buffer) return nullptr;
    }
    text_ = nullptr;
    capacity_ = 0;
    encoding_ = wideEncoding;
    owned_ = 1;
    return buffer;
}

// An owned single-byte buffer is handed over as it is. Other texts are converted or copied, and
// the label is emptied only once the new buffer exists, so a null result never costs the text. The
// encoding stays, unlike after release.
char* TLabel::takeNarrow() {
    if (!text_ || !validEncoding(encoding_)) return nullptr;
    if (encoding_ == narrowEncoding && owned_) {
        char* buffer = static_cast<char*>(text_);
        text_ = nullptr;
        capacity_ = 0;
        return buffer;
    }
    char* buffer = static_cast<char*>(newConverted(text_, encoding_, narrowEncoding, 0, nullptr));
    if (buffer) free();
    return buffer;
}

char16_t* TLabel::takeWide() {
    if (!text_ || !validEncoding(encoding_)) return nullptr;
    if (encoding_ == wideEncoding && owned_) {
        char16_t* buffer = static_cast<char16_t*>(text_);
        text_ = nullptr;
        capacity_ = 0;
        return buffer;
    }
    char16_t* buffer = static_cast<char16_t*>(newConverted(text_, encoding_, wideEncoding, 0, nullptr));
    if (buffer) free();
    return buffer;
}

const void* TLabel::data() const { return text_; }

// Converts the label itself, so pointers obtained earlier from data or wstr die if an owned buffer
// is replaced. Escapes are not undone on the way back: after U+20AC has become \x20ac\, a later
// wstr gives those seven characters.
const char* TLabel::cstr(bool nonNull) {
    convert(narrowEncoding);
    // convert reports no failure, so the encoding is checked again; a text that could not be
    // converted must not be returned as characters of the wrong width.
    if (text_ && encoding_ == narrowEncoding) return static_cast<const char*>(text_);
    return nonNull ? emptyNarrow : nullptr;
}

const char16_t* TLabel::wstr(bool nonNull) {
    convert(wideEncoding);
    if (text_ && encoding_ == wideEncoding) return static_cast<const char16_t*>(text_);
    return nonNull ? emptyWide : nullptr;
}

char* TLabel::narrowBuffer() { return const_cast<char*>(cstr(false)); }
char16_t* TLabel::wideBuffer() { return const_cast<char16_t*>(wstr(false)); }

char* TLabel::newNarrowCopy() const {
    // A label without a text still gives a new, empty buffer, so null tells the caller that no
    // copy could be made and not that the label was empty.
    if (!text_ || !validEncoding(encoding_))
        return static_cast<char*>(newConverted(emptyNarrow, narrowEncoding, narrowEncoding, 0, nullptr));
    return static_cast<char*>(newConverted(text_, encoding_, narrowEncoding, 0, nullptr));
}

char16_t* TLabel::newWideCopy() const {
    if (!text_ || !validEncoding(encoding_))
        return static_cast<char16_t*>(newConverted(emptyWide, wideEncoding, wideEncoding, 0, nullptr));
    return static_cast<char16_t*>(newConverted(text_, encoding_, wideEncoding, 0, nullptr));
}

int32_t TLabel::length() const { return text_ ? clampToInt(lengthOf(text_, encoding_)) : 0; }

bool TLabel::isOwned() const { return owned_ != 0; }

// Giving ownership up only clears the flag: the text stays readable, but someone else must now
// release it. Gaining it copies the viewed text, since place does not write into a buffer the
// label does not own. If the copy fails the label stays a view, so callers that go on to write
// must check the flag again, as toUpper does.
void TLabel::setOwned(bool owned) {
    if (!owned) {
        owned_ = 0;
        return;
    }
    if (owned_) return;
    if (!text_) {
        owned_ = 1;
        return;
    }
    if (encoding_ == narrowEncoding)
        setNarrow(static_cast<const char*>(text_));
    else if (encoding_ == wideEncoding)
        setWide(static_cast<const char16_t*>(text_));
}

void TLabel::assignRef(StringRef text) {
    if (validEncoding(text.encoding)) assign(TLabelArg(text));
}

void TLabel::assignFromString(TOVapi::TString* source) {
    if (!source) {
        free();
        return;
    }
    // Read before release, because releasing a TLabel resets its encoding to UTF-16 and the buffer
    // would then be attached with the wrong character width.
    int32_t encoding = source->encoding();
    if (!validEncoding(encoding)) return;
    if (source->isOwned() && source->data()) {
        void* buffer = source->release();
        if (buffer) {
            // The size of the buffer is unknown here, hence capacity 0; later writes count it as
            // the text plus its terminator.
            attach(encoding, buffer, 0, true);
            return;
        }
    }
    setString(*source);
}

void TLabel::viewString(const TOVapi::TString* source) {
    if (!source) {
        free();
        return;
    }
    becomeView(source->encoding(), source->data(), 0);
}

// Keeps this label's encoding and converts the text into it, whereas operator= with the same
// argument turns the label into a single-byte one.
void TLabel::assignNarrow(const char* text) { assign(TLabelArg(text)); }
void TLabel::adoptNarrow(char* buffer) { attach(narrowEncoding, buffer, 0, true); }
void TLabel::assignWide(const char16_t* text) { assign(TLabelArg(text)); }
void TLabel::adoptWide(char16_t* buffer) { attach(wideEncoding, buffer, 0, true); }

void TLabel::convert(int32_t encoding) {
    if (!validEncoding(encoding) || encoding == encoding_ || !validEncoding(encoding_)) return;
    if (!text_) {
        // With no text there is nothing to convert, but the encoding still decides how later
        // assignments are stored.
        encoding_ = static_cast<uint8_t>(encoding);
        return;
    }
    int64_t size = 0;
    // The old capacity is passed as the minimum, so reserved room survives: abc in a buffer of 100
    // characters is converted into another of 100. A view becomes an owned text here. On failure
    // both text and encoding stay.
    void* buffer = newConverted(text_, encoding_, encoding, capacity_, &size);
    if (buffer) attach(encoding, buffer, static_cast<uint32_t>(size), true);
}

int32_t TLabel::encoding() const { return encoding_; }

// The 16-bit overloads share the UTF-16 buffers: both types are unsigned
// 16-bit units of one layout.
Unit16* TLabel::takeWide16() { return reinterpret_cast<Unit16*>(takeWide()); }
const Unit16* TLabel::wstr16(bool nonNull) { return reinterpret_cast<const Unit16*>(wstr(nonNull)); }
Unit16* TLabel::wideBuffer16() { return reinterpret_cast<Unit16*>(wideBuffer()); }
const Unit16* TLabel::data16() const { return encoding_ == wideEncoding ? static_cast<const Unit16*>(text_) : nullptr; }
Unit16* TLabel::newWideCopy16() const { return reinterpret_cast<Unit16*>(newWideCopy()); }

// Releases the buffer only when it is owned; a viewed text is just dropped. The encoding is kept,
// and the empty label counts as owning again.
void TLabel::free() {
    if (owned_ && text_) releaseChars(text_);
    text_ = nullptr;
    capacity_ = 0;
    owned_ = 1;
}

void TLabel::assignWide16(const Unit16* text) { assignWide16(text, -1); }
void TLabel::assignWide16(const Unit16* text, int32_t count) {
    // The range starts at 0, so its exclusive end is the same number as the count. A negative
    // count reads up to the terminator.
    place(encoding_, 0, false, wideEncoding, text, 0, count < 0 ? -1 : count, false, nullptr);
}

bool TLabel::reserve(int32_t capacity, int32_t encoding, bool keepText) {
    // 0 stands for the present encoding. Other unknown values return false and leave the label
    // unchanged.
    if (encoding == 0) encoding = encoding_;
    if (encoding == narrowEncoding) return reserveNarrow(capacity, keepText);
    if (encoding == wideEncoding) return reserveWide(capacity, keepText);
    return false;
}

// ---------------------------------------------------------------- state

int32_t TLabel::bytesPerChar() const { return validEncoding(encoding_) ? charSize(encoding_) : 0; }

int32_t TLabel::byteSize() const {
    if (!text_ || !validEncoding(encoding_)) return 0;
    // The terminator is included: abc takes 4 bytes as single-byte text and 8 as UTF-16.
    return clampToInt((lengthOf(text_, encoding_) + 1) * charSize(encoding_));
}

int32_t TLabel::bytesNeeded() const {
    if (encoding_ != wideEncoding || !text_) return 1;
    for (const char16_t* p = static_cast<const char16_t*>(text_); *p; ++p)
        if (*p > 255) return 2;
    return 1;
}

uint32_t TLabel::charAt(int32_t index) const {
    if (!text_ || index < 0 || !validEncoding(encoding_)) return 0;
    // The scan stops at the terminator or after index + 1 characters, so nothing behind the text
    // is read. In abc, index 3 passes and gives the terminator's 0, while index 5 finds length 3
    // and returns 0 here.
    if (boundedLength(text_, encoding_, static_cast<int64_t>(index) + 1) < index) return 0;
    return unitAt(text_, encoding_, index);
}

bool TLabel::charEquals(int32_t index, int32_t value) const {
    if (!text_ || index < 0 || !validEncoding(encoding_)) return false;
    if (boundedLength(text_, encoding_, static_cast<int64_t>(index) + 1) < index) return false;
    // Single-byte characters compare as signed numbers: byte 0xE9 equals -23 and not 233.
    if (encoding_ == narrowEncoding) return static_cast<signed char>(static_cast<const char*>(text_)[index]) == value;
    return static_cast<int32_t>(static_cast<const char16_t*>(text_)[index]) == value;
}

void TLabel::setChar(int32_t index, uint32_t value) {
    // Capacity 0 refuses every index, so a text whose size is not recorded, such as one just
    // adopted by adoptNarrow, is left unchanged.
    if (!text_ || index < 0 || static_cast<uint32_t>(index) >= capacity_) return;
    // Only characters of the text: the terminator stays where it is.
    if (boundedLength(text_, encoding_, static_cast<int64_t>(index) + 1) <= index) return;
    // In single-byte text 253 is the last value stored as it is; from 254 on '?' is written, and
    // in UTF-16 from 65534 on. The value 0 is stored too and ends the text at that index.
    if (encoding_ == narrowEncoding)
        static_cast<char*>(text_)[index] = value >= 254 ? '?' : static_cast<char>(value);
    else if (encoding_ == wideEncoding)
        static_cast<char16_t*>(text_)[index] = value >= 65534 ? u'?' : static_cast<char16_t>(value);
}

TLabel& TLabel::toUpper() {
    // A viewed text is copied first so that its owner's characters do not change. If the copy
    // fails the label is still a view, and the test below returns without altering anything.
    setOwned(true);
    if (!text_ || !owned_ || !validEncoding(encoding_)) return *this;
    int64_t n = lengthOf(text_, encoding_);
    // The text and its terminator surely fit the buffer, so an unrecorded size can be set to n + 1
    // now; setChar accepts indexes from then on.
    if (capacity_ == 0) capacity_ = static_cast<uint32_t>(n + 1);
    if (encoding_ == narrowEncoding) {
        char* p = static_cast<char*>(text_);
        for (int64_t i = 0; i < n; ++i)
            if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 'a' + 'A');
    } else {
        char16_t* p = static_cast<char16_t*>(text_);
        for (int64_t i = 0; i < n; ++i)
            if (p[i] >= u'a' && p[i] <= u'z') p[i] = static_cast<char16_t>(p[i] - u'a' + u'A');
    }
    return *this;
}

// pos is the start on entry and the end of the number on return. A null or negative start means 0.
// Without a text pos becomes -1; with a start behind the end of the text the result is 0 and pos
// keeps its value.
double TLabel::toDouble(int32_t* pos) const {
    if (!text_ || !validEncoding(encoding_)) {
        if (pos) *pos = -1;
        return 0;
    }
    int64_t start = pos ? std::max(*pos, 0) : 0;
    if (boundedLength(text_, encoding_, start) < start) return 0;
    double value = 0;
    int64_t used = 0;
    // Read as the library writes numbers, whatever the process locale.
    auto parse = [&](const char* s) -> int64_t { return TOVbase::NumberText::parseReal(s, value); };
    if (encoding_ == narrowEncoding)
        used = parse(static_cast<const char*>(text_) + start);
    else
        used = withAsciiPrefix(static_cast<const char16_t*>(text_) + start, parse);
    // With a start of 2 and 4 characters consumed, pos becomes 6. When nothing was consumed pos
    // equals the start, which tells a missing number from a real 0.
    if (pos) *pos = clampToInt(start + used);
    return value;
}

int32_t TLabel::toLong(int32_t base, int32_t* pos) const {
    if (!text_ || !validEncoding(encoding_)) {
        if (pos) *pos = -1;
        return 0;
    }
    // Base 0 is passed on to the parser. Bases such as 1 or 37 give 0 and leave pos alone, as does
    // a start behind the text.
    if (base != 0 && (base < 2 || base > 36)) return 0;
    int64_t start = pos ? std::max(*pos, 0) : 0;
    if (boundedLength(text_, encoding_, start) < start) return 0;
    int64_t value = 0;
    auto parse = [&](const char* s) -> int64_t { return TOVbase::NumberText::parseInteger(s, base, value); };
    int64_t used = encoding_ == narrowEncoding ? parse(static_cast<const char*>(text_) + start)
                                               : withAsciiPrefix(static_cast<const char16_t*>(text_) + start, parse);
    if (pos) *pos = clampToInt(start + used);
    // The number is parsed in 64 bits and then pinned: 3000000000 comes back as 2147483647, with
    // pos still behind the whole number.
    return clampToInt(value);
}

void TLabel::setTime(int32_t seconds, int32_t encoding) {
    if (!validEncoding(encoding)) return;
    const int64_t room = 128;
    void* buffer = allocChars(room, encoding);
    if (!buffer) return;
    // The library's own calendar and month names: no runtime refuses times
    // before 1970, and no locale renames the months.
    const TOVbase::Time::Calendar c = TOVbase::Time::toCalendar(seconds);
    char text[room] = {};
    // The calendar counts days of the month from 0, hence the 1 added. The text is put together in
    // single bytes and widened afterwards, so both encodings share one format.
    const int32_t written = formatPrintf(text, static_cast<int32_t>(room), "%02d %s %04d %02d:%02d:%02d", c.day + 1,
                                         TOVbase::Time::monthNames[c.month], c.year, c.hour, c.minute, c.second);
    // The returned count includes the terminator, which is taken off here; a result of 0 or less
    // leaves an empty text.
    const int64_t n = written > 0 ? written - 1 : 0;
    copyConverted(buffer, encoding, text, narrowEncoding, static_cast<int64_t>(n));
    terminateAt(buffer, encoding, static_cast<int64_t>(n));
    attach(encoding, buffer, room, true);
}

void TLabel::printfParts(const void** text, int32_t* sizeCode) const {
    if (text) *text = text_;
    if (sizeCode) *sizeCode = encoding_ == wideEncoding ? 1 : -1;
}

// ---------------------------------------------------------------- ownership

void TLabel::attach(int32_t encoding, void* text, uint32_t capacity, bool owned) {
    if (text != text_) free();
    text_ = text;
    capacity_ = text ? capacity : 0;
    encoding_ = static_cast<uint8_t>(encoding);
    owned_ = owned ? 1 : 0;
}

TLabel& TLabel::clear() {
    free();
    return *this;
}

// Drops the pointer without releasing it, so whoever took the buffer must do that. Ownership flag
// and encoding stay as they are.
void TLabel::forget() {
    text_ = nullptr;
    capacity_ = 0;
}

bool TLabel::inOwnBuffer(const void* pointer) const {
    if (!text_ || !pointer || !validEncoding(encoding_)) return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    uintptr_t start = reinterpret_cast<uintptr_t>(text_);
    // An unrecorded capacity is replaced by the measured text and its terminator, the part certain
    // to belong to the buffer. The answer does not depend on ownership, so callers for whom that
    // matters test owned_ or the capacity as well.
    int64_t chars = capacity_ ? static_cast<int64_t>(capacity_) : lengthOf(text_, encoding_) + 1;
    return p >= start && p < start + static_cast<uintptr_t>(chars * charSize(encoding_));
}

// A view of a text inside this label's own buffer cannot be had by
// borrowing: freeing the buffer first would leave the view dangling, and
// keeping it would leave it without an owner. The label keeps its buffer
// when the view would start at its first character and otherwise becomes an
// owned copy of the viewed text.
void TLabel::becomeView(int32_t encoding, const void* text, uint32_t capacity) {
    if (owned_ && inOwnBuffer(text)) {
        if (text == text_ && encoding == encoding_) return;
        if (encoding == narrowEncoding)
            setNarrow(static_cast<const char*>(text));
        else if (encoding == wideEncoding)
            setWide(static_cast<const char16_t*>(text));
        return;
    }
    // The viewed text must outlive the view. With the flag clear, free will not release it and
    // place will not write into it, since an unowned buffer counts there as capacity 0.
    attach(encoding, const_cast<void*>(text), capacity, false);
}

TLabel& TLabel::refer(const char* text) {
    becomeView(narrowEncoding, text, 0);
    return *this;
}
TLabel& TLabel::refer(const char16_t* text) {
    becomeView(wideEncoding, text, 0);
    return *this;
}
TLabel& TLabel::refer(const TOVapi::TString& source) {
    if (&source != this) becomeView(source.encoding(), source.data(), 0);
    return *this;
}
TLabel& TLabel::refer(const TLabel& source) {
    if (&source != this) becomeView(source.encoding_, source.text_, source.capacity_);
    return *this;
}
TLabel& TLabel::refer(StringRef source) {
    becomeView(source.encoding, source.text, 0);
    return *this;
}

TLabel& TLabel::view(TLabelArg source, int32_t offset) {
    if (!source.text_) {
        free();
        encoding_ = source.encoding_;
        return *this;
    }
    // The offset is cut to the text: for abc, 10 becomes 3 and the view is the empty tail at the
    // terminator. Negative offsets start at 0.
    int64_t from = offset > 0 ? boundedLength(source.text_, source.encoding_, offset) : 0;
    becomeView(source.encoding_, advanceChars(source.text_, source.encoding_, from), 0);
    return *this;
}

void TLabel::adopt(TLabelPtrArg carrier, int32_t capacity) {
    if (!carrier.owned_) {
        // A carrier that does not own its text has nothing to hand over.
        setLabel(carrier);
        return;
    }
    // -1 takes over the capacity the carrier knows. Other negative values become 0, meaning that
    // the size is not recorded.
    uint32_t kept = capacity == -1 ? carrier.capacity_ : static_cast<uint32_t>(std::max(capacity, 0));
    attach(carrier.encoding_, carrier.text_, kept, true);
    // The carrier is destroyed when this call ends and would otherwise release the buffer the
    // label has just received.
    carrier.text_ = nullptr;
    carrier.capacity_ = 0;
}

// The source ends up without a text, so afterwards only one label points at the buffer. A view
// cannot be taken, because its buffer is not the source's to give; it is copied and the source
// keeps it.
void TLabel::takeFrom(TLabel& source) {
    if (&source == this) return;
    if (source.owned_ && source.text_) {
        void* text = source.text_;
        uint32_t capacity = source.capacity_;
        int32_t encoding = source.encoding_;
        source.text_ = nullptr;
        source.capacity_ = 0;
        attach(encoding, text, capacity, true);
    } else {
        setLabel(source);
    }
}

void TLabel::takeFrom(TOVapi::TString* source) { assignFromString(source); }

// ---------------------------------------------------------------- assignment

// A null text empties the label through free, which keeps the encoding: a
// later assignment that keeps it must not convert into a single-byte text.
int32_t TLabel::setNarrow(const char* text) {
    if (!text) {
        free();
        return 0;
    }
    return place(narrowEncoding, 0, false, narrowEncoding, text, 0, -1, false, nullptr);
}

int32_t TLabel::setWide(const char16_t* text) {
    if (!text) {
        free();
        return 0;
    }
    return place(wideEncoding, 0, false, wideEncoding, text, 0, -1, false, nullptr);
}

// This and the other set functions take over the source's encoding along with its text, even when
// that text is null. An unknown encoding returns -1 and leaves the label as it was.
int32_t TLabel::setString(const TOVapi::TString& source) {
    int32_t encoding = source.encoding();
    if (!validEncoding(encoding)) return -1;
    const void* text = source.data();
    if (!text) {
        free();
        encoding_ = static_cast<uint8_t>(encoding);
        return 0;
    }
    return place(encoding, 0, false, encoding, text, 0, -1, false, nullptr);
}

int32_t TLabel::setLabel(const TLabel& source) {
    if (!validEncoding(source.encoding_)) return -1;
    if (!source.text_) {
        free();
        encoding_ = source.encoding_;
        return 0;
    }
    return place(source.encoding_, 0, false, source.encoding_, source.text_, 0, -1, false, nullptr);
}

int32_t TLabel::setRef(StringRef source) {
    if (source.encoding == narrowEncoding) return setNarrow(static_cast<const char*>(source.text));
    if (source.encoding == wideEncoding) return setWide(static_cast<const char16_t*>(source.text));
    return -1;
}

// Keeps this label's encoding and converts the source into it, so in a single-byte label a UTF-16
// unit above 255 is stored as '?'.
int32_t TLabel::assign(TLabelArg source) {
    return place(encoding_, 0, false, source.encoding_, source.text_, 0, -1, false, nullptr);
}

int32_t TLabel::assignFormatV(TLabelArg format, va_list args) {
    va_list list;
    // The copy leaves the caller's list unread. It also gives a true va_list whose address can be
    // passed on: on targets where the type is an array, the parameter itself has become a pointer.
    va_copy(list, args);
    int32_t result = place(encoding_, 0, false, format.encoding_, format.text_, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::format(const char* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = place(encoding_, 0, false, narrowEncoding, format, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::format(const char16_t* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = place(encoding_, 0, false, wideEncoding, format, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::writeAt(int32_t* pos, TLabelArg source) {
    return formatInto(encoding_, pos, source.encoding_, source.text_, 0, -1, false, nullptr);
}

int32_t TLabel::writeFormatAtV(int32_t* pos, TLabelArg format, va_list args) {
    va_list list;
    va_copy(list, args);
    int32_t result = formatInto(encoding_, pos, format.encoding_, format.text_, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::writeFormatAt(int32_t* pos, const char* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = formatInto(encoding_, pos, narrowEncoding, format, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::writeFormatAt(int32_t* pos, const char16_t* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = formatInto(encoding_, pos, wideEncoding, format, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::assignRange(TLabelArg source, int32_t start, int32_t end) {
    return place(encoding_, 0, false, source.encoding_, source.text_, start, end, false, nullptr);
}

int32_t TLabel::writeRangeAt(int32_t* pos, TLabelArg source, int32_t start, int32_t end) {
    return formatInto(encoding_, pos, source.encoding_, source.text_, start, end, false, nullptr);
}

int32_t TLabel::append(TLabelArg source) {
    return place(encoding_, 0, true, source.encoding_, source.text_, 0, -1, false, nullptr);
}

int32_t TLabel::appendFormatV(TLabelArg format, va_list args) {
    va_list list;
    va_copy(list, args);
    int32_t result = place(encoding_, 0, true, format.encoding_, format.text_, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::appendFormat(const char* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = place(encoding_, 0, true, narrowEncoding, format, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::appendFormat(const char16_t* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = place(encoding_, 0, true, wideEncoding, format, 0, -1, true, &list);
    va_end(list);
    return result;
}

int32_t TLabel::prepend(TLabelArg source) { return prependConverted(source.encoding_, source.text_); }

int32_t TLabel::prependFormatV(TLabelArg format, va_list args) {
    if (!validEncoding(encoding_)) return -1;
    // The arguments are formatted into a label of their own first. They may point into this
    // label's text, which must not move before they are read, and a failed format then leaves the
    // text unchanged.
    TLabel formatted(encoding_, nullptr, 0, true);
    if (formatted.assignFormatV(format, args) < 0) return -1;
    return prependConverted(formatted.encoding_, formatted.text_);
}

int32_t TLabel::prependFormat(const char* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = prependFormatV(TLabelArg(format), list);
    va_end(list);
    return result;
}

int32_t TLabel::prependFormat(const char16_t* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = prependFormatV(TLabelArg(format), list);
    va_end(list);
    return result;
}

// The argument converted to this label's encoding, followed by the label's
// own text: in place when the buffer holds both and the argument lies
// outside it, else in a new buffer sized by the growth rule.
int32_t TLabel::prependConverted(int32_t sourceEncoding, const void* source) {
    if (!validEncoding(encoding_)) return -1;
    if (!source) {
        source = emptyNarrow;
        sourceEncoding = narrowEncoding;
    }
    if (!validEncoding(sourceEncoding)) return -1;
    int64_t added = lengthOf(source, sourceEncoding);
    int64_t own = text_ ? lengthOf(text_, encoding_) : 0;
    int64_t total = added + own;
    if (total + 1 > INT32_MAX) return -1;
    // A view counts as capacity 0 and so always gets a new buffer. An owned buffer of unrecorded
    // size is taken as just large enough for its text.
    int64_t capacity = (owned_ && text_) ? (capacity_ ? capacity_ : own + 1) : 0;
    if (total + 1 <= capacity && !inOwnBuffer(source)) {
        // The own text moves up before the new characters go in front of it; the ranges can
        // overlap. With hello (5) and 3 characters added, 6 units including the terminator move to
        // index 3, so the result of 8 is already terminated. A capacity of 9 is enough for this.
        std::memmove(static_cast<char*>(text_) + added * charSize(encoding_), text_,
                     static_cast<std::size_t>(own + 1) * charSize(encoding_));
        copyConverted(text_, encoding_, source, sourceEncoding, added);
        capacity_ = static_cast<uint32_t>(capacity);
        return clampToInt(total);
    }
    // Doubling keeps repeated prepends from allocating each time: with capacity 8 and a total of
    // 11, the need is 12 and the new buffer holds 16.
    int64_t size = std::max({total + 1, std::min<int64_t>(2 * capacity, INT32_MAX), text_ ? own + 1 : 0, int64_t{1}});
    void* buffer = allocChars(size, encoding_);
    if (!buffer) return -1;
    copyConverted(buffer, encoding_, source, sourceEncoding, added);
    if (own > 0)
        std::memcpy(static_cast<char*>(buffer) + added * charSize(encoding_), text_, own * charSize(encoding_));
    terminateAt(buffer, encoding_, total);
    // The old buffer is released only now, because the own text, and perhaps the source, were read
    // from it above.
    attach(encoding_, buffer, static_cast<uint32_t>(size), true);
    return clampToInt(total);
}

int32_t TLabel::formatInto(int32_t targetEncoding, int32_t* pos, int32_t sourceEncoding, const void* source,
                           int32_t start, int32_t end, bool interpret, va_list* args) {
    // Writing replaces the text from the position on, and whatever followed is cut off. On success
    // pos moves to the new end, so calls can be chained: from 3, writing two characters gives 5.
    // On failure pos is untouched.
    int64_t position = pos ? std::max(*pos, 0) : 0;
    int32_t result = place(targetEncoding, position, false, sourceEncoding, source, start, end, interpret, args);
    if (result >= 0 && pos) *pos = result;
    return result;
}

// Writes the source from position on (or at the end of the text). Nothing
// in the label changes until the result is known to fit or its new buffer
// has been had. A result is written straight into the label's buffer only
// when that buffer holds it and neither the source nor a string argument of
// a format lies inside it; otherwise it is built apart (in a scratch buffer
// for short formatted results, or in the grown buffer) and the old buffer is
// released last.
int32_t TLabel::place(int32_t targetEncoding, int64_t position, bool atEnd, int32_t sourceEncoding, const void* source,
                      int32_t start, int32_t end, bool interpret, va_list* args) {
    if (!validEncoding(targetEncoding)) return -1;
    if (!source) {
        source = emptyNarrow;
        sourceEncoding = narrowEncoding;
    }
    if (!validEncoding(sourceEncoding)) return -1;
    Placement at;
    at.encoding = targetEncoding;
    at.hasOldText = text_ && validEncoding(encoding_);
    at.oldLength = at.hasOldText ? lengthOf(text_, encoding_) : 0;
    at.position = atEnd ? at.oldLength : position;
    // Only an owned buffer of the target encoding is written in place.
    at.capacity = 0;
    // When the size was not recorded, the text and its terminator are what can be counted on: abc
    // gives 4. For a view or another encoding the capacity stays 0, which forces a new buffer
    // below.
    if (owned_ && text_ && encoding_ == targetEncoding) at.capacity = capacity_ ? capacity_ : at.oldLength + 1;

    int64_t count = end < 0 ? -1 : end;
    if (start > 0) {
        // A start behind the text is not an error but an empty source: start 5 in abc finds only 3
        // characters.
        if (boundedLength(source, sourceEncoding, start) < start) {
            source = emptyNarrow;
            sourceEncoding = narrowEncoding;
            count = -1;
        } else {
            source = advanceChars(source, sourceEncoding, start);
            // end is an exclusive index in the source, so start 2 and end 5 give 3 characters. An
            // end before the start means up to the terminator, as a negative end does.
            count = (end < 0 || end < start) ? -1 : end - start;
        }
    }
    if (interpret) return placeFormat(at, sourceEncoding, source, count, args);

    const int64_t need = count < 0 ? lengthOf(source, sourceEncoding) : boundedLength(source, sourceEncoding, count);
    // The sum is made in 64 bits and tested before anything is written, since both the capacity
    // and the returned length are 32-bit.
    if (at.position + need + 1 > INT32_MAX) return -1;
    void* dest;
    if (at.position + need + 1 <= at.capacity && !inOwnBuffer(source)) {
        dest = openInPlace(at);
    } else {
        dest = openGrown(at, need);
        if (!dest) return -1;
    }
    copyConverted(dest, targetEncoding, source, sourceEncoding, need);
    terminateAt(dest, targetEncoding, need);
    return closePlacement(at, need);
}

int32_t TLabel::placeFormat(Placement& at, int32_t sourceEncoding, const void* source, int64_t count, va_list* args) {
    const int size = charSize(at.encoding);
    alignas(char16_t) char scratch[256 * sizeof(char16_t)];
    const int32_t scratchRoom = 256;
    // Starts true when the format itself lies in the label's buffer. The two guards mark the range
    // of that buffer, so that the engine can also report string arguments lying in it.
    bool aliased = at.capacity > 0 && inOwnBuffer(source);
    const void* guardStart = at.capacity > 0 ? text_ : nullptr;
    const void* guardEnd = at.capacity > 0 ? static_cast<const char*>(text_) + at.capacity * size : nullptr;
    va_list list;
    if (args) va_copy(list, *args);
    // A positive result is the size written to scratch, terminator included; a negative one is the
    // size needed when scratch is too small. So 12 gives a need of 11, and -300 gives 299 and a
    // second pass. INT32_MIN is a failure.
    int32_t r = formatEngine(at.encoding, scratch, scratchRoom, sourceEncoding, source, clampToInt(count), true,
                             args ? &list : nullptr, guardStart, guardEnd, &aliased);
    if (args) va_end(list);
    if (r == INT32_MIN) return -1;
    const bool inScratch = r > 0;
    const int64_t need = (r > 0 ? r : -static_cast<int64_t>(r)) - 1;
    if (at.position + need + 1 > INT32_MAX) return -1;
    void* dest;
    int64_t room;
    // A result already in scratch may overwrite the buffer even if its arguments came from there,
    // since they have all been read. A second pass would still be reading them and so needs a
    // buffer apart.
    if (at.position + need + 1 <= at.capacity && (!aliased || inScratch)) {
        dest = openInPlace(at);
        room = at.capacity - at.position;
    } else {
        dest = openGrown(at, need);
        if (!dest) return -1;
        room = at.grown - at.position;
    }
    if (inScratch) {
        std::memcpy(dest, scratch, static_cast<std::size_t>(need + 1) * size);
    } else {
        // The first pass used up its copy of the arguments, so the second needs a fresh one;
        // reading on in a consumed list is undefined.
        if (args) va_copy(list, *args);
        // No guards are passed because the place of writing is settled. If arguments lie in the
        // old buffer they are still readable, as openGrown does not release it.
        formatEngine(at.encoding, dest, clampToInt(room), sourceEncoding, source, clampToInt(count), true,
                     args ? &list : nullptr, nullptr, nullptr, nullptr);
        if (args) va_end(list);
    }
    return closePlacement(at, need);
}

// Where an in-place result goes; the characters between the old terminator
// and the position become zeros.
void* TLabel::openInPlace(Placement& at) {
    // With the old text ab and position 5, units 2 to 4 are cleared. A scan for the terminator
    // therefore still stops at 2, although the result starts at 5.
    zeroChars(text_, at.encoding, at.oldLength, at.position);
    // A null buffer tells closePlacement that the label's own buffer was used and nothing is to be
    // attached.
    at.buffer = nullptr;
    return static_cast<char*>(text_) + at.position * charSize(at.encoding);
}

// A buffer grown by the rule, holding the text ahead of the position
// converted to the target encoding (zeros where the old text ends before
// it); null when it cannot be had.
void* TLabel::openGrown(Placement& at, int64_t need) {
    // Position 6 and a need of 4 ask for 11 characters; with capacity 8 the doubled 16 wins. A
    // view has capacity 0 here, so its new buffer follows the text alone.
    at.grown = std::max({at.position + need + 1, std::min<int64_t>(2 * at.capacity, INT32_MAX),
                         at.hasOldText ? at.oldLength + 1 : 0, int64_t{1}});
    at.buffer = allocChars(at.grown, at.encoding);
    if (!at.buffer) return nullptr;
    if (at.position > 0) {
        int64_t kept = 0;
        if (at.hasOldText) {
            if (encoding_ == wideEncoding && at.encoding == narrowEncoding) {
                escapeNarrow(static_cast<const char16_t*>(text_), at.oldLength, static_cast<char*>(at.buffer),
                             at.position + 1);
                kept = std::min(escapedNeed(static_cast<const char16_t*>(text_), at.oldLength) - 1, at.position);
            } else {
                kept = std::min(at.oldLength, at.position);
                copyConverted(at.buffer, at.encoding, text_, encoding_, kept);
            }
        }
        zeroChars(at.buffer, at.encoding, kept, at.position);
    }
    return static_cast<char*>(at.buffer) + at.position * charSize(at.encoding);
}

int32_t TLabel::closePlacement(const Placement& at, int64_t need) {
    // The old buffer goes only after the result is complete, since source and arguments may have
    // been read from it. In the other branch a size that was not recorded becomes known. The
    // returned value is the index of the new terminator, not the number of characters written.
    if (at.buffer)
        attach(at.encoding, at.buffer, static_cast<uint32_t>(at.grown), true);
    else
        capacity_ = static_cast<uint32_t>(at.capacity);
    return clampToInt(at.position + need);
}

// ---------------------------------------------------------------- reservation

bool TLabel::reserveNarrow(int32_t capacity, bool keepText) {
    // No capacity means no buffer: the label is emptied, keepText or not, but still switches to
    // this encoding and reports success.
    if (capacity <= 0) {
        free();
        encoding_ = narrowEncoding;
        return true;
    }
    char* buffer = static_cast<char*>(allocChars(capacity, narrowEncoding));
    if (!buffer) return false;
    // The buffer must hold a valid empty text even when nothing is kept. A new buffer is made even
    // if the present one is larger, so this can also shrink; the old one stays in place until
    // attach, so a failed allocation loses nothing.
    buffer[0] = 0;
    if (keepText && text_ && validEncoding(encoding_))
        formatEngine(narrowEncoding, buffer, capacity, encoding_, text_, -1, false, nullptr, nullptr, nullptr, nullptr);
    attach(narrowEncoding, buffer, static_cast<uint32_t>(capacity), true);
    return true;
}

bool TLabel::reserveWide(int32_t capacity, bool keepText) {
    if (capacity <= 0) {
        free();
        encoding_ = wideEncoding;
        return true;
    }
    char16_t* buffer = static_cast<char16_t*>(allocChars(capacity, wideEncoding));
    if (!buffer) return false;
    buffer[0] = 0;
    if (keepText && text_ && validEncoding(encoding_))
        formatEngine(wideEncoding, buffer, capacity, encoding_, text_, -1, false, nullptr, nullptr, nullptr, nullptr);
    attach(wideEncoding, buffer, static_cast<uint32_t>(capacity), true);
    return true;
}

// Writes at *pos in a buffer of capacity characters, counted from dest. With no room left dest is
// not touched, and the call only measures.
bool TLabel::exportNarrow(char* dest, int32_t capacity, int32_t* pos) const {
    int64_t at = pos ? std::max(*pos, 0) : 0;
    int64_t room = std::max<int64_t>(capacity - at, 0);
    char* where = room > 0 ? dest + at : nullptr;
    const void* text = (text_ && validEncoding(encoding_)) ? text_ : emptyNarrow;
    int32_t encoding = (text_ && validEncoding(encoding_)) ? encoding_ : narrowEncoding;
    int64_t n = lengthOf(text, encoding);
    int64_t need;
    if (encoding == wideEncoding) {
        need = escapeNarrow(static_cast<const char16_t*>(text), n, where, room);
    } else {
        need = n + 1;
        if (room > 0) {
            int64_t k = std::min(n, room - 1);
            std::memcpy(where, text, static_cast<std::size_t>(k));
            where[k] = 0;
        }
    }
    // pos moves by the full length even when the text was cut. With capacity 4 and abcdef from 0,
    // abc is written, pos becomes 6 and the result is false; a retry needs capacity 7.
    if (pos) *pos = clampToInt(at + need - 1);
    return need <= room;
}

bool TLabel::exportWide(char16_t* dest, int32_t capacity, int32_t* pos) const {
    int64_t at = pos ? std::max(*pos, 0) : 0;
    int64_t room = std::max<int64_t>(capacity - at, 0);
    char16_t* where = room > 0 ? dest + at : nullptr;
    const void* text = (text_ && validEncoding(encoding_)) ? text_ : emptyWide;
    int32_t encoding = (text_ && validEncoding(encoding_)) ? encoding_ : wideEncoding;
    int64_t n = lengthOf(text, encoding);
    if (room > 0) {
        int64_t k = std::min(n, room - 1);
        copyConverted(where, wideEncoding, text, encoding, k);
        where[k] = 0;
    }
    // Each character gives one unit in UTF-16, so no escapes are counted and the length alone
    // moves pos.
    if (pos) *pos = clampToInt(at + n);
    return n + 1 <= room;
}

// ---------------------------------------------------------------- character helpers

char* TLabel::duplicateNarrow(const char* text, int32_t* capacity) {
    if (!text) text = emptyNarrow;
    int64_t size = 0;
    char* buffer =
        static_cast<char*>(newConverted(text, narrowEncoding, narrowEncoding, capacity ? *capacity : 0, &size));
    if (buffer && capacity) *capacity = std::max<int32_t>(*capacity, clampToInt(lengthOf(text) + 1));
    return buffer;
}

char16_t* TLabel::duplicateWide(const char16_t* text, int32_t* capacity) {
    if (!text) text = emptyWide;
    int64_t size = 0;
    char16_t* buffer =
        static_cast<char16_t*>(newConverted(text, wideEncoding, wideEncoding, capacity ? *capacity : 0, &size));
    if (buffer && capacity) *capacity = std::max<int32_t>(*capacity, clampToInt(lengthOf(text) + 1));
    return buffer;
}

int32_t TLabel::copyChars(char* dest, int32_t capacity, const char* source) {
    if (capacity <= 0 || !dest) return 0;
    // At most capacity characters are looked at, so a longer source is not scanned to its end.
    int64_t n = boundedLength(source, narrowEncoding, capacity);
    if (n >= capacity) {
        std::memcpy(dest, source, static_cast<std::size_t>(capacity - 1));
        dest[capacity - 1] = 0;
        // A cut text and an exact fit return the same number: both abc and abcdef give 4 for
        // capacity 4. The result therefore does not show whether something was lost.
        return capacity;
    }
    if (n > 0) std::memcpy(dest, source, static_cast<std::size_t>(n));
    dest[n] = 0;
    return clampToInt(n + 1);
}

int32_t TLabel::copyWideChars(char16_t* dest, int32_t capacity, const char16_t* source) {
    if (capacity <= 0 || !dest) return 0;
    int64_t n = boundedLength(source, wideEncoding, capacity);
    if (n >= capacity) {
        std::memcpy(dest, source, static_cast<std::size_t>(capacity - 1) * 2);
        dest[capacity - 1] = 0;
        return capacity;
    }
    if (n > 0) std::memcpy(dest, source, static_cast<std::size_t>(n) * 2);
    dest[n] = 0;
    return clampToInt(n + 1);
}

// needed receives the whole size even when the text is cut, so a call with capacity 0 measures:
// abc gives 4 and false. True means that text and terminator both fitted.
bool TLabel::widenChars(const char* source, char16_t* dest, int32_t capacity, int32_t* needed) {
    if (!source) source = emptyNarrow;
    int64_t need = widen(source, lengthOf(source), capacity > 0 ? dest : nullptr, std::max(capacity, 0));
    if (needed) *needed = clampToInt(need);
    return need <= capacity;
}

// The cut can fall inside an escape: U+20AC with capacity 4 leaves \x2 and a terminator, while
// needed says 8.
bool TLabel::narrowChars(const char16_t* source, char* dest, int32_t capacity, int32_t* needed) {
    if (!source) source = emptyWide;
    int64_t need = escapeNarrow(source, lengthOf(source), capacity > 0 ? dest : nullptr, std::max(capacity, 0));
    if (needed) *needed = clampToInt(need);
    return need <= capacity;
}

int32_t TLabel::widenCharsInto(char16_t* dest, int32_t capacity, const char* source) {
    int32_t needed = 0;
    widenChars(source, dest, capacity, &needed);
    // The count of characters really written, terminator included: a need of 7 with capacity 4
    // gives 4, and a negative capacity gives 0.
    return std::min(needed, std::max(capacity, 0));
}

int32_t TLabel::narrowCharsInto(char* dest, int32_t capacity, const char16_t* source) {
    int32_t needed = 0;
    narrowChars(source, dest, capacity, &needed);
    return std::min(needed, std::max(capacity, 0));
}

char16_t* TLabel::newWideChars(const char* source, int32_t* capacity) {
    if (!source) source = emptyNarrow;
    int64_t size = 0;
    char16_t* buffer =
        static_cast<char16_t*>(newConverted(source, narrowEncoding, wideEncoding, capacity ? *capacity : 0, &size));
    if (buffer && capacity) *capacity = clampToInt(size);
    return buffer;
}

// Escapes can make the result far longer than the source: three units of U+20AC need 22
// characters. capacity, when given, is the least size on entry and the allocated size on return.
char* TLabel::newNarrowChars(const char16_t* source, int32_t* capacity) {
    if (!source) source = emptyWide;
    int64_t size = 0;
    char* buffer =
        static_cast<char*>(newConverted(source, wideEncoding, narrowEncoding, capacity ? *capacity : 0, &size));
    if (buffer && capacity) *capacity = clampToInt(size);
    return buffer;
}

bool TLabel::convertChars(const void* source, int32_t sourceEncoding, void* dest, int32_t destEncoding,
                          int32_t capacity, int32_t* count) {
    if (!validEncoding(sourceEncoding) || !validEncoding(destEncoding)) {
        if (count) *count = 0;
        return false;
    }
    if (sourceEncoding == wideEncoding && destEncoding == narrowEncoding)
        return narrowChars(static_cast<const char16_t*>(source), static_cast<char*>(dest), capacity, count);
    if (sourceEncoding == narrowEncoding && destEncoding == wideEncoding)
        return widenChars(static_cast<const char*>(source), static_cast<char16_t*>(dest), capacity, count);
    // A null source becomes an empty text of the matching width, as lengthOf reads it in that
    // encoding. The cast gives both branches a common type, which const char* and const char16_t*
    // lack.
    if (!source) source = sourceEncoding == narrowEncoding ? static_cast<const void*>(emptyNarrow) : emptyWide;
    int64_t need = lengthOf(source, sourceEncoding) + 1;
    if (count) *count = clampToInt(need);
    if (capacity > 0) {
        // Equal encodings need no escapes, so the cut is a plain limit that leaves one place for
        // the terminator. Capacity 0 skips this block, and only the need is reported.
        int64_t k = std::min<int64_t>(need - 1, capacity - 1);
        copyConverted(dest, destEncoding, source, sourceEncoding, k);
        terminateAt(dest, destEncoding, k);
    }
    return need <= capacity;
}

int32_t TLabel::copyCharsAs(void* dest, int32_t destEncoding, int32_t capacity, const void* source,
                            int32_t sourceEncoding) {
    if (!validEncoding(sourceEncoding) || !validEncoding(destEncoding) || capacity <= 0) return 0;
    int32_t need = 0;
    convertChars(source, sourceEncoding, dest, destEncoding, capacity, &need);
    // Equals capacity both for an exact fit and for a cut text; callers that must tell them apart
    // need convertChars and its result.
    return std::min(need, capacity);
}
