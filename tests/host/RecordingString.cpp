/*
 * Holds one text in either a single-byte or a UTF-16 buffer, chosen by enc, with null kept apart
 * from empty. Assignments end in set, which clears both buffers and fills the one enc selects, so
 * a method that wants another encoding must change enc first. Work across encodings goes through
 * wideOf, where a byte becomes the code unit of the same value. Buffers given away come from
 * operator new[], and adopted ones are freed with operator delete[].
 */
#include "RecordingString.h"

#include <cstring>
#include <ostream>
#include <utility>

namespace testhost {

RecordingString::RecordingString(CallLog* shared, std::string name) : Recorder(shared, std::move(name)) {}

RecordingString* RecordingString::make(StringRef text) {
    auto* s = new RecordingString();
    // Must come before set, which would otherwise store single-byte text in the default UTF-16.
    s->enc = text.encoding;
    s->set(text);
    return s;
}

std::string RecordingString::text() const {
    if (null) return std::string();
    // Single-byte text is returned byte for byte; only UTF-16 is turned into UTF-8.
    return enc == StringRef::narrow ? narrow : utf8(wide);
}

std::u16string RecordingString::wideOf() const {
    if (enc == StringRef::wide) return wide;
    std::u16string out;
    // Going through unsigned char avoids sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (unsigned char c : narrow) out += static_cast<char16_t>(c);
    return out;
}

void RecordingString::set(StringRef text) {
    null = text.text == nullptr;
    narrow.clear();
    wide.clear();
    if (null) return;
    std::u16string source;
    if (text.encoding == StringRef::narrow)
        for (const unsigned char* c = static_cast<const unsigned char*>(text.text); *c; ++c)
            source += static_cast<char16_t>(*c);
    else
        source = text.wideText();
    if (enc == StringRef::wide) {
        wide = source;
    } else {
        // Code units above 255 become '?', so 'A' followed by 0x20AC is stored as "A?". The length
        // is kept but the character is lost for good.
        for (char16_t c : source) narrow += c > 255 ? '?' : static_cast<char>(c);
    }
}

const TOVapi::TString& RecordingString::typeName() const {
    // Made on first use and never deleted, so the returned reference stays valid.
    static RecordingString* name = make(StringRef("RecordingString"));
    return *name;
}

TOVapi::Param* RecordingString::clone() const {
    // The copy takes the text and encoding only; its recorder arguments and owned flag are the
    // defaults.
    auto* copy = new RecordingString();
    copy->null = null;
    copy->enc = enc;
    copy->narrow = narrow;
    copy->wide = wide;
    return copy;
}

// Storage is not modelled: reading reports a fixed result without touching its input, and writing
// puts out nothing.
bool RecordingString::readText(TOVapi::Creator*) { return false; }
int32_t RecordingString::read(std::istream&, int32_t, int32_t) { return -11; }
std::ostream& RecordingString::print(std::ostream& out, int32_t, int32_t) const { return out << text(); }
int32_t RecordingString::size() const { return 0; }
int32_t RecordingString::write(std::ostream&, int32_t) const { return 0; }
int32_t RecordingString::typeCode() const { return 11; }

int32_t RecordingString::compareWith(StringRef other, bool, int32_t, int32_t, int32_t) const {
    RecordingString o;
    o.set(other);
    // Both sides are compared as UTF-16 code units, so equal characters match whatever the
    // encodings. Null compares as empty, and case always counts.
    int c = wideOf().compare(o.wideOf());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void* RecordingString::release() {
    record("release");
    if (null) return nullptr;
    // The encoding survives the release, so encoding() still tells which character type the buffer
    // holds.
    return enc == StringRef::narrow ? static_cast<void*>(takeNarrow()) : static_cast<void*>(takeWide());
}

char* RecordingString::takeNarrow() {
    // The copy has to be made before the text is dropped. It works from either encoding.
    char* buffer = newNarrowCopy();
    set(StringRef());
    return buffer;
}

char16_t* RecordingString::takeWide() {
    char16_t* buffer = newWideCopy();
    set(StringRef());
    return buffer;
}

const void* RecordingString::data() const {
    if (null) return nullptr;
    return enc == StringRef::narrow ? static_cast<const void*>(narrow.c_str()) : static_cast<const void*>(wide.c_str());
}

const char* RecordingString::cstr(bool nonNull) {
    if (null) return nonNull ? "" : nullptr;
    // This converts the string itself, not a copy, so data() and encoding() change too. The
    // pointer holds until the next change or conversion.
    convert(StringRef::narrow);
    return narrow.c_str();
}

const char16_t* RecordingString::wstr(bool nonNull) {
    if (null) return nonNull ? u"" : nullptr;
    convert(StringRef::wide);
    return wide.c_str();
}

// Unlike cstr, the buffer getters never convert: they give null when the text is in the other
// encoding.
char* RecordingString::narrowBuffer() { return enc == StringRef::narrow && !null ? narrow.data() : nullptr; }
char16_t* RecordingString::wideBuffer() { return enc == StringRef::wide && !null ? wide.data() : nullptr; }

// Copies come from the allocation hooks, as every buffer that crosses the interface.
char* RecordingString::newNarrowCopy() const {
    if (null) return nullptr;
    std::u16string w = wideOf();
    char* buffer = static_cast<char*>(::operator new[](w.size() + 1));
    for (std::size_t i = 0; i < w.size(); ++i) buffer[i] = w[i] > 255 ? '?' : static_cast<char>(w[i]);
    buffer[w.size()] = 0;
    return buffer;
}

char16_t* RecordingString::newWideCopy() const {
    if (null) return nullptr;
    std::u16string w = wideOf();
    // Room for the terminator is counted in code units: "ab" needs 3 of them, 6 bytes.
    auto* buffer = static_cast<char16_t*>(::operator new[]((w.size() + 1) * sizeof(char16_t)));
    std::memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(char16_t));
    return buffer;
}

int32_t RecordingString::length() const {
    // Null gives 0, since set clears both buffers. In UTF-16 a surrogate pair counts as 2.
    return static_cast<int32_t>(enc == StringRef::narrow ? narrow.size() : wide.size());
}
bool RecordingString::isOwned() const { return owned; }
void RecordingString::setOwned(bool o) { owned = o; }

void RecordingString::assignRef(StringRef text) {
    record("assignRef", text);
    // A reference with any other encoding is logged but leaves the text unchanged.
    if (text.encoding == StringRef::narrow || text.encoding == StringRef::wide) set(text);
}

void RecordingString::assignFromString(TOVapi::TString* source) {
    record("assignFromString", source ? refOf(*source) : StringRef());
    if (!source) return;
    enc = source->encoding();
    set(refOf(*source));
}

void RecordingString::viewString(const TOVapi::TString* source) {
    record("viewString", source ? refOf(*source) : StringRef());
    // A null source leaves text and encoding as they were. Otherwise the text is copied, so later
    // changes to the source do not show here.
    if (!source) return;
    enc = source->encoding();
    set(refOf(*source));
}

void RecordingString::assignNarrow(const char* text) {
    record("assignNarrow", text ? StringRef(text) : StringRef());
    set(StringRef(text));
}

void RecordingString::adoptNarrow(char* buffer) {
    record("adoptNarrow", buffer ? StringRef(buffer) : StringRef());
    // The buffer is copied and then freed, so it must come from operator new[] and the caller must
    // not use it afterwards.
    enc = StringRef::narrow;
    set(StringRef(buffer));
    ::operator delete[](buffer);
}

void RecordingString::assignWide(const char16_t* text) {
    record("assignWide", text ? StringRef(text) : StringRef());
    set(StringRef(text));
}

void RecordingString::adoptWide(char16_t* buffer) {
    record("adoptWide", buffer ? StringRef(buffer) : StringRef());
    enc = StringRef::wide;
    set(StringRef(buffer));
    ::operator delete[](buffer);
}

void RecordingString::convert(int32_t encoding) {
    if (encoding != StringRef::narrow && encoding != StringRef::wide) return;
    if (encoding == enc) return;
    // A separate copy is needed because set clears both buffers before it reads its argument.
    std::u16string w = wideOf();
    enc = encoding;
    set(null ? StringRef() : StringRef(w.c_str()));
}

int32_t RecordingString::encoding() const { return enc; }

}  // namespace testhost
