// The stored and text forms of a label: the binary form at an absolute
// stream offset, the quoted literal, the raw insertion of any host string and
// the word extraction.
#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <istream>
#include <locale>
#include <ostream>

#include "Memory.h"
#include "ParamIO.h"
#include "TLabel.h"
#include "TextUnits.h"

using TOVbase::endOfStream;
using TOVbase::malformedForm;
using TOVbase::readFailed;
using TOVbase::stringTooLong;
using TOVbase::writeFailed;

namespace {

using TOVbase::TextUnits::noFile;
using TOVbase::TextUnits::unitAt;
const char hexDigits[] = "0123456789abcdef";

// The wide form marker and the width the writer uses.
constexpr uint8_t wideMarker = 0xFF;
// Two bytes hold any UTF-16 unit, while the reader accepts widths from 1 to 8.
constexpr uint8_t writtenWidth = 2;
// A character from this value on is written in the wide form: the reader
// turns single-byte characters of 254 and above into '?', and a first byte
// of 0xFF would be taken for the wide marker.
constexpr uint32_t firstWideOnly = 0xFE;

// One character at or above the limit turns the whole text wide. With n == 0 the text is not
// touched, so callers may pass a null pointer along with a zero length.
bool needsWideForm(const void* text, int32_t encoding, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (unitAt(text, encoding, i) >= firstWideOnly) return true;
    return false;
}

// Bytes gathered for one writeBytes call at a time.
class ChunkWriter {
public:
    ChunkWriter(std::ostream& out, int64_t offset) : out_(out), at_(offset) {}
    // Returns 0 while the byte is merely buffered, so a write error shows up only on the byte that
    // fills the buffer or in the closing flush.
    int32_t put(uint8_t byte) {
        buffer_[used_++] = byte;
        return used_ == sizeof buffer_ ? flush() : 0;
    }
    // There is no flushing destructor: whoever uses the writer must call this at the end and check
    // its result, or the last partial chunk is lost.
    int32_t flush() {
        if (used_ == 0) return 0;
        int32_t r = TOVbase::writeBytes(out_, static_cast<int32_t>(at_), buffer_, used_);
        at_ += used_;
        used_ = 0;
        return r < 0 ? r : 0;
    }

private:
    std::ostream& out_;
    int64_t at_;
    uint8_t buffer_[4096];
    int32_t used_ = 0;
};

// True when a stream that knows its end holds fewer than count bytes from
// position on: the read would fail at the end anyway, so nothing is
// allocated for it.
bool endsBefore(std::istream& in, int64_t position, int64_t count) {
    // A stream already in a failed state is left to the read itself, which then reports the error.
    if (!in.good()) return false;
    const int64_t end = TOVbase::streamLength(in);
    return end >= 0 && end - position < count;
}

// Characters of the quoted form, gathered into a small buffer.
class TextWriter {
public:
    explicit TextWriter(std::ostream& out) : out_(out) {}
    // The text reaches the stream at the latest when the writer goes out of scope, which is why
    // the functions using it return without flushing.
    ~TextWriter() { flush(); }
    void put(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    // Writes four hex digits, highest first, between \x and a closing backslash: 0x20AC becomes
    // \x20ac\.
    void putEscapedUnit(uint32_t u) {
        put('\\');
        put('x');
        for (int shift = 12; shift >= 0; shift -= 4) put(hexDigits[(u >> shift) & 15]);
        put('\\');
    }
    void flush() {
        if (used_ > 0) out_.write(buffer_, used_);
        used_ = 0;
    }

private:
    std::ostream& out_;
    char buffer_[512];
    std::streamsize used_ = 0;
};

}  // namespace

// Must apply the same rule as writeForm, since it foretells the count that write returns. Three
// plain letters take 4 + 3 = 7 bytes; the single character U+0416 takes 4 + 2 + 2 = 8.
int32_t TLabel::size() const {
    const int64_t n = text_ ? length() : 0;
    const int64_t stored = needsWideForm(text_, encoding_, n) ? 2 + writtenWidth * n : n;
    if (stored > maxStoredLength) return stringTooLong;
    return static_cast<int32_t>(4 + stored);
}

int32_t TLabel::write(std::ostream& out, int32_t offset) const {
    // The chunks of a long text in one scope: one flush when the write returns.
    TOVbase::WriteScope scope(out);
    return scope.finish(writeForm(out, offset));
}

// Returns the full number of bytes written, length field included, so a caller can add it to the
// offset for the next value; failures come back as negative codes.
int32_t TLabel::writeForm(std::ostream& out, int32_t offset) const {
    const int64_t n = text_ ? length() : 0;
    const bool wide = needsWideForm(text_, encoding_, n);
    const int64_t stored = wide ? 2 + writtenWidth * n : n;
    // A longer text could be written but never read back.
    if (stored > maxStoredLength) return stringTooLong;
    if (offset < 0 || offset + 4 + stored > INT32_MAX) return writeFailed;
    ChunkWriter writer(out, offset);
    int32_t r = 0;
    // The length goes out low byte first and counts the marker and width bytes too, but not
    // itself: 300 is stored as 2C 01 00 00.
    for (int k = 0; k < 4 && r == 0; ++k) r = writer.put(static_cast<uint8_t>(stored >> (8 * k)));
    if (wide && r == 0) r = writer.put(wideMarker);
    if (wide && r == 0) r = writer.put(writtenWidth);
    for (int64_t i = 0; i < n && r == 0; ++i) {
        const uint32_t c = unitAt(text_, encoding_, i);
        // In the narrow form this byte is the whole character, because needsWideForm has ruled out
        // anything from 0xFE up.
        r = writer.put(static_cast<uint8_t>(c));
        if (wide && r == 0) r = writer.put(static_cast<uint8_t>(c >> 8));
    }
    if (r == 0) r = writer.flush();
    if (r < 0) return r == endOfStream ? endOfStream : writeFailed;
    return static_cast<int32_t>(4 + stored);
}

// The text is built in a separate buffer and attached only at the end, so each error return leaves
// the label as it was. On success the result is the number of bytes the stored form takes up.
int32_t TLabel::read(std::istream& in, int32_t offset, int32_t) {
    // The stream's length is asked once for the whole read.
    TOVbase::ReadScope scope(in);
    uint8_t lengthBytes[4];
    int32_t r = TOVbase::readBytes(in, offset, lengthBytes, 4);
    if (r < 0) return r;
    const uint32_t stored = static_cast<uint32_t>(lengthBytes[0]) | static_cast<uint32_t>(lengthBytes[1]) << 8 |
                            static_cast<uint32_t>(lengthBytes[2]) << 16 | static_cast<uint32_t>(lengthBytes[3]) << 24;
    // A label without text and one with an empty text are both written as length 0, so the two
    // can't be told apart here.
    if (stored == 0) {
        free();
        return 4;
    }
    // Compared unsigned, so a length with its top bit set is refused as too long instead of
    // passing as negative. The check comes before any allocation.
    if (stored > static_cast<uint32_t>(maxStoredLength)) return stringTooLong;
    int64_t at = static_cast<int64_t>(offset) + 4;
    // Keeps every later cast of the position to int32_t within range.
    if (at + stored > INT32_MAX) return readFailed;

    uint8_t first = 0;
    r = TOVbase::readBytes(in, static_cast<int32_t>(at++), &first, 1);
    if (r < 0) return r;
    int32_t width = 1;
    int32_t headerLength = 0;
    int64_t bytes = stored;
    bool haveFirst = true;
    // The writer's narrow form can't begin with this byte, since a text containing 0xFF is written
    // wide.
    if (first == wideMarker) {
        if (stored < 2) return malformedForm;
        uint8_t w = 0;
        r = TOVbase::readBytes(in, static_cast<int32_t>(at++), &w, 1);
        if (r < 0) return r;
        width = w;
        headerLength = 2;
        bytes = stored - 2;
        // A stored length of exactly 2 is a wide form with no characters; there is then no first
        // byte to fetch, and the result is an empty text.
        haveFirst = bytes > 0;
        if (haveFirst) {
            r = TOVbase::readBytes(in, static_cast<int32_t>(at++), &first, 1);
            if (r < 0) return r;
        }
        // Must come before the division by width below, where 0 would be fatal.
        if (width < 1 || width > 8) return malformedForm;
    }

    int64_t rest = bytes - (haveFirst ? 1 : 0);
    if (endsBefore(in, at, rest)) {
        // Sets the flags that a read running into the end would have set, so callers see the same
        // stream state either way.
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return endOfStream;
    }
    // A trailing incomplete character is dropped: 5 bytes of width 2 give n = 2. Its byte is still
    // consumed and counted in the result.
    const int64_t n = bytes / width;
    const int32_t encoding = width == 1 ? narrowEncoding : wideEncoding;
    const int64_t unitSize = encoding == wideEncoding ? 2 : 1;
    // One unit more than the characters, for the terminator.
    void* buffer = allocateHook(static_cast<uint64_t>((n + 1) * unitSize), noFile, 0);
    // Out of memory is a failed read, as for every other stored value; the
    // label keeps its text.
    if (!buffer) return readFailed;

    int64_t count = 0;
    uint32_t value = 0;
    int32_t k = 0;
    // Collects one character from width bytes, low byte first: AC then 20 gives 0x20AC. The mask
    // on k keeps the shift below 32 for widths above 4. Values that don't fit the target unit
    // become '?'.
    auto take = [&](uint8_t byte) {
        value |= static_cast<uint32_t>(byte) << (8 * (k & 3));
        if (++k < width) return;
        if (encoding == narrowEncoding)
            static_cast<char*>(buffer)[count++] = value >= 254 ? '?' : static_cast<char>(value);
        else
            static_cast<char16_t*>(buffer)[count++] = value > 0xFFFF ? u'?' : static_cast<char16_t>(value);
        value = 0;
        k = 0;
    };
    // This byte was consumed while looking for the marker, so it must go in ahead of the chunks.
    if (haveFirst) take(first);
    uint8_t chunk[4096];
    while (rest > 0) {
        // A chunk may end in the middle of a character, as with width 3; value and k carry the
        // partial character over to the next chunk.
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(rest, sizeof chunk));
        r = TOVbase::readBytes(in, static_cast<int32_t>(at), chunk, piece);
        if (r < 0) {
            // Until attach is called the buffer belongs to this function, so it has to be released
            // here.
            releaseHook(buffer, noFile, 0);
            return r == endOfStream ? endOfStream : writeFailed;
        }
        for (int32_t i = 0; i < piece; ++i) take(chunk[i]);
        at += piece;
        rest -= piece;
    }
    if (encoding == narrowEncoding)
        static_cast<char*>(buffer)[count] = 0;
    else
        static_cast<char16_t*>(buffer)[count] = 0;
    attach(encoding, buffer, static_cast<uint32_t>(n + 1), true);
    // For a form made by writeForm this equals the count that write returned.
    return 4 + headerLength + static_cast<int32_t>(bytes);
}

