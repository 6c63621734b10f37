/*
 * Turns a byte stream in one of five encodings into characters, tokens, numbers and comment
 * commands, writes characters out in a chosen encoding, and builds error reports that show where
 * reading stands. Reading uses one cached block: blockStart_ + offsetInBlock_ is the position,
 * loadedBlockStart_ names the block in the buffer, so a peek may swap blocks without moving the
 * position. The typed readers skip separators, set a mark on the stack, read a token into a label
 * and can return to the mark on failure. Setting an input resets position, line, version and
 * names, so callers fill in their own values afterwards.
 */
#include "TokenStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>

#include "Memory.h"
#include "NumberText.h"
#include "PlatformFiles.h"
#include "TOVbase.h"

namespace TOVbase {

namespace {

// Left in the caller's character when a read fails. A 4-byte encoding can hold the same value as
// data, so the end is told by the returned bool and not by comparing with this.
constexpr uint32_t endOfData = 0xFFFFFFFFu;
// Room of the label into which a number is read, its NUL included.
constexpr int32_t numberRoom = 64;
// Longest chain of forwarded reports; a longer one (or a cycle) is reported
// where it stands.
constexpr int32_t maxForwarding = 16;
// Counts the reportList calls now nested through forwarding. It is kept per thread, so reports
// made at the same time on other threads do not use up this thread's limit.
thread_local int32_t forwardingDepth = 0;

// Rounds down for negative positions too, where C++ division rounds toward 0: position -1 gives q
// = 0 with remainder -1, so q becomes -1 and the block starts at -blockSize. The offset inside the
// block thus stays in 0 .. blockSize - 1 even after unget has moved in front of the data.
int64_t floorToBlock(int64_t position) {
    int64_t q = position / TokenStream::blockSize;
    if (position % TokenStream::blockSize < 0) --q;
    return q * TokenStream::blockSize;
}

// Bytes per character of the encoding numbers that decode reads: 1 for encoding 1, 2 for 2 and 3,
// 4 for the rest.
int32_t widthOf(int32_t encoding) { return encoding == 1 ? 1 : encoding <= 3 ? 2 : 4; }

bool isBlankOrTab(uint32_t c) { return c == ' ' || c == '\t'; }

// std::istream has no close, so the file streams are found by their dynamic type; another kind of
// stream is just deleted. Null passes through, as the casts yield null and deleting null does
// nothing.
void closeAndDelete(std::istream* stream) {
    if (auto* file = dynamic_cast<std::ifstream*>(stream))
        file->close();
    else if (auto* both = dynamic_cast<std::fstream*>(stream))
        both->close();
    delete stream;
}

// False when the stream had failed or its close failed.
bool closeAndDelete(std::ostream* stream) {
    // Flushing first makes a failed write of buffered bytes show in the stream state. The state is
    // read again after the close and before the delete, since nothing can be asked of the stream
    // later.
    stream->flush();
    bool ok = !stream->fail();
    if (auto* file = dynamic_cast<std::ofstream*>(stream)) {
        file->close();
        ok = ok && !file->fail();
    } else if (auto* both = dynamic_cast<std::fstream*>(stream)) {
        both->close();
        ok = ok && !both->fail();
    }
    delete stream;
    return ok;
}

// A new owned buffer of capacity characters in the label's encoding holding
// its first keep characters: token and capture texts hold NULs of their own
// and no terminator while they grow, so the label's own growing, which keeps
// text up to its terminator, does not serve.
bool growKeeping(TLabel* label, int64_t keep, int64_t capacity) {
    // A label's capacity is a 32-bit number; a larger wish fails here and the label keeps its old
    // buffer.
    if (capacity > std::numeric_limits<int32_t>::max()) return false;
    int32_t encoding = label->encoding() == TLabel::narrowEncoding ? TLabel::narrowEncoding : TLabel::wideEncoding;
    // The new buffer is completed in a label of its own, so a failure up to here leaves the
    // caller's label as it was. The caller must keep keep within both the old and the new
    // capacity, as the copy does not check it.
    TLabel fresh;
    if (!fresh.reserve(static_cast<int32_t>(capacity), encoding, false) || !fresh.data()) return false;
    const size_t unit = encoding == TLabel::narrowEncoding ? 1 : 2;
    if (keep > 0 && label->data())
        std::memcpy(const_cast<void*>(fresh.data()), label->data(), static_cast<size_t>(keep) * unit);
    void* buffer = fresh.release();
    label->attach(encoding, buffer, static_cast<uint32_t>(capacity), true);
    return true;
}

// Stores a character into an owned buffer of known room; the character store
// of the label's encoding makes "?" of what it cannot hold.
void storeUnit(TLabel* label, int64_t index, uint32_t c) {
    // The index is not checked: callers make sure of the room first, and call this just for a
    // buffer that may be written.
    void* text = const_cast<void*>(label->data());
    if (label->encoding() == TLabel::narrowEncoding)
        static_cast<char*>(text)[index] = static_cast<char>(c > 255 ? '?' : c);
    else
        static_cast<char16_t*>(text)[index] = static_cast<char16_t>(c > 0xFFFF ? '?' : c);
}

// Read as unsigned char, so a byte above 127 becomes 128 .. 255 and is not sign-extended into a
// huge code.
uint32_t unitOf(const void* text, int32_t encoding, int64_t index) {
    if (encoding == TLabel::narrowEncoding) return static_cast<const unsigned char*>(text)[index];
    return static_cast<const char16_t*>(text)[index];
}

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool isSpace(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first count characters of a token as single-byte text for the number
// readers: characters outside ASCII can be no part of a number.
void toAscii(const TLabel& token, int32_t count, char (&out)[numberRoom]) {
    // At most 63 characters are taken, which leaves room for the NUL. An inner NUL stays a NUL and
    // a non-ASCII character becomes "?", so parseWholeInteger, which has to use up the full count,
    // rejects both.
    const void* text = token.data();
    int32_t i = 0;
    for (; text && i < count && i < numberRoom - 1; ++i) {
        uint32_t c = unitOf(text, token.encoding(), i);
        out[i] = static_cast<char>(c == 0 ? 0 : c < 128 ? c : '?');
    }
    out[i] = 0;
}

// A decimal integer in the runtime's syntax (white space, a sign, digits)
// that must fill the whole text and fit between lowest and highest.
bool parseWholeInteger(const char* text, int32_t count, int64_t lowest, int64_t highest, int64_t* value) {
    int32_t i = 0;
    while (i < count && isSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < count && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude of lowest, found without negating it directly, which would overflow for
    // INT64_MIN: lowest + 1 is negated first and the 1 is added back unsigned, giving 2^63. For
    // INT32_MIN the limit is 2147483648.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(lowest + 1)) + 1 : static_cast<uint64_t>(highest);
    uint64_t magnitude = 0;
    const int32_t first = i;
    for (; i < count && isDigit(static_cast<unsigned char>(text[i])); ++i) {
        uint64_t d = static_cast<uint64_t>(text[i] - '0');
        // Tests for overflow before multiplying; the limit must be at least 9 for the subtraction
        // to hold. With the limit 2147483647 and magnitude 214748364, a 7 passes because (limit -
        // 7) / 10 is 214748364, while an 8 gives 214748363 and fails.
        if (magnitude > (limit - d) / 10) return false;
        magnitude = magnitude * 10 + d;
    }
    // A sign alone, an empty text and anything after the digits, even a blank, fail; value is then
    // left untouched.
    if (i == first || i != count) return false;
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace

// The stream's private helpers.
struct TokenStream::Reader {
    static void captureChar(TokenStream& s, uint32_t c);
    // getChar, with the common case of a single-byte character inside the
    // loaded block, no capture and no copy-through taken inline.
    static bool readChar(TokenStream& s, uint32_t* c) {
        // These conditions say that the buffer really holds the block of the position and that a
        // whole character is there. They must stay at least as strict as the checks in getChar,
        // and the line count below must match its count, because both paths serve the same stream.
        if (s.inputEncoding_ == 1 && !s.capture_ && !s.copyThrough_ && s.loadedBlockStart_ == s.blockStart_ &&
            s.offsetInBlock_ >= 0 && s.offsetInBlock_ < s.validBytes_ &&
            s.blockStart_ + s.offsetInBlock_ >= s.dataStart_) {
            *c = s.block_[s.offsetInBlock_++];
            if (*c == '\n') ++s.line_;
            return true;
        }
        // Takes over at the end of a block as well, where getChar loads the next one.
        return s.getChar(c);
    }
    // The character at an absolute byte position, loading its block; the
    // reading position is not changed. False outside the data.
    static bool charAt(TokenStream& s, int64_t position, uint32_t* c);
    // With grow false the token has to fit the buffer the label brings along. The length given
    // back counts the NUL, so an empty token that was read well has length 1.
    static bool readTokenInto(TokenStream& s, int32_t readMode, TLabel* out, int32_t* length, bool quotedOnly,
                              TLabelArg expected, bool grow);
    // Reads the token of a typed read with reporting as the caller asked;
    // the position is at the token's start, saved in the mark.
    static void nameToken(TokenStream& s, TokenStream::Mark* start, int32_t skipMode, int32_t readMode, TLabel* name);
    // A typed number read: the token converted by convert (text, count),
    // reported with the failure text when it does not convert.
    static bool readInteger(TokenStream& s, bool report, int32_t skipMode, int32_t readMode, int64_t lowest,
                            int64_t highest, int64_t* value);
    template <class Convert>
    static bool readNumber(TokenStream& s, bool report, int32_t skipMode, int32_t readMode, const char* failure,
                           Convert convert);
    static void deliver(TokenStream& s, ReportPieces& pieces, const TLabel& message);
    struct Token;
};

// One token being read into the caller's label.
struct TokenStream::Reader::Token {
    TokenStream& s;
    TLabel* out;
    int64_t capacity;  // characters, the NUL included
    // Goes on counting when a character no longer fits, so the caller learns how long the token
    // really is.
    int64_t length = 0;
    bool grow;
    // Set once growing has failed, so that the remaining characters do not try it again one by
    // one.
    bool tooLong = false;
    // Null when the token is not compared with a given text.
    const void* expected;
    int32_t expectedEncoding;
    int64_t expectedLength;
    bool mismatch = false;
    // The label's buffer and encoding, taken once and again after it grew.
    void* buffer = nullptr;
    bool narrow = false;

    void takeBuffer() {
        buffer = const_cast<void*>(out->data());
        narrow = out->encoding() == TLabel::narrowEncoding;
    }

    // False when the token cannot go on (a character that differs from the
    // expected text).
    bool store(uint32_t c) {
        // Compares before storing, so a wrong token is given up at its first differing character;
        // with "end" expected, "ending" stops at the i. A token that is just the beginning of the
        // expected text passes here, and expect catches it by its length.
        if (expected) {
            if (length >= expectedLength || unitOf(expected, expectedEncoding, length) != c) {
                mismatch = true;
                return false;
            }
        }
        if (c > s.maxCharCode_) s.maxCharCode_ = c;
        // One place is kept for the NUL: with capacity 16, the sixteenth character (length 15)
        // first doubles the buffer to 32. The doubling is capped at the 32-bit limit, and at the
        // cap wanted no longer exceeds length + 1, which ends in tooLong.
        if (length + 1 >= capacity && grow && !tooLong) {
            int64_t wanted = capacity * 2;
            if (wanted < 16) wanted = 16;
            if (wanted > std::numeric_limits<int32_t>::max()) wanted = std::numeric_limits<int32_t>::max();
            if (wanted > length + 1 && growKeeping(out, length, wanted)) {
                capacity = wanted;
                // Growing replaced the label's buffer, so the cached pointer would refer to the
                // old one.
                takeBuffer();
            } else {
                tooLong = true;
            }
        }
        // Without growth the last place may be filled by a character instead of the NUL;
        // readTokenInto then sees length equal to capacity and fails the token.
        if (length < capacity) {
            if (narrow)
                static_cast<char*>(buffer)[length] = static_cast<char>(c > 255 ? '?' : c);
            else
                static_cast<char16_t*>(buffer)[length] = static_cast<char16_t>(c > 0xFFFF ? '?' : c);
        }
        ++length;
        return true;
    }

    // Handles what follows a backslash already read and stores the result itself. False means that
    // the token fails: the data ended, the code was bad, a nested comment failed or the expected
    // text differed.
    bool escape(bool inQuotes) {
        uint32_t c;
        // Carriage returns are passed over, so a backslash before CR LF stores the same LF as one
        // before a bare LF.
        do {
            if (!s.getChar(&c)) return false;
        } while (c == '\r');
        // The two tables go together by index: n is at index 3 and gives 10, t is at index 5 and
        // gives 9.
        static const char letters[] = "abfnrtv";
        static const uint8_t codes[] = {7, 8, 12, 10, 13, 9, 11};
        for (int i = 0; i < 7; ++i)
            if (c == static_cast<uint32_t>(letters[i])) return store(codes[i]);
        if (c == 'x') return code(16);
        if (isDigit(c)) return code(8);
        // Inside quotes, \# starts a comment that stores nothing. It may be a command, which can
        // change the version or the quote depth for the rest of this string.
        if (c == '#' && inQuotes) return s.skipComment();
        // Other characters stand for themselves, which is how an escaped quote or backslash gets
        // into a token.
        return store(c);
    }

    // A character code after \x or \digit, up to the closing backslash. The
    // value wraps in 32 bits: a long code is the outside text's business.
    bool code(uint32_t base) {
        uint32_t value = 0;
        for (;;) {
            uint32_t c;
            bool got = s.getChar(&c);
            uint32_t digit = 99;
            if (got && isDigit(c)) digit = c - '0';
            if (got && base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (got && base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit != 99) {
                value = value * base + digit;
                continue;
            }
            if (got && c == '\\') return store(value);
            if (base == 16)
                s.report(errorLevel, "Illegal hexadecimal character code (should be of the form \\x012...Ef\\");
            else
                s.report(errorLevel, "Illegal octal character code (should be of the form \\012...78\\");
            // Fails the whole token. The offending character has been consumed, and callers such
            // as getToken return to their mark.
            return false;
        }
    }
};

// ---------------------------------------------------------------- report pieces

bool TokenStream::ReportPieces::prepend(TLabelArg text) {
    // Pieces are added at the end of the list although they read from the front, so the last one
    // added is the first one read: reportList adds the context and then its heading. Running out
    // of memory loses this piece but not the report.
    try {
        pieces_.emplace_back(text);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TokenStream::ReportPieces::prependFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TLabel text;
    bool ok = text.assignFormatV(format, args) >= 0;
    va_end(args);
    return ok && prepend(text);
}

// ---------------------------------------------------------------- life cycle

TokenStream::TokenStream() {}

TokenStream::~TokenStream() {
    // The order matters for the block: setInput keeps it for a next input, so it is freed last and
    // here. Passing null closes the streams that are owned and drops the marks still on the list.
    setOutput(nullptr, false, 1);
    setInput(nullptr, false, -1, 1);
    setErrorLog(nullptr);
    delete[] block_;
    block_ = nullptr;
}

// The result is about the former output: false when its last flush or close failed. Setting the
// same stream again neither closes nor flushes it, but still clears the names and takes the new
// ownership and encoding.
bool TokenStream::setOutput(std::ostream* output, bool owns, int32_t encoding) {
    bool ok = true;
    if (output_ && output_ != output) {
        if (ownsOutput_) {
            ok = closeAndDelete(output_);
        } else {
            output_->flush();
            ok = !output_->fail();
        }
    }
    destinationName_.clear();
    destinationDirectory_.clear();
    output_ = output;
    ownsOutput_ = output && owns;
    outputEncoding_ = encoding;
    return ok;
}

// Adds nothing here. reportList calls it after the nearby text and before the line number, so
// pieces added at this point read between the two.
void TokenStream::addReportContext(ReportPieces&) {}

bool TokenStream::setInput(std::istream* input, bool owns, int32_t firstLine, int32_t encoding) {
    // Marks hold positions in the former input and would lead to unrelated places in the new one.
    clearMarks();
    if (input_ && input_ != input && ownsInput_) closeAndDelete(input_);
    offsetInBlock_ = 0;
    blockStart_ = 0;
    // No block starts at -1, so the first getChar finds a difference from blockStart_ and loads
    // the data.
    loadedBlockStart_ = -1;
    validBytes_ = 0;
    dataStart_ = 0;
    sourceName_.clear();
    sourceDirectory_.clear();
    version_ = 1;
    defaultMode_ = 1;
    maxCharCode_ = 0;
    line_ = firstLine;
    commentNesting_ = 0;
    nestingFailed_ = false;
    input_ = input;
    ownsInput_ = input && owns;
    inputEncoding_ = encoding >= 1 && encoding <= 5 ? encoding : 1;
    // The counts are kept when the input is only taken away, so they can still be asked for after
    // a source is closed. openSource depends on this too: the error it counts for a failed open
    // survives its closing setInput.
    if (input) {
        quoteDepth_ = 0;
        errorCount_ = 0;
        warningCount_ = 0;
        // Allocated once and kept from input to input. If that fails, block_ stays null and the
        // reading functions answer as at the end of the data.
        if (!block_) block_ = TOV_NEW uint8_t[blockSize];
        // A negative first line means 1 when there is an input. Without one it stays negative,
        // which makes reportList leave out the line number.
        if (line_ < 0) line_ = 1;
    }
    return true;
}

// ---------------------------------------------------------------- sources

namespace {
// Directory and name joined by a backslash, in UTF-16 when either is.
void joinPath(TLabelArg name, TLabelArg directory, TLabel* path) {
    int32_t encoding = name.encoding() == TLabel::wideEncoding || directory.encoding() == TLabel::wideEncoding
                           ? TLabel::wideEncoding
                           : TLabel::narrowEncoding;
    path->clear();
    path->convert(encoding);
    // Without a directory the name is used as it stands, with no separator put in front.
    if (directory.length() > 0) {
        path->assign(directory);
        path->appendPath(name, "\\");
    } else {
        path->assign(name);
    }
}

void directoryOf(const TLabel& path, TLabel* directory) {
    *directory = path;
    directory->cutAtSeparator("\\", 1, true);
}
}  // namespace

bool TokenStream::openSource(TLabelArg name, TLabelArg directory) {
    TLabel path;
    joinPath(name, directory, &path);
    if (path.length() == 0) return false;
    // Cleared before the attempt, so a failure to open counts as the first error of the new
    // source.
    errorCount_ = 0;
    warningCount_ = 0;
    quoteDepth_ = 0;
    auto* file = TOV_NEW std::ifstream;
    // Some systems open a directory as a stream that reads nothing, others
    // refuse it: it is no source on any of them.
    Platform::FileStatus status;
    const bool isDirectory = Platform::statPath(refOf(path), status) && status.directory;
    if (file && !isDirectory && TLabel::openStream(*file, path, std::ios::binary)) {
        // This goes through setInput, which clears the source names; they have to be stored after
        // it.
        setSniffedInput(file, true, 1);
        sourceName_ = path;
        directoryOf(path, &sourceDirectory_);
        return true;
    }
    report(errorLevel, "Unable to open source file %Ts", static_cast<const TOVapi::TString*>(&path));
    delete file;
    // A failed open leaves the stream without input: the former source is detached, and closed if
    // it was owned.
    setInput(nullptr, false, -1, 1);
    return false;
}

// Chooses the encoding from a byte order mark at the start of the stream and falls back to single
// bytes when there is none. The stream has to be seekable, since reading starts from position 0.
bool TokenStream::setSniffedInput(std::istream* input, bool owns, int32_t firstLine) {
    setInput(input, owns, firstLine, 1);
    if (!input_ || !block_) return true;
    uint8_t b[4] = {0, 0, 0, 0};
    input_->clear();
    input_->seekg(0);
    input_->read(reinterpret_cast<char*>(b), 4);
    // A stream shorter than 4 bytes is now in a failed state, which must not be taken for an
    // error.
    input_->clear();
    int32_t encoding = 1;
    int64_t start = 0;
    if (b[0] == 0xFF && b[1] == 0xFE) {
        // The 4-byte mark FF FE 00 00 begins with the 2-byte mark FF FE, so the two bytes after it
        // decide which one this is.
        bool wide = b[2] == 0 && b[3] == 0;
        encoding = wide ? 4 : 2;
        start = wide ? 4 : 2;
    } else if (b[0] == 0xFE && b[1] == 0xFF) {
        encoding = 3;
        start = 2;
    } else if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
        encoding = 5;
        start = 4;
    }
    // Set after setInput, which had put in the values for plain single bytes. Reading starts
    // behind the mark, and dataStart_ keeps getChar and charAt from giving out the mark as text
    // later.
    inputEncoding_ = encoding;
    dataStart_ = start;
    offsetInBlock_ = start;
    return true;
}

bool TokenStream::setInputText(TLabelArg text) {
    const int64_t count = text.length();
    if (count <= 0) return false;
    std::iostream* stream = nullptr;
    if (text.encoding() == TLabel::narrowEncoding) {
        stream = makeInputStream(text.data(), static_cast<int32_t>(count));
        if (!stream) return false;
        setInput(stream, true, 1, 1);
        return true;
    }
    // The size in bytes is twice the count and has to fit 32 bits.
    if (count > std::numeric_limits<int32_t>::max() / 2) return false;
    auto* bytes = TOV_NEW uint8_t[static_cast<size_t>(count) * 2];
    if (!bytes) return false;
    const char16_t* units = static_cast<const char16_t*>(text.data());
    for (int64_t i = 0; i < count; ++i) {
        // Written low byte first on any machine, which is the order that encoding 2 is read in
        // below.
        bytes[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    stream = makeInputStream(bytes, static_cast<int32_t>(count * 2));
    delete[] bytes;
    if (!stream) return false;
    setInput(stream, true, 1, 2);
    return true;
}

// ---------------------------------------------------------------- characters

int32_t TokenStream::tokenCharWidth() const { return input_ && inputEncoding_ == 1 ? 1 : 2; }

// Bytes needed for the largest character code met in tokens since the input was set: 0x41 gives 1
// and 0x20AC gives 2. Skipped separators and comments do not count, and 0 means that no character
// other than NUL was stored.
int32_t TokenStream::maxCharBytes() const {
    if (maxCharCode_ == 0) return 0;
    if (maxCharCode_ <= 0xFF) return 1;
    if (maxCharCode_ <= 0xFFFF) return 2;
    if (maxCharCode_ <= 0xFFFFFF) return 3;
    return 4;
}

int32_t TokenStream::getLine() const { return input_ ? line_ : 0; }

// Other numbers are ignored and the version stays. Versions 2 and 1000 turn on backslash escapes,
// 1000 also makes # an ordinary character, and 3000 adds strings enclosed in doubled quotes.
void TokenStream::setVersion(int32_t version) {
    if (version == 1 || version == 2 || version == 1000 || version == 2000 || version == 3000) version_ = version;
}

namespace {
// The character at an absolute byte position, loading its block when another
// one is in the buffer. The reading position is not changed.
struct BlockAccess {
    // The outcome is in valid, not in the result, which is true on each path. The block counts as
    // loaded even when nothing could be read, so a failed read is not tried again for each
    // character.
    static bool load(std::istream* input, uint8_t* block, int64_t start, int64_t* loaded, int64_t* valid) {
        *loaded = start;
        *valid = 0;
        if (start < 0) return true;
        // Reading the last block leaves the stream at its end and failed; without the clear, a
        // later seek back to an earlier block would fail.
        input->clear();
        input->seekg(static_cast<std::streamoff>(start));
        if (input->fail()) return true;
        input->read(reinterpret_cast<char*>(block), TokenStream::blockSize);
        // The last block is normally short, which sets the fail bit although the bytes are good,
        // so the number actually read is taken.
        const std::streamsize got = input->gcount();
        // A read that failed before the end of the stream counts as no data.
        if (input->bad() || (input->fail() && !input->eof())) return true;
        *valid = got;
        return true;
    }
};

// Needs as many bytes as the encoding is wide; callers check that. The bytes are widened to
// unsigned before shifting, since a high byte shifted by 24 would overflow an int. UTF-16
// surrogates are not joined: each half comes out as a character of its own.
uint32_t decode(const uint8_t* b, int32_t encoding) {
    switch (encoding) {
        case 1:
            return b[0];
        case 2:
            return b[0] | (static_cast<uint32_t>(b[1]) << 8);
        case 3:
            return (static_cast<uint32_t>(b[0]) << 8) | b[1];
        case 4:
            return b[0] | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
                   (static_cast<uint32_t>(b[3]) << 24);
        default:
            return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                   (static_cast<uint32_t>(b[2]) << 8) | b[3];
    }
}
}  // namespace

bool TokenStream::getChar(uint32_t* c) {
    uint32_t dummy;
    if (!c) c = &dummy;
    *c = endOfData;
    if (!input_ || !block_) return false;
    const int32_t width = inputEncoding_ == 1 ? 1 : inputEncoding_ <= 3 ? 2 : 4;
    // Brings the position into its block: after the last character of a block the offset equals
    // blockSize and becomes offset 0 of the next one. A differing loaded block means that charAt
    // has looked elsewhere and the buffer must be filled again.
    if (offsetInBlock_ < 0 || offsetInBlock_ >= blockSize || loadedBlockStart_ != blockStart_) {
        const int64_t position = blockStart_ + offsetInBlock_;
        blockStart_ = floorToBlock(position);
        offsetInBlock_ = position - blockStart_;
        if (loadedBlockStart_ != blockStart_)
            BlockAccess::load(input_, block_, blockStart_, &loadedBlockStart_, &validBytes_);
    }
    // Covers the end of the data, a position in front of it and an incomplete last character. The
    // position does not move, so asking again gives the same answer. Characters start at multiples
    // of their width, so with a blockSize divisible by 4 none lies across two blocks.
    if (blockStart_ + offsetInBlock_ < dataStart_ || offsetInBlock_ + width > validBytes_) return false;
    *c = width == 1 ? block_[offsetInBlock_] : decode(block_ + offsetInBlock_, inputEncoding_);
    offsetInBlock_ += width;
    if (*c == '\n') ++line_;
    // Done after a successful read and with the character already counted, so the capture and the
    // copied output contain just what the caller got. unget takes both back.
    if (capture_) Reader::captureChar(*this, *c);
    if (copyThrough_ && output_) putChar(*c);
    return true;
}

void TokenStream::Reader::captureChar(TokenStream& s, uint32_t c) {
    TLabel* label = s.capture_;
    const int64_t length = s.captureLength_;
    const int64_t room = label->data() ? label->capacity() : 0;
    // The character and a NUL after it must fit, and the buffer must belong to the label, as a
    // borrowed one may not be written. The wish is at least 4 characters and otherwise double the
    // larger of room and length.
    if (length + 1 >= room || !label->isOwned()) {
        const int64_t wanted = 2 * std::max<int64_t>({room, length, 2});
        // Without memory the character is left out of the capture; reading itself goes on.
        if (!growKeeping(label, label->data() ? std::min(length, room) : 0, wanted)) return;
    }
    storeUnit(label, length, c);
    // A captured NUL needs no second one behind it; the next character simply follows it.
    if (c != 0) storeUnit(label, length + 1, 0);
    ++s.captureLength_;
}

bool TokenStream::Reader::charAt(TokenStream& s, int64_t position, uint32_t* c) {
    *c = endOfData;
    if (!s.input_ || !s.block_ || position < s.dataStart_) return false;
    const int64_t start = floorToBlock(position);
    // This may replace the block the reading position lies in. blockStart_ is left alone, so the
    // next getChar notices the difference and loads its block again.
    if (s.loadedBlockStart_ != start)
        BlockAccess::load(s.input_, s.block_, start, &s.loadedBlockStart_, &s.validBytes_);
    const int64_t offset = position - start;
    if (offset + widthOf(s.inputEncoding_) > s.validBytes_) return false;
    *c = decode(s.block_ + offset, s.inputEncoding_);
    return true;
}

// Moves back n characters for positive n and forward for negative n, keeping line_ in step by
// looking at the characters passed over. It may run beyond either end of the data; the same
// distance in the other direction then returns to the old position.
void TokenStream::unget(int32_t n) {
    if (!input_ || n == 0) return;
    const int32_t width = widthOf(inputEncoding_);
    // Putting back the character just read, inside the loaded block.
    if (n == 1 && !capture_ && !copyThrough_ && loadedBlockStart_ == blockStart_ && offsetInBlock_ >= width &&
        offsetInBlock_ <= validBytes_ && blockStart_ + offsetInBlock_ - width >= dataStart_) {
        offsetInBlock_ -= width;
        if (decode(block_ + offsetInBlock_, inputEncoding_) == '\n') --line_;
        return;
    }
    int64_t position = blockStart_ + offsetInBlock_;
    int64_t moved = 0;  // characters of the data passed over
    if (n > 0) {
        int64_t steps = n;
        // Walks back one character at a time because line ends have to be counted. The steps left
        // over lie in front of the data and are subtracted in one go.
        for (; steps > 0 && position - width >= dataStart_; --steps) {
            position -= width;
            uint32_t c;
            if (Reader::charAt(*this, position, &c) && c == '\n') --line_;
            ++moved;
        }
        // Positions before the data hold nothing to count.
        position -= steps * width;
        if (capture_) {
            // The capture shrinks by n but not below empty, and its text is ended again at the new
            // length.
            const uint32_t cut = static_cast<uint32_t>(std::min<int64_t>(n, captureLength_));
            captureLength_ -= cut;
            if (cut > 0 && capture_->data() && captureLength_ < static_cast<uint32_t>(capture_->capacity()))
                storeUnit(capture_, captureLength_, 0);
        }
        // Moves the output back as well, so characters read again overwrite their first copy: 3
        // characters in a 2-byte encoding go back 6 bytes. An output that cannot tell its position
        // is left where it is, and an unknown encoding has width 0 because putChar writes nothing
        // for it.
        if (copyThrough_ && output_ && moved > 0) {
            const int32_t outWidth = outputEncoding_ >= 1 && outputEncoding_ <= 5 ? widthOf(outputEncoding_) : 0;
            const std::streamoff at = output_->tellp();
            if (at >= 0 && outWidth > 0)
                output_->seekp(std::max<std::streamoff>(0, at - static_cast<std::streamoff>(moved * outWidth)));
        }
    } else {
        // Forward over characters not read: they count their LFs, and a
        // copy-through output gets them, but a capture does not grow here.
        int64_t steps = -static_cast<int64_t>(n);
        // First the steps up to the data, which have no characters to count, rounded up to whole
        // characters: from -2 to a data start of 2 with width 2 there are (4 + 1) / 2 = 2 steps.
        if (position < dataStart_) {
            const int64_t toStart = (dataStart_ - position + width - 1) / width;
            const int64_t skip = std::min(steps, toStart);
            position += skip * width;
            steps -= skip;
        }
        for (; steps > 0; --steps) {
            uint32_t c;
            // Beyond the end there is nothing to count, so the remaining steps are added at once.
            if (!Reader::charAt(*this, position, &c)) {
                position += steps * width;
                break;
            }
            position += width;
            if (c == '\n') ++line_;
            if (copyThrough_ && output_) putChar(c);
        }
    }
    blockStart_ = floorToBlock(position);
    offsetInBlock_ = position - blockStart_;
}

// Consumes the line feed too. False means that the data ended first, with the rest of it consumed.
bool TokenStream::skipLine() {
    uint32_t c;
    while (getChar(&c))
        if (c == '\n') return true;
    return false;
}

// Looks without moving, capturing or copying. Separators and NULs count as input, so true does not
// promise a token.
bool TokenStream::hasMoreInput() {
    uint32_t c;
    return Reader::charAt(*this, blockStart_ + offsetInBlock_, &c);
}

// ---------------------------------------------------------------- marks

bool TokenStream::pushMark(Mark* record) {
    // A record given by the caller stays off the list: it costs no allocation, needs no dropMark
    // and can be returned to more than once. The list is for marks that must outlive a function.
    Mark* m = record ? record : TOV_NEW Mark;
    if (!m) return false;
    // -1, also what a stream that cannot tell its position gives; resetToMark then does not touch
    // the output.
    m->outputPosition = output_ ? static_cast<int64_t>(output_->tellp()) : -1;
    m->line = line_;
    m->version = version_;
    // Saved because a comment command inside the text read after the mark can change the depth,
    // just as it can change the version.
    m->quoteDepth = quoteDepth_;
    m->blockStart = blockStart_;
    m->offsetInBlock = offsetInBlock_;
    if (!record) {
        m->next = marks_;
        marks_ = m;
    }
    return true;
}

// Restores position, line, version and quote depth and moves the output back. Captured text,
// report counts and the largest character code are not undone. A mark from the list is used up by
// this, a caller's record is not.
void TokenStream::resetToMark(Mark* record) {
    Mark* m = record ? record : marks_;
    if (!m) return;
    line_ = m->line;
    version_ = m->version;
    quoteDepth_ = m->quoteDepth;
    blockStart_ = m->blockStart;
    offsetInBlock_ = m->offsetInBlock;
    if (output_ && m->outputPosition >= 0) output_->seekp(static_cast<std::streamoff>(m->outputPosition));
    if (!record) dropMark();
}

void TokenStream::dropMark() {
    if (Mark* m = marks_) {
        marks_ = m->next;
        delete m;
    }
}

void TokenStream::clearMarks() {
    while (marks_) dropMark();
}

int32_t TokenStream::markCount() const {
    int32_t n = 0;
    for (const Mark* m = marks_; m; m = m->next) ++n;
    return n;
}

// ---------------------------------------------------------------- tokens

bool TokenStream::isSeparator(int32_t mode, uint32_t c) const {
    // Mode 1 separates at blanks, line ends and comments; mode 3 at blanks and tabs alone; the
    // others at line ends and comments, so that blanks belong to the token. NUL separates in each
    // mode.
    if (mode == 0) mode = defaultMode_;
    if (c == 0) return true;
    if (isBlankOrTab(c)) return mode == 1 || mode == 3;
    if (c == '\r' || c == '\n') return mode != 3;
    // In version 1000, the one command words are read in, # is an ordinary character, so such a
    // word may contain it.
    if (c == '#') return mode != 3 && version_ != 1000;
    return false;
}

bool TokenStream::skipSeparators(int32_t mode, TLabel* captured) {
    if (mode == 0) mode = defaultMode_;
    // Runs the same skipping with the capture directed to the caller's label. A capture already
    // active must still get these characters, so they are added to it afterwards from the label.
    if (captured) {
        TLabel* outer = capture_;
        const uint32_t outerLength = captureLength_;
        if (!captured->isOwned() || !captured->data() || captured->capacity() < 2) growKeeping(captured, 0, 16);
        if (captured->data()) storeUnit(captured, 0, 0);
        capture_ = captured;
        captureLength_ = 0;
        const bool result = skipSeparators(mode, nullptr);
        // unget has already taken the first character of the token back out of the capture, so
        // this length covers the separators alone.
        const uint32_t innerLength = captureLength_;
        capture_ = outer;
        captureLength_ = outerLength;
        if (outer && captured->data())
            for (uint32_t i = 0; i < innerLength; ++i)
                Reader::captureChar(*this, unitOf(captured->data(), captured->encoding(), i));
        return result;
    }
    for (;;) {
        uint32_t c;
        if (!Reader::readChar(*this, &c)) return false;
        if (c == 0) continue;
        if (isBlankOrTab(c)) {
            if (mode == 1 || mode == 3) continue;
            // In the other modes a blank belongs to the token and is put back to be read as its
            // first character.
            unget(1);
            return true;
        }
        if (c == '\r' || c == '\n') {
            if (mode == 3) {
                unget(1);
                return true;
            }
            // Mode 4 stops after one line end, which stays consumed; the caller goes on at the
            // start of the next line and can tell lines apart.
            if (mode == 4 && c == '\n') return true;
            continue;
        }
        if (c == '#') {
            if (mode == 3 || version_ == 1000) {
                unget(1);
                return true;
            }
            // A comment that ran past a line end has ended the line as well, which mode 4 notices
            // by the changed line count.
            const int32_t lineBefore = line_;
            if (!skipComment()) return false;
            if (mode == 4 && line_ != lineBefore) return true;
            continue;
        }
        unget(1);
        return true;
    }
}

bool TokenStream::readToken(int32_t readMode, TLabel* out, int32_t* length, bool quotedOnly, TLabelArg expected) {
    return Reader::readTokenInto(*this, readMode, out, length, quotedOnly, expected, true);
}

bool TokenStream::Reader::readTokenInto(TokenStream& s, int32_t readMode, TLabel* out, int32_t* length, bool quotedOnly,
                                        TLabelArg expected, bool grow) {
    int32_t ignored;
    if (!length) length = &ignored;
    *length = 0;
    if (!s.input_ || !out) return false;
    if (readMode == 0) readMode = s.defaultMode_;
    // When growing is allowed, a buffer the label does not own counts as no room, and an owned one
    // is made below. With grow false a borrowed buffer is used directly, as readNumber does with
    // its stack room.
    Token t{s,
            out,
            out->data() && (out->isOwned() || !grow) ? out->capacity() : 0,
            0,
            grow,
            false,
            expected.data(),
            expected.encoding(),
            expected.data() ? expected.length() : 0,
            false};
    // An empty expected text means no comparison; otherwise the first character would already
    // differ.
    if (t.expected && t.expectedLength == 0) t.expected = nullptr;
    if (t.capacity == 0 && grow) {
        growKeeping(out, 0, 16);
        t.capacity = out->data() ? 16 : 0;
    }
    t.takeBuffer();
    // The common way out once storing may have begun: the label becomes empty and the length 0.
    // The position stays where reading stopped, so going back is up to the caller.
    auto fail = [&]() {
        *length = 0;
        if (out->data() && t.capacity > 0) storeUnit(out, 0, 0);
        return false;
    };

    uint32_t c;
    if (!readChar(s, &c)) return false;
    bool quoted = c == '"', raw = false;
    // An e or n directly before a quote is dropped and the token is read as a quoted one. If
    // something else follows, it is put back and the letter starts a plain token.
    if (!quoted && (c == 'e' || c == 'n')) {
        uint32_t next;
        if (readChar(s, &next)) {
            if (next == '"')
                quoted = true;
            else
                s.unget(1);
        }
    }
    // A command read inside a string switches escapes from there on.
    auto escapes = [&s]() { return s.version_ == 2 || s.version_ == 1000; };
    if (quoted) {
        if (!readChar(s, &c)) {
            s.report(errorLevel, "Unterminated string literal");
            return fail();
        }
        // In version 3000 two quotes at the start are an empty string when a separator or the end
        // follows. Otherwise they open a string that two quotes must close as well: ""abc"" gives
        // abc, and a single quote inside is an error.
        if (s.version_ == 3000 && c == '"') {
            uint32_t next;
            bool empty = !readChar(s, &next);
            if (!empty && s.isSeparator(readMode, next)) {
                s.unget(1);
                empty = true;
            }
            if (empty) {
                c = 0;
                goto finished;
            }
            raw = true;
            c = next;
        }
        // Each pass handles the character in c and then reads the next. Dropping CR turns CR LF
        // inside a string into LF. While quoteDepth_ is above 0 a double quote is text like any
        // other, so the string does not end there.
        for (;;) {
            if (c == '\r') {
                // dropped
            } else if (c == '"' && s.quoteDepth_ <= 0) {
                if (!raw) break;
                uint32_t next;
                if (readChar(s, &next) && next == '"') break;
                s.report(errorLevel, "Expected closing double quote");
                return fail();
            } else if (c == '\\' && escapes()) {
                if (!t.escape(true)) return fail();
            } else if (!t.store(c)) {
                return fail();
            }
            if (!readChar(s, &c)) return fail();
        }
    } else {
        // The first character has been consumed here; getQuotedString returns to its mark.
        if (quotedOnly) return false;
        for (;;) {
            // A quote ends a plain token even without a blank: ab"cd" is read as ab and then cd.
            // The ending character is put back for the next read.
            if (c == '"' || s.isSeparator(readMode, c)) {
                s.unget(1);
                break;
            }
            if (c == '\\' && escapes()) {
                if (!t.escape(false)) return fail();
            } else if (!t.store(c)) {
                return fail();
            }
            // The end of the data ends a plain token normally, while inside quotes it fails the
            // token.
            if (!readChar(s, &c)) break;
        }
    }
finished:
    // The reported length includes the NUL and must fit 32 bits.
    if (t.length > std::numeric_limits<int32_t>::max() - 1) return fail();
    // Tells a read error from the ordinary end of the data, so that a token cut off by an error is
    // not passed on as complete.
    const bool inputGood = !s.input_->bad();
    // Length must be below capacity to leave room for the NUL: with 64 places a token of 63
    // characters succeeds, and one of 64 fails with 65 as its length.
    if (!t.tooLong && t.length < t.capacity && inputGood) {
        storeUnit(out, t.length, 0);
        *length = static_cast<int32_t>(t.length + 1);
        return true;
    }
    if (!inputGood) return fail();
    *length = static_cast<int32_t>(t.length + 1);
    // A token too long for a label that may not grow keeps what fitted.
    if (out->data() && t.capacity > 0) storeUnit(out, grow ? 0 : t.capacity - 1, 0);
    return false;
}

// On failure the separators stay skipped and the position is at the start of the unreadable token.
// readCommentCommand relies on this: input left after a failed getToken means a token that began
// but could not be read.
bool TokenStream::getToken(TLabel* out, int32_t skipMode, int32_t readMode) {
    if (skipMode == 0) skipMode = defaultMode_;
    if (readMode == 0) readMode = defaultMode_;
    if (!skipSeparators(skipMode)) return false;
    if (!out) return false;
    // Gives the label the character width of the input before anything is stored, so a wide input
    // does not end as question marks in a single-byte label.
    out->convert(tokenCharWidth());
    Mark start;
    pushMark(&start);
    int32_t length = 0;
    if (readToken(readMode, out, &length, false, TLabelArg())) return true;
    resetToMark(&start);
    if (out->data() && out->isOwned() && out->capacity() > 0) storeUnit(out, 0, 0);
    return false;
}

// Reads the failing token once more to show it in a message and then returns to the mark. An empty
// or unreadable token is named EOF, like the end of the data.
void TokenStream::Reader::nameToken(TokenStream& s, Mark* start, int32_t skipMode, int32_t readMode, TLabel* name) {
    // The token's own errors were reported when it was read.
    const bool previous = s.setReporting(false);
    if (!s.getToken(name, skipMode, readMode) || name->length() == 0) *name = "EOF";
    s.setReporting(previous);
    s.resetToMark(start);
}

bool TokenStream::getQuotedString(TLabel* out, bool report, int32_t skipMode, int32_t readMode) {
    if (skipMode == 0) skipMode = defaultMode_;
    if (readMode == 0) readMode = defaultMode_;
    if (!out || !skipSeparators(skipMode)) return false;
    out->convert(tokenCharWidth());
    Mark start;
    pushMark(&start);
    // Without report, errors found inside the string are silenced too. The former setting is put
    // back right after the read, before the message below is made.
    const bool previous = report ? reporting_ : setReporting(false);
    int32_t length = 0;
    const bool ok = readToken(readMode, out, &length, true, TLabelArg());
    reporting_ = previous;
    if (ok) return true;
    resetToMark(&start);
    if (report) {
        TLabel name;
        Reader::nameToken(*this, &start, skipMode, readMode, &name);
        this->report(errorLevel, "Expected quoted string, but got:  %Ts", static_cast<const TOVapi::TString*>(&name));
    }
    // Removes what the failed read may have left, so the caller does not take it for a result.
    if (out->data() && out->isOwned() && out->capacity() > 0) storeUnit(out, 0, 0);
    return false;
}

// On failure the position depends on report: with it the bad token stays consumed and reading can
// go on behind it, without it the position returns to the token, so the caller can try it as
// something else.
template <class Convert>
bool TokenStream::Reader::readNumber(TokenStream& s, bool report, int32_t skipMode, int32_t readMode,
                                     const char* failure, Convert convert) {
    if (skipMode == 0) skipMode = s.defaultMode_;
    if (readMode == 0) readMode = s.defaultMode_;
    if (!s.skipSeparators(skipMode)) return false;
    Mark start;
    s.pushMark(&start);
    const bool previous = report ? s.reporting_ : s.setReporting(false);
    // The token goes into room on the stack: a number is short, and a longer
    // token fails as a malformed one.
    alignas(char16_t) char room[numberRoom * 2];
    TLabel token(s.tokenCharWidth(), room, numberRoom, false);
    int32_t length = 0;
    bool ok = readTokenInto(s, readMode, &token, &length, false, TLabelArg(), false);
    if (ok) {
        char text[numberRoom];
        // The length includes the NUL, so one less is the number of characters; convert must
        // accept all of them.
        toAscii(token, length - 1, text);
        ok = convert(text, length - 1);
    }
    if (!ok) {
        // For a token that was too long, this holds the part that fitted.
        TLabel name(token);
        if (name.length() == 0) name = "EOF";
        // Called even without report, where reporting is still switched off and it does nothing.
        // The old setting may therefore come back only after this line.
        s.report(errorLevel, failure, static_cast<const TOVapi::TString*>(&name));
    }
    if (!report) {
        s.reporting_ = previous;
        if (!ok) s.resetToMark(&start);
    }
    return ok;
}

bool TokenStream::getReal(double* out, bool report, int32_t skipMode, int32_t readMode) {
    double value = 0;
    const bool ok = Reader::readNumber(
        *this, report, skipMode, readMode, "Expected a real number, but got:  %Ts",
        [&value](const char* text, int32_t count) { return NumberText::parseReal(text, value) == count; });
    // A failure stores 0, so the caller's variable does not keep an old value.
    if (out) *out = ok ? value : 0;
    return ok;
}

// An empty quoted token reads as 0, as the runtime's conversion gives it.
bool TokenStream::Reader::readInteger(TokenStream& s, bool report, int32_t skipMode, int32_t readMode, int64_t lowest,
                                      int64_t highest, int64_t* value) {
    *value = 0;
    const bool ok = readNumber(s, report, skipMode, readMode, "Expected an integer, but got:  %Ts",
                               [&](const char* text, int32_t count) {
                                   return count == 0 || parseWholeInteger(text, count, lowest, highest, value);
                               });
    if (!ok) *value = 0;
    return ok;
}

bool TokenStream::getInt(int32_t* out, bool report, int32_t skipMode, int32_t readMode) {
    int64_t value;
    // The range is checked while converting, so 2147483648 fails instead of wrapping, and the cast
    // below loses nothing.
    const bool ok = Reader::readInteger(*this, report, skipMode, readMode, INT32_MIN, INT32_MAX, &value);
    if (out) *out = static_cast<int32_t>(value);
    return ok;
}

bool TokenStream::getInt64(int64_t* out, bool report, int32_t skipMode, int32_t readMode) {
    int64_t value;
    const bool ok = Reader::readInteger(*this, report, skipMode, readMode, INT64_MIN, INT64_MAX, &value);
    if (out) *out = value;
    return ok;
}

// Consumes the next token only if it equals the word exactly, including case; the word in quotes
// matches as well. An empty word fails before anything is skipped.
bool TokenStream::expect(TLabelArg word, bool report, int32_t skipMode, int32_t readMode) {
    const int32_t wordLength = word.length();
    if (wordLength <= 0) return false;
    if (skipMode == 0) skipMode = defaultMode_;
    if (readMode == 0) readMode = defaultMode_;
    if (!skipSeparators(skipMode)) return false;
    Mark start;
    pushMark(&start);
    const bool previous = report ? reporting_ : setReporting(false);
    TLabel token;
    // Room for just the word and its NUL is enough, because the comparison stops a longer token
    // before it could overflow.
    bool ok = token.reserve(wordLength + 1, tokenCharWidth(), false);
    int32_t length = 0;
    // The length check rejects a token that is only the beginning of the word: "en" for "end"
    // gives 3 where 4 is needed.
    ok = ok && Reader::readTokenInto(*this, readMode, &token, &length, false, word, false) && length == wordLength + 1;
    reporting_ = previous;
    if (ok) return true;
    resetToMark(&start);
    if (report) {
        TLabel name;
        Reader::nameToken(*this, &start, skipMode, readMode, &name);
        TLabel wanted(word);
        this->report(errorLevel, "Expected %Ts, but got:  %Ts", static_cast<const TOVapi::TString*>(&wanted),
                     static_cast<const TOVapi::TString*>(&name));
    }
    return false;
}

// Reads with a stream of its own, so no other stream's position changes. It stops at the end or at
// the first token that cannot be read.
void TokenStream::dumpTokens(TLabelArg fileName) {
    TokenStream stream;
    if (!stream.openSource(fileName, TLabelArg())) return;
    TLabel token;
    while (stream.getToken(&token)) std::cout << "TOKEN:  -|" << token << "|-" << std::endl;
}

// ---------------------------------------------------------------- comments

bool TokenStream::skipComment() {
    // The # has been consumed already. What follows decides the form: < opens a comment that ends
    // with ># and can be nested, ! a command, and anything else runs to the end of the line. False
    // means the data ended or a command failed.
    uint32_t c;
    if (!getChar(&c)) return false;
    if (c == '<') {
        // For #<a #<b># c># the depth goes 1, 2, 1, 0, so the inner end does not close the outer
        // comment.
        int64_t depth = 1;
        while (depth > 0) {
            if (!getChar(&c)) return false;
            if (c == '>') {
                if (!getChar(&c)) return false;
                if (c == '#') --depth;
            } else if (c == '#') {
                if (!getChar(&c)) return false;
                if (c == '<') ++depth;
            }
        }
        return true;
    }
    if (c == '!') return readCommentCommand();
    // The line end has just been read; skipLine would swallow the whole next line.
    if (c == '\n') return true;
    return skipLine();
}

bool TokenStream::readCommentCommand() {
    // A command word is read with escapes on, so a quoted word may hold a
    // further command: outside text must not nest them without bound.
    if (nestingFailed_ || commentNesting_ >= maxCommentNesting) {
        // Reported once: the flag then makes the enclosing commands fail without a message of
        // their own.
        if (!nestingFailed_) report(errorLevel, "Comment commands nested too deeply");
        nestingFailed_ = true;
        return false;
    }
    ++commentNesting_;
    const int32_t savedVersion = version_;
    // Version 1000 turns on escapes and makes # ordinary while the word is read. It is put back
    // before the command acts, so a version set below is the one that stays.
    version_ = 1000;
    TLabel word;
    const bool got = getToken(&word, 0, 0);
    // A word that begins but cannot be read (a string without its end, a
    // bad code, a nested command that failed) leaves the position at its
    // start: going on from there would have every enclosing command read
    // the same text again, so the command fails instead.
    const bool begun = !got && hasMoreInput();
    version_ = savedVersion;
    --commentNesting_;
    if (nestingFailed_) {
        // The outermost command clears the flag, so a later comment starts afresh.
        if (commentNesting_ == 0) nestingFailed_ = false;
        return false;
    }
    if (begun) {
        report(errorLevel, "Unreadable comment command");
        return false;
    }
    // No token and no input left: a command mark at the very end is worth a warning but does not
    // fail the comment.
    if (!got) {
        report(warningLevel, "WARNING:  Unable to read comment command");
        return true;
    }
    const int32_t length = word.length();
    const uint32_t first = word.charAt(0);
    if (first == 'v') {
        // The rest as a decimal number in the runtime's syntax; the value is
        // taken in 64 bits and reported within the 32-bit range.
        char text[numberRoom];
        // The part after the v: the word v2 leaves "2" and selects version 2. Only 1 and 2 can be
        // selected from the text, while setVersion takes more.
        TLabel rest(word.charView(1));
        toAscii(rest, std::min(rest.length(), numberRoom - 1), text);
        int64_t value = 0;
        NumberText::parseInteger(text, 10, value);
        if (value == 1 || value == 2) {
            version_ = static_cast<int32_t>(value);
        } else {
            const int32_t shown = static_cast<int32_t>(
                std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            report(errorLevel, "Unrecognized stream version %d", shown);
            return false;
        }
    } else if (length >= 6 && word.startsWith("quote") && (word.charAt(5) == '+' || word.charAt(5) == '-')) {
        // The depth stops at the limits of its type instead of overflowing. Above 0 it makes
        // double quotes ordinary text in quoted tokens.
        if (word.charAt(5) == '+') {
            if (quoteDepth_ < std::numeric_limits<int32_t>::max()) ++quoteDepth_;
        } else if (quoteDepth_ > std::numeric_limits<int32_t>::min()) {
            --quoteDepth_;
        }
    } else if (first != '#') {
        // A word that begins with # gets here without a warning, so it can serve as a plain
        // remark.
        report(warningLevel, "WARNING:  Unrecognized comment command:  %Ts",
               static_cast<const TOVapi::TString*>(&word));
    }
    // The rest of the command's line is thrown away, so remarks may follow the word.
    skipLine();
    return true;
}

// ---------------------------------------------------------------- reports

void TokenStream::report(int32_t level, const char* format, ...) {
    if (!reporting_) return;
    va_list args;
    va_start(args, format);
    reportv(level, format, args);
    va_end(args);
}

void TokenStream::reportv(int32_t level, TLabelArg format, va_list args) {
    if (!reporting_) return;
    ReportPieces pieces;
    reportList(level, pieces, format, args);
}

// Returns the former setting so that callers can put it back; this lets silenced reads be nested.
bool TokenStream::setReporting(bool on) {
    const bool previous = reporting_;
    reporting_ = on;
    return previous;
}

uint32_t TokenStream::getCount(int32_t level) const {
    return level == errorLevel ? errorCount_ : level == warningLevel ? warningCount_ : 0;
}

void TokenStream::setErrorLog(std::ostream* log) {
    // A log of its own ends the forwarding to another stream.
    reportForward_ = nullptr;
    if (errorLog_ && ownsErrorLog_) closeAndDelete(errorLog_);
    errorLog_ = log;
    // The caller keeps the stream and has to leave it alive while it is set.
    ownsErrorLog_ = false;
}

void TokenStream::setErrorLogName(TLabelArg fileName) {
    // A log stream set earlier would win over the name in deliver, so it is removed first. The
    // name itself outlasts later setErrorLog calls and serves again once the stream is null.
    setErrorLog(nullptr);
    errorLogName_ = fileName;
}

void TokenStream::reportList(int32_t level, ReportPieces& pieces, TLabelArg format, va_list args) {
    if (!reporting_) return;
    // The counts stop at the largest value instead of wrapping to 0. A forwarded report is counted
    // in this stream and again in each one it passes through.
    if (level == warningLevel && warningCount_ < std::numeric_limits<uint32_t>::max()) ++warningCount_;
    if (level == errorLevel && errorCount_ < std::numeric_limits<uint32_t>::max()) ++errorCount_;
    TLabel context;
    // From here the pieces are added from the last to the first. With a source name the start
    // reads "File:  name:  12", without one "Line:  12", and then the nearby text follows under
    // its heading.
    getContext(&context, 512);
    if (context.length() > 0) {
        pieces.prepend(context);
        pieces.prepend("Near:\n");
    }
    addReportContext(pieces);
    const bool lineAdded = line_ >= 0;
    if (lineAdded) pieces.prependFormat("%d\n", line_);
    if (sourceName_.length() == 0) {
        if (lineAdded) pieces.prepend("Line:  ");
    } else {
        pieces.prepend(lineAdded ? ":  " : "\n");
        pieces.prepend(sourceName_);
        pieces.prepend("File:  ");
    }
    // The receiving stream adds its own place in front of these pieces. The depth limit ends a
    // ring of streams that forward to one another, and the report is then delivered by the stream
    // it has reached.
    if (reportForward_ && reportForward_ != this && forwardingDepth < maxForwarding) {
        ++forwardingDepth;
        // The arguments are passed on unread, since a va_list can be walked just once; the stream
        // that delivers does the formatting.
        reportForward_->reportList(level, pieces, format, args);
        --forwardingDepth;
        return;
    }
    TLabel message;
    message.assignFormatV(format, args);
    Reader::deliver(*this, pieces, message);
}

void TokenStream::Reader::deliver(TokenStream& s, ReportPieces& pieces, const TLabel& message) {
    std::ostream* log = s.errorLog_;
    std::ofstream* opened = nullptr;
    if (!log && s.errorLogName_.length() > 0) {
        // The named log is opened for appending for this one report and closed after it, so no
        // file stays open between reports. If it cannot be opened, the report goes to messageText
        // instead.
        opened = TOV_NEW std::ofstream;
        if (opened && TLabel::openStream(*opened, s.errorLogName_, std::ios::app | std::ios::binary)) {
            log = opened;
        } else {
            delete opened;
            opened = nullptr;
        }
    }
    if (log) {
        *log << "\n";
        for (int32_t i = 0; i < pieces.count(); ++i) *log << pieces.at(i);
        *log << message << "\n\n";
        log->flush();
        if (opened) closeAndDelete(static_cast<std::ostream*>(opened));
        return;
    }
    TLabel text;
    // Made wide first, because the pieces and the message may come in either encoding.
    text.convert(TLabel::wideEncoding);
    for (int32_t i = 0; i < pieces.count(); ++i) text.append(pieces.at(i));
    text.append(message);
    text.append("\n\n");
    messageText(7, false, "TOVbase", refOf(text));
}

// Fills out with the text around the position: the line before, the current line and the next, cut
// to maxLength - 1 characters. Without an input the text is empty.
void TokenStream::getContext(TLabel* out, int32_t maxLength) {
    if (!out) return;
    if (maxLength < 1 || !out->reserve(maxLength, 0, false) || !out->data()) {
        if (out->data() && out->isOwned() && out->capacity() > 0) storeUnit(out, 0, 0);
        return;
    }
    storeUnit(out, 0, 0);
    if (!input_ || !block_) return;
    // Read straight from the blocks: the position, line, capture and
    // copy-through output stay as they are.
    const int32_t width = widthOf(inputEncoding_);
    const int64_t here = blockStart_ + offsetInBlock_;
    // Half the room may go to the text before the position: for 512 it is 255, and the walk back
    // then includes at most 254 characters.
    const int32_t half = (maxLength - 1) / 2;
    int64_t p = here - width;
    int32_t walked = 0, lineEnds = 0;
    for (;;) {
        uint32_t c;
        if (!Reader::charAt(*this, p, &c)) break;
        // The first line feed met ends the previous line, the second the one before that. The text
        // starts just behind the place where the walk stopped.
        if (c == '\n' && ++lineEnds >= 2) break;
        if (++walked >= half) break;
        p -= width;
    }
    int64_t stored = 0;
    lineEnds = 0;
    for (int64_t q = p + width; stored < maxLength - 1 && lineEnds < 3; q += width) {
        uint32_t c;
        if (!Reader::charAt(*this, q, &c)) break;
        storeUnit(out, stored++, c);
        if (c == '\n') ++lineEnds;
    }
    // The text must end with a line feed; the last character is replaced and not followed by one,
    // so the length stays within the limit.
    if (stored > 0 && unitOf(out->data(), out->encoding(), stored - 1) != '\n') storeUnit(out, stored - 1, '\n');
    storeUnit(out, stored, 0);
}

// ---------------------------------------------------------------- output

bool TokenStream::openDestination(TLabelArg name, TLabelArg directory, int32_t encoding) {
    // 0 asks for the default, UTF-16 with the low byte first.
    if (encoding == 0) encoding = 2;
    TLabel path;
    joinPath(name, directory, &path);
    if (path.length() == 0) return false;
    auto* file = TOV_NEW std::ofstream;
    if (file && TLabel::openStream(*file, path, std::ios::binary | std::ios::trunc)) {
        // The mark is written straight to the file before any character. It is the one
        // setSniffedInput looks for, so the file can be read back without naming its encoding.
        if (encoding == 2) file->write("\xFF\xFE", 2);
        if (encoding == 3) file->write("\xFE\xFF", 2);
        // setOutput ends the former output and clears the destination names, so these are stored
        // after it.
        setOutput(file, true, encoding);
        destinationName_ = path;
        directoryOf(path, &destinationDirectory_);
        return !file->fail();
    }
    report(errorLevel, "Unable to open destination file %Ts", static_cast<const TOVapi::TString*>(&path));
    delete file;
    // A failed open leaves no output at all, not the former one.
    setOutput(nullptr, false, 1);
    return false;
}

bool TokenStream::putChar(uint32_t c) {
    // Once a write has failed, nothing more is written until the stream state is cleared.
    if (!output_ || output_->fail()) return false;
    char b[4];
    int n = 0;
    switch (outputEncoding_) {
        case 1:
            b[n++] = static_cast<char>(c > 255 ? '?' : c);
            break;
        case 2:
        case 3: {
            // 0xFFFF is replaced too, not just the codes that need more than 16 bits.
            const uint32_t v = c > 65534 ? '?' : c;
            const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>(v >> 8);
            b[n++] = outputEncoding_ == 2 ? lo : hi;
            b[n++] = outputEncoding_ == 2 ? hi : lo;
            break;
        }
        case 4:
            for (int i = 0; i < 4; ++i) b[n++] = static_cast<char>((c >> (8 * i)) & 0xFF);
            break;
        case 5:
            for (int i = 3; i >= 0; --i) b[n++] = static_cast<char>((c >> (8 * i)) & 0xFF);
            break;
        default:
            // An unknown encoding writes nothing and still counts as success.
            return true;
    }
    output_->write(b, n);
    return !output_->fail();
}

bool TokenStream::putString(TLabelArg text) {
    if (!output_) return false;
    const void* units = text.data();
    // A label without text writes nothing and succeeds if the stream is in order. On a failure in
    // the middle, the characters before it have already been written.
    const int64_t count = units ? text.length() : 0;
    for (int64_t i = 0; i < count; ++i)
        if (!putChar(unitOf(units, text.encoding(), i))) return false;
    return !output_->fail();
}

bool TokenStream::flushOutput() {
    if (!output_) return false;
    output_->flush();
    return !output_->fail();
}

}  // namespace TOVbase