// Both integer parameters are ignored. A label without text prints as a pair of quotes, just like
// an empty one.
std::ostream& TLabel::print(std::ostream& out, int32_t, int32_t) const {
    TextWriter writer(out);
    writer.put('"');
    const int64_t n = text_ ? length() : 0;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t c = unitAt(text_, encoding_, i);
        // The control characters 7 to 13 by their letters.
        static const char controls[] = "abtnvfr";
        // Character 10 picks controls[3], which is 'n', and so prints as \n.
        if (c >= 7 && c <= 13) {
            writer.put('\\');
            writer.put(controls[c - 7]);
        } else if (c == '"' || c == '\\') {
            writer.put('\\');
            writer.put(static_cast<char>(c));
        } else if (encoding_ == wideEncoding && c >= 255) {
            // Only UTF-16 units are escaped; in a single-byte text the byte 0xFF goes out as it
            // is. A surrogate pair appears as two escapes.
            writer.putEscapedUnit(c);
        } else {
            writer.put(static_cast<char>(c));
        }
    }
    writer.put('"');
    return out;
}

// Unlike print, this adds no quotes and leaves control characters and backslashes alone. A null
// text writes nothing. The single-byte form uses the stream's own insertion and so obeys a set
// field width; the UTF-16 form goes through unformatted writes and doesn't.
std::ostream& operator<<(std::ostream& out, const TOVapi::TString& text) {
    const void* data = text.data();
    if (!data) return out;
    if (text.encoding() == TLabel::narrowEncoding) return out << static_cast<const char*>(data);
    if (text.encoding() != TLabel::wideEncoding) return out;
    TextWriter writer(out);
    for (const char16_t* p = static_cast<const char16_t*>(data); *p; ++p) {
        if (*p < 255)
            writer.put(static_cast<char>(*p));
        else
            writer.putEscapedUnit(*p);
    }
    return out;
}

// Each extraction takes at most 1023 characters plus the terminator. If no word can be read, the
// label keeps its old text.
std::istream& operator>>(std::istream& in, TLabel& label) {
    char buffer[1024];
    in >> std::setw(sizeof buffer) >> buffer;
    if (in.fail()) return in;
    label.setNarrow(buffer);
    // A longer word than the buffer holds goes on in further pieces.
    while (in.good()) {
        // Peeking is needed because the next extraction would skip white space and glue the
        // following word onto this one.
        const std::istream::int_type c = in.peek();
        if (c == std::istream::traits_type::eof() ||
            std::isspace(std::istream::traits_type::to_char_type(c), in.getloc()))
            break;
        in >> std::setw(sizeof buffer) >> buffer;
        if (in.fail()) break;
        label.append(buffer);
    }
    return in;
}

// ---------------------------------------------------------------- self-test

namespace {

// Prints the byte count beside size(), so a disagreement between the two shows in the report.
void describe(std::ostream& report, const char* what, const TLabel& label, int32_t bytes) {
    report << what << "(length == " << label.length() << ") (type == " << label.encoding() << ") ";
    label.print(report, 0, 0);
    report << "\ntoStream:  " << bytes << "\nsize:      " << label.size() << "\n";
}

}  // namespace

// Writes six labels one after another to a scratch file in the current directory, reads them back
// from the same offsets and compares. They cover no text, plain single-byte text, UTF-16 that fits
// the narrow form, UTF-16 that doesn't, and both encodings holding 0xFE and 0xFF.
bool TLabel::selfTest(std::ostream& report) {
    static const char fileName[] = "TLabe.test.tmp";
    TLabel labels[6];
    labels[1].setNarrow("single-byte text");
    labels[2].setWide(u"UTF-16 text below 256: caf\u00e9");
    labels[3].setWide(u"A\u20ac and \u0416");
    labels[4].setNarrow("bytes \xfe and \xff");
    labels[5].setWide(u"\xff\u0100\xfe");
    int32_t written[6] = {};

    std::ofstream out;
    if (!openStream(out, TLabelArg(fileName), std::ios::binary | std::ios::trunc)) {
        report << "Unable to open " << fileName << "\n";
        return false;
    }
    bool ok = true;
    int32_t offset = 0;
    for (int i = 0; i < 6 && ok; ++i) {
        written[i] = labels[i].write(out, offset);
        describe(report, "Writing ", labels[i], written[i]);
        if (written[i] < 0) {
            report << "Error writing.\n";
            ok = false;
        } else {
            offset += written[i];
        }
    }
    // Closing pushes buffered output to the file before it is opened again for reading.
    out.close();

    if (ok) {
        std::ifstream in;
        if (!openStream(in, TLabelArg(fileName), std::ios::binary)) {
            report << "Unable to open " << fileName << "\n";
            ok = false;
        }
        offset = 0;
        for (int i = 0; i < 6 && ok; ++i) {
            TLabel back;
            int32_t r = back.read(in, offset, labelTypeCode);
            describe(report, "Read ", back, r);
            // Both the byte count and the text must match. The encoding may differ: the second
            // UTF-16-free form, as with labels[2], is stored narrow and comes back single-byte.
            if (r != written[i] || back != labels[i]) {
                report << "Error reading.\n";
                ok = false;
            } else {
                offset += r;
            }
        }
    }
    // The input stream's scope has ended by now, so the file is closed before it is removed; this
    // also runs after a failed comparison.
    removeFile(TLabelArg(fileName));
    return ok;
}
